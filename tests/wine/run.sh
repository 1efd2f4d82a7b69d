#!/bin/sh
# Runs a Windows program under wine for the tests: headless (no display is
# needed or used), quiet, in a wine prefix of the build's own that is made
# once. WINEPREFIX, when set, names another prefix.
#   tests/wine/run.sh PROGRAM.exe [ARGS...]
set -e
# By default the prefix lies beside the program, in its build folder.
: "${WINEPREFIX:=$(cd "$(dirname "$1")" && pwd)/wineprefix}"
export WINEPREFIX
export WINEDEBUG=-all
# No display: wine must not try one, nor offer to install its add-ons.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A sound device that plays into nothing: no sound card is needed, and none is
# complained about.
ALSA_CONFIG_PATH="$(cd "$(dirname "$0")" && pwd)/alsa-null.conf"
export ALSA_CONFIG_PATH
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Two tests may find it missing at once: one makes it, the other waits.
    if mkdir "$WINEPREFIX.lock" 2>/dev/null; then
        wineboot -i >/dev/null 2>&1 || true
        rmdir "$WINEPREFIX.lock"
    else
        # A lock older than any making of a prefix was left by a run cut short.
        waited=0
        while [ -d "$WINEPREFIX.lock" ] && [ $waited -lt 600 ]; do
            sleep 0.2
            waited=$((waited + 1))
        done
        rmdir "$WINEPREFIX.lock" 2>/dev/null || true
    fi
fi
exec wine "$@"
