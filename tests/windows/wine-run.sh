#!/usr/bin/env bash
# Runs a Windows program of the build under wine: the emulator CTest puts in
# front of every Windows test. The wine prefix belongs to the build, made on
# first use, so no test depends on the user's own ~/.wine; Chinese Windows
# (ANSI code page 936) comes from the locale the caller sets.
set -euo pipefail
: "${WINEPREFIX:?the Windows test stage sets WINEPREFIX}"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
    wineserver -w
fi
exec wine "$@"
