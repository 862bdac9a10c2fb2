#!/usr/bin/env bash
# Runs a test program where a screen reader would hear it: on a virtual X
# server, with a D-Bus session of its own and the accessibility bus on it,
# Qt's bridge to that bus forced on.
#   accessibility.sh PROGRAM [ARGUMENTS...]
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
if [ "${1:-}" != "--inside" ]; then
    for tool in Xvfb xauth dbus-run-session "$launcher"; do
        command -v "$tool" >/dev/null || { echo "accessibility: $tool is missing (scripts/setup installs it)"; exit 1; }
    done
    export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    exec bash "$(dirname "$0")/xserver.sh" dbus-run-session -- bash "$0" --inside "$@"
fi
shift

# The bus is started before the program, which asks for it only once.
"$launcher" --launch-immediately >/dev/null 2>&1 &
bus=$!
trap 'kill "$bus" 2>/dev/null || true; wait "$bus" 2>/dev/null || true' EXIT
sleep 1
"$@"
