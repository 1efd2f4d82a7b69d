#!/usr/bin/env bash
# The web page in Debian's chromium, headless: its tests (make test-web, part of make
# test) or its benchmark figures (make bench). The page built with emscripten (make web),
# puppeteer-core and axe-core from npm, the Linux build's helpers from the native build.
# Skipped with a message where emscripten, node, npm or chromium is missing, or chromium
# cannot start.
# Usage: tests/web/run.sh test NATIVE_BUILD
#        tests/web/run.sh bench NATIVE_BUILD TABLE_OUTPUT
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=$1
native=$(realpath "$2")
chromium=${BVQ_CHROMIUM:-/usr/bin/chromium}

skip() {
  if [ "$mode" = bench ]; then
    echo "bench: $*; the web page's figures are left out" >&2
  else
    echo "test-web: $*; the web page's tests are skipped" >&2
  fi
  exit 0
}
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

make --no-print-directory web >&2
if [ ! -d tests/web/node_modules ] || [ tests/web/package-lock.json -nt tests/web/node_modules ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error) ||
    skip "npm could not install puppeteer-core and axe-core"
fi
export BVQ_NATIVE_BUILD=$native BVQ_CHROMIUM=$chromium
if [ "$mode" = bench ]; then
  node bench/web_page.mjs "$3" "$native"
else
  node --test --test-concurrency=3 tests/web/*.test.mjs
fi
