#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: scripts/deps.sh [build|test|bench|fuzz|package|package-windows|windows|portable|web]...
set -euo pipefail

want=(cmake g++ make pkg-config libncurses-dev)
for what in "$@"; do
  case "$what" in
    # The Windows zip, and its test among the others (;;& goes on matching).
    package-windows|test) want+=(groff-base zip) ;;&
    build) ;;
    test) want+=(libgtest-dev libvterm-dev ncurses-term util-linux dpkg-dev file strace e2fsprogs
                 dosfstools mtools fdisk qemu-utils) ;;
    bench) want+=(libbenchmark-dev libvterm-dev dialog valgrind dosfstools mtools qemu-utils) ;;
    fuzz) want+=(clang libclang-rt-14-dev) ;;
    package) want+=(dpkg-dev file lintian) ;;
    # bvqconfg.exe cross-built with mingw-w64, GoogleTest from its sources for
    # the cross-built tests, wine to run them.
    windows) want+=(g++-mingw-w64-x86-64 googletest wine wine64) ;;
    # make test-portable: clang with libc++, and GoogleTest from its sources
    # built against it.
    portable) want+=(clang libc++-14-dev libc++abi-14-dev googletest) ;;
  esac
  case "$what" in
    # The page: Debian's emscripten, whose optimiser needs acorn. Its tests:
    # chromium, Firefox (a browser without the folder picker), and node with
    # npm (from Debian where none is there yet).
    web|test|bench) want+=(emscripten node-acorn) ;;&
    test) want+=(firefox-esr) ;;&
    test|bench)
      want+=(chromium)
      command -v node >/dev/null || want+=(nodejs)
      command -v npm >/dev/null || want+=(npm)
      ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "bvqconfg needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; } >&2; then
  echo "Could not install: ${missing[*]}. Install them with apt-get and try again." >&2
  exit 1
fi
