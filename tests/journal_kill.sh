#!/usr/bin/env bash
# The journal survives a crash: the real program, on a virtual X server with
# a window manager, draws one winner from the keyboard as an operator would,
# and is killed with SIGKILL 200 ms after the key that stops the draw. The
# winner must be in its journal.
#   journal_kill.sh PATH_TO_RAFFLE
set -euo pipefail

program=${1:?usage: journal_kill.sh PATH_TO_RAFFLE}

if [ "${2:-}" != "--inside" ]; then
    for tool in xvfb-run xauth xwininfo xdotool openbox; do
        command -v "$tool" >/dev/null || { echo "journal_kill: $tool is missing (scripts/setup installs it)"; exit 1; }
    done
    unset QT_QPA_PLATFORM
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$program" --inside
fi

export LC_ALL=C.UTF-8
work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    kill "$wm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "journal_kill: $*"
    for f in "$work"/journal/*.jsonl; do [ -f "$f" ] && sed 's/^/  /' "$f"; done
    exit 1
}

"$program" --journal-dir "$work/journal" &
pid=$!

window=""
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    window=$(xdotool search --onlyvisible --class raffle 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window of the program was mapped"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5

# The prize selector has the focus at start: Down picks the first prize;
# two Tabs reach the start button, Space presses it, and again to stop.
xdotool key Down
xdotool key Tab Tab
xdotool key space
sleep 1
xdotool key space
sleep 0.2
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""

journal=$(ls "$work"/journal/*.jsonl 2>/dev/null | head -n 1)
[ -n "$journal" ] || fail "no journal was written"
grep -q '"event":"draw_start"' "$journal" || fail "no draw was started from the keyboard"
grep -q '"event":"winner"' "$journal" || fail "the winner is not in the journal"
winner=$(grep '"event":"winner"' "$journal" | sed 's/.*"text":"\([^"]*\)".*/\1/')
[[ "$winner" =~ ^1[0-9]{10}$ ]] || fail "the journal's winner is \"$winner\", not one of the sample entries"
echo "journal_kill: winner $winner on disk when the program was killed"
