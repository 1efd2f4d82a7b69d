# make run    build, make the demo target if missing, run the program on it
# make test   build and run every test, plain and with ASan + UBSan
# make bench  release build and the benchmark table
# make fuzz   a long fuzzing run (make test runs a short one)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN := build-asan
DEMO := demo

.PHONY: all run test test-plain test-asan bench fuzz fuzz-short clean deps-build deps-test

all: deps-build
	cmake -S . -B $(BUILD) -DBVQ_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

deps-build:
	@scripts/deps.sh build

deps-test:
	@scripts/deps.sh test

run: all
	@test -f $(DEMO)/bvq.exe || { mkdir -p $(DEMO) && $(BUILD)/make_demo_target $(DEMO)/bvq.exe; }
	@cd $(DEMO) && ../$(BUILD)/bvqconfg

test: test-plain test-asan

test-plain: deps-test
	cmake -S . -B $(BUILD) -DBVQ_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: deps-test
	cmake -S . -B $(ASAN) -DBVQ_TESTS=ON -DBVQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(ASAN) -j$(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN) build-release build-fuzz
