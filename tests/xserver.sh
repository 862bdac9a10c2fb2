#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, which it ends after.
#
# The server picks its display number itself (-displayfd), taking the first
# one it can bind. xvfb-run -a guesses a number from the lock files in /tmp
# and starts the server after: another test, build or root (a chroot has its
# own /tmp but shares the sockets' namespace) can start one on that number
# in between, and the command then runs on a display that is not its own,
# or on none ("Failed to open the display").
#   xserver.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]
set -euo pipefail

server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = -s ]; then
    server_args=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: xserver.sh [-s \"SERVER ARGUMENTS\"] COMMAND..." >&2; exit 2; }
for tool in Xvfb xauth mcookie; do
    command -v "$tool" >/dev/null || { echo "xserver: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
server=""
end_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap end_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server takes every cookie of its file whatever display it names; the
# clients' file names the display once it is known.
cookie=$(mcookie)
xauth -q -f "$scratch/server" add :0 . "$cookie" 2>/dev/null
mkfifo "$scratch/display"
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 -auth "$scratch/server" -nolisten tcp $server_args \
    3>"$scratch/display" 2>"$scratch/server.log" &
server=$!
display=""
IFS= read -r -t 60 display <"$scratch/display" || true
[ -n "$display" ] || { echo "xserver: Xvfb did not start: $(cat "$scratch/server.log")" >&2; exit 1; }
xauth -q -f "$scratch/client" add ":$display" . "$cookie" 2>/dev/null

# Without a session bus, Qt's accessibility has libdbus start one, which
# forks the program as its window is built. A sanitizer's allocator can be
# held by another thread at that moment, and the child then hangs in malloc,
# with the window waiting on it for good. An address that refuses at once
# leaves the program with no bus, as that start fails here anyway (there is
# no dbus-launch); a test that wants a bus starts its own.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-session-bus"
fi

# For a test to show when something cannot open the display.
export RAFFLE_XSERVER_LOG="$scratch/server.log"

status=0
DISPLAY=":$display" XAUTHORITY="$scratch/client" "$@" || status=$?
exit "$status"
