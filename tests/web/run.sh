#!/usr/bin/env bash
# The web page in Debian's chromium, headless: its tests (make test-web, part of make
# test) or its benchmark figures (make bench). The page built with emscripten (make web),
# puppeteer-core and axe-core from npm, the Linux build's helpers from the native build.
# Skipped with a message where emscripten, node, npm or chromium is missing, or chromium
# cannot start. The tests print one line, and on a failure the failing tests in full, as
# make test's other suites do (scripts/test_suite.sh); their whole output is in
# build-web/web-tests.log, their counts in build-web/test-counts.
# Usage: tests/web/run.sh test NATIVE_BUILD
#        tests/web/run.sh bench NATIVE_BUILD TABLE_OUTPUT
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=$1
native=$(realpath "$2")
chromium=${BVQ_CHROMIUM:-/usr/bin/chromium}
web=build-web

skip() {
  if [ "$mode" = bench ]; then
    echo "bench: $*; the web page's figures are left out" >&2
  else
    echo "test-web: $*; the web page's tests are skipped" >&2
  fi
  exit 0
}
rm -f "$web/test-counts"
command -v emcc >/dev/null || skip "emscripten is not installed"
command -v node >/dev/null && command -v npm >/dev/null || skip "node or npm is not installed"
[ -x "$chromium" ] || skip "chromium is not installed"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
timeout 60 "$chromium" --headless --disable-gpu "${sandbox[@]}" --no-first-run \
  --user-data-dir="$profile" --dump-dom about:blank >/dev/null 2>&1 ||
  skip "chromium cannot start here"

# The page, built as make test builds everything: a warning fails it.
mkdir -p "$web"
if ! make --no-print-directory web WEB_WERROR=ON > "$profile/build.log" 2>&1; then
  echo "web: the page's build in $web/ failed:"
  cat "$profile/build.log"
  exit 1
fi
if [ ! -d tests/web/node_modules ] || [ tests/web/package-lock.json -nt tests/web/node_modules ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    skip "npm could not install puppeteer-core and axe-core"
fi
export BVQ_NATIVE_BUILD=$native BVQ_CHROMIUM=$chromium
if [ "$mode" = bench ]; then
  exec node bench/web_page.mjs "$3" "$native"
fi

log=$web/web-tests.log
start=$(date +%s)
status=0
node --test --test-concurrency=3 tests/web/*.test.mjs > "$log" 2>&1 || status=$?
seconds=$(($(date +%s) - start))
count() { sed -n -E "s/^# $1 ([0-9]+)$/\\1/p" "$log" | tail -n 1; }
passed=$(count pass) failed=$(count fail) skipped=$(count skipped)
echo "web: ${passed:-0} passed, ${failed:-0} failed, ${skipped:-0} skipped in ${seconds} s" \
  "($web/; the tests' output: $log)"
echo "${passed:-0} ${failed:-0} ${skipped:-0}" > "$web/test-counts"
if [ "$status" -ne 0 ] || [ "${failed:-0}" -ne 0 ] || [ -z "$passed" ]; then
  echo
  # Each failing test with its report, as node's runner gives it.
  awk '/^ *not ok / { on = 1 } on { print } on && /^ *\.\.\.$/ { on = 0 }' "$log"
  [ -n "$passed" ] || tail -n 30 "$log"
  echo "web: ${failed:-?} failed (listed above; the whole run in $log)"
  exit 1
fi
