#!/usr/bin/env bash
# The web page's tests in Debian's chromium, headless (make test-web, part of make test):
# the page built with emscripten (make web), puppeteer-core and axe-core from npm, the
# Linux build's helpers from the native build. Skipped with a message where emscripten,
# node, npm or chromium is missing, or chromium cannot start.
# Usage: tests/web/run.sh [NATIVE_BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
native=$(realpath "${1:-build}")
chromium=${BVQ_CHROMIUM:-/usr/bin/chromium}

skip() {
  echo "test-web: $*; the web page's tests are skipped" >&2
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

make --no-print-directory web
if [ ! -d tests/web/node_modules ] || [ tests/web/package-lock.json -nt tests/web/node_modules ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error) ||
    skip "npm could not install puppeteer-core and axe-core"
fi
BVQ_NATIVE_BUILD=$native BVQ_CHROMIUM=$chromium \
  node --test --test-concurrency=3 tests/web/*.test.mjs
