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
    # QtTest writes its report to the debugger, not to standard output, when
    # no console is attached, as under CTest. Wine does not pass QT_*
    # variables on from the Unix side, so the prefix's own environment asks
    # for standard output.
    wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /t REG_SZ /d 1 /f >/dev/null 2>&1
    wineserver -w
fi
# Wine says at every file dialog that it cannot read the volume label of Z:,
# the Unix root; those lines would drown the test's own report.
wine "$@" 2> >(grep -v --line-buffered 'FS volume label and serial are not available' >&2)
