#!/usr/bin/env bash
# Runs the Windows build's tests (CTest, under wine) on a virtual X desktop with
# a window manager, as Windows always has one: without it, wine waits two
# seconds for every hidden window to be confirmed, and a closed window would
# seem to hang. The smoke test among them brings up a desktop of its own.
#   windows/run-suites.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../desktop-session.sh"
build=$(cd "${1:?usage: windows/run-suites.sh BUILD_DIR}" && pwd)
desktop_session windows_suites "$@"
ctest --test-dir "$build" --output-on-failure
