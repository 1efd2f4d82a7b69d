# make run    build, make the demo target if missing, run the program on it
# make test   build and run every test, plain and with ASan + UBSan, and the kept fuzz corpus;
#             and once more as macOS and the BSDs build it (make test-portable)
#             a warning fails its builds (BVQ_WERROR); it prints one line per test binary and
#             the failures in full, with ctest's whole output in each build folder's ctest.log
# make bench  release build and the benchmark table, and the web page's figures beside it
# make fuzz   a long fuzzing run (make test only replays the kept corpus); make fuzz-image the image reader's
# make package  a Debian package of the program and its manual page, in build-package/
# make windows  bvqconfg.exe for the Windows console, cross-built with mingw-w64, in build-windows/
# make web    the page, one self-contained bvqconfg.html, built with emscripten in build-web/
# make web-pictures  the page's pictures in docs/images/, taken in headless chromium
# make screenshot  docs/images/form.png, the form in a real xterm under Xvfb (not part of make test)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN := build-asan
DEMO := demo

.PHONY: all run test package test-plain test-asan bench fuzz fuzz-build fuzz-replay fuzz-image fuzz-image-corpus \
	clean deps-build deps-test windows test-windows test-portable screenshot web test-web web-pictures

all: deps-build
	cmake -S . -B $(BUILD) -DBVQ_TESTS=OFF -DBVQ_WERROR=OFF >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

deps-build:
	@scripts/deps.sh build

deps-test:
	@scripts/deps.sh test fuzz

run: all
	@test -f $(DEMO)/bvq.exe || { mkdir -p $(DEMO) && $(BUILD)/make_demo_target $(DEMO)/bvq.exe; }
	@cd $(DEMO) && ../$(BUILD)/bvqconfg

test: test-windows test-plain test-web test-asan test-portable fuzz-replay
	@scripts/test_suite.sh --total $(WINDOWS) $(BUILD) $(WEB) $(ASAN) $(PORTABLE)

test-plain: deps-test
	cmake -S . -B $(BUILD) -DBVQ_TESTS=ON -DBVQ_WERROR=ON >/dev/null
	@JOBS=$(JOBS) scripts/test_suite.sh plain $(BUILD)

test-asan: deps-test
	cmake -S . -B $(ASAN) -DBVQ_TESTS=ON -DBVQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DBVQ_WERROR=ON >/dev/null
	@JOBS=$(JOBS) scripts/test_suite.sh asan $(ASAN) ASAN_OPTIONS=detect_leaks=1

# The page's tests in headless chromium compare it with the Linux build's helpers;
# without emscripten, node or chromium they are skipped.
test-web: deps-test
	@cmake -S . -B $(BUILD) -DBVQ_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target bvqconfg make_demo_target web_native_screen \
	  > $(BUILD)/web-helpers.log 2>&1 || { cat $(BUILD)/web-helpers.log; exit 1; }
	@tests/web/run.sh test $(BUILD)

# Debian's emscripten finds its JavaScript optimiser (node-acorn) only through NODE_PATH.
# make test's build of the page fails on a warning (WEB_WERROR=ON), as its others do.
WEB := build-web
WEB_ENV := NODE_PATH=/usr/share/nodejs
WEB_WERROR ?= OFF

web:
	@scripts/deps.sh web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release -DBVQ_WERROR=$(WEB_WERROR) >/dev/null
	$(WEB_ENV) cmake --build $(WEB) -j$(JOBS)

web-pictures: web
	cmake -S . -B $(BUILD) -DBVQ_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target make_demo_target web_native_screen
	cd tests/web && { test -d node_modules || npm ci --no-audit --no-fund --loglevel=error; }
	node tests/web/pictures.mjs $(BUILD)

# The suites as macOS and the BSDs build them: clang and libc++, the paths
# those systems take (BVQ_PORTABLE_POSIX: one kind of lock, no fallocate, no
# Linux console), and only what POSIX.1-2008 declares (BVQ_POSIX_ONLY), so that
# a Linux-only call fails here. The tests of the Windows program under wine
# are test-plain's and test-windows's.
PORTABLE := build-portable
LIBCXX := -stdlib=libc++

test-portable: deps-test
	@scripts/deps.sh portable
	cmake -S . -B $(PORTABLE) -DBVQ_TESTS=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=$(LIBCXX) -DCMAKE_EXE_LINKER_FLAGS=$(LIBCXX) \
	  -DBVQ_PORTABLE_POSIX=ON -DBVQ_POSIX_ONLY=ON -DBVQ_WERROR=ON >/dev/null
	@JOBS=$(JOBS) CTEST_ARGS="-E ^Wine" scripts/test_suite.sh portable $(PORTABLE)

# The program's figures need it built; the rest of the table does not.
BENCH_BUILD := build-release

bench:
	@scripts/deps.sh bench
	cmake -S . -B $(BENCH_BUILD) -DBVQ_BENCH=ON -DBVQ_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target bvq_bench
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target bvqconfg >/dev/null 2>&1 || \
	  { rm -f $(BENCH_BUILD)/bvqconfg; echo "bench: bvqconfg does not build; its column stays empty" >&2; }
	$(BENCH_BUILD)/bench/bvq_bench > $(BENCH_BUILD)/bench-table.md
	@cat $(BENCH_BUILD)/bench-table.md
	@tests/web/run.sh bench $(BENCH_BUILD) $(BENCH_BUILD)/bench-table.md

FUZZ_BUILD := build-fuzz
FUZZ_BIN := $(FUZZ_BUILD)/tests/fuzz/fuzz_edit_form
FUZZ_CORPUS := tests/fuzz/corpus
FUZZ_SECONDS ?= 1800
# The image reader's target, its kept corpus, and the longest input it takes:
# sparse images a few kilobytes long, however large the disk.
FUZZ_IMAGE_BIN := $(FUZZ_BUILD)/tests/fuzz/fuzz_image
FUZZ_IMAGE_CORPUS := tests/fuzz/image_corpus
FUZZ_IMAGE_LEN := 65536

fuzz-build:
	@scripts/deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DBVQ_TESTS=OFF -DBVQ_FUZZ=ON -DBVQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBVQ_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_edit_form fuzz_image encode_image -j$(JOBS) > $(FUZZ_BUILD)/build.log 2>&1 || \
	  { cat $(FUZZ_BUILD)/build.log; echo "fuzz: the build in $(FUZZ_BUILD)/ failed (above)"; exit 1; }

# Every input of the kept corpus once, without mutating: what the long runs
# found stays checked. New inputs would go to the scratch folder, never the corpus.
fuzz-replay: fuzz-build
	rm -rf fuzz-run && mkdir -p fuzz-run
	@BVQ_FUZZ_STATS=1 $(FUZZ_BIN) -runs=0 -max_len=1024 -timeout=10 fuzz-run $(FUZZ_CORPUS) \
	  > $(FUZZ_BUILD)/fuzz-replay.log 2>&1 && \
	  echo "fuzz: the $$(ls $(FUZZ_CORPUS) | wc -l) inputs of $(FUZZ_CORPUS)/ replayed, no fault ($(FUZZ_BUILD)/fuzz-replay.log)" || \
	  { cat $(FUZZ_BUILD)/fuzz-replay.log; echo "fuzz: an input of $(FUZZ_CORPUS)/ failed (above)"; exit 1; }
	rm -rf fuzz-run && mkdir -p fuzz-run
	@BVQ_FUZZ_STATS=1 $(FUZZ_IMAGE_BIN) -runs=0 -max_len=$(FUZZ_IMAGE_LEN) -timeout=10 fuzz-run $(FUZZ_IMAGE_CORPUS) \
	  > $(FUZZ_BUILD)/fuzz-image-replay.log 2>&1 && \
	  echo "fuzz: the $$(ls $(FUZZ_IMAGE_CORPUS) | wc -l) inputs of $(FUZZ_IMAGE_CORPUS)/ replayed, no fault ($(FUZZ_BUILD)/fuzz-image-replay.log)" || \
	  { cat $(FUZZ_BUILD)/fuzz-image-replay.log; echo "fuzz: an input of $(FUZZ_IMAGE_CORPUS)/ failed (above)"; exit 1; }

# A long run on all cores that grows the kept corpus, then merges it small.
fuzz: fuzz-build
	mkdir -p fuzz-run
	BVQ_FUZZ_STATS=1 $(FUZZ_BIN) -max_total_time=$(FUZZ_SECONDS) -max_len=1024 -timeout=10 \
	  -jobs=$(JOBS) -workers=$(JOBS) fuzz-run $(FUZZ_CORPUS)
	mkdir -p $(FUZZ_CORPUS).new && $(FUZZ_BIN) -merge=1 $(FUZZ_CORPUS).new $(FUZZ_CORPUS) fuzz-run
	rm -rf $(FUZZ_CORPUS) && mv $(FUZZ_CORPUS).new $(FUZZ_CORPUS)

# The same for the image reader; fuzz-image-corpus makes its corpus afresh
# from images the real tools make (tests/fuzz/make_image_corpus.sh).
fuzz-image: fuzz-build
	mkdir -p fuzz-run
	$(FUZZ_IMAGE_BIN) -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_IMAGE_LEN) -timeout=10 \
	  -jobs=$(JOBS) -workers=$(JOBS) fuzz-run $(FUZZ_IMAGE_CORPUS)
	mkdir -p $(FUZZ_IMAGE_CORPUS).new && \
	  $(FUZZ_IMAGE_BIN) -merge=1 -max_len=$(FUZZ_IMAGE_LEN) $(FUZZ_IMAGE_CORPUS).new $(FUZZ_IMAGE_CORPUS) fuzz-run
	rm -rf $(FUZZ_IMAGE_CORPUS) && mv $(FUZZ_IMAGE_CORPUS).new $(FUZZ_IMAGE_CORPUS)

fuzz-image-corpus: fuzz-build
	@scripts/deps.sh test
	rm -rf $(FUZZ_IMAGE_CORPUS) && tests/fuzz/make_image_corpus.sh $(FUZZ_BUILD)/tests/fuzz/encode_image $(FUZZ_IMAGE_CORPUS)

PACKAGE_BUILD := build-package

package:
	@scripts/deps.sh build package
	cmake -S . -B $(PACKAGE_BUILD) -DBVQ_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_BUILD)/bvqconfg_*.deb

# The Windows program, linked statically, built as the Linux one is (the zip
# strips it). Its tests run under wine: the unit
# suites here, the end-to-end tests with the Linux ones (test-plain), against
# what this builds; without mingw-w64 or wine they are skipped.
WINDOWS := build-windows
WINDOWS_CONFIGURE := cmake -S . -B $(WINDOWS) --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo

windows:
	@scripts/deps.sh build windows
	$(WINDOWS_CONFIGURE) -DBVQ_TESTS=OFF >/dev/null
	cmake --build $(WINDOWS) -j$(JOBS) --target bvqconfg

test-windows:
	@if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then \
	  $(WINDOWS_CONFIGURE) -DBVQ_TESTS=ON -DBVQ_WERROR=ON >/dev/null && \
	  JOBS=$(JOBS) scripts/test_suite.sh windows $(WINDOWS); \
	else \
	  rm -f $(WINDOWS)/test-counts; \
	  echo "test-windows: mingw-w64 or wine is not installed; the Windows tests are skipped" >&2; \
	fi

# The README's picture, taken from a real terminal; the script says what it lacks.
screenshot: all
	scripts/screenshot.sh $(BUILD) docs/images/form.png

# make package-windows  the Windows zip (bvqconfg.exe, the README and the manual as text) in
# build-windows/, over make windows's cross build.
.PHONY: package-windows
package-windows: windows
	@scripts/deps.sh package-windows
	cmake --build build-windows --target package_windows

clean:
	rm -rf $(BUILD) $(ASAN) build-release build-fuzz $(PACKAGE_BUILD) $(WINDOWS) $(PORTABLE) $(WEB)
