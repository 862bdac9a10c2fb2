#!/usr/bin/env bash
# The journal survives a crash: the real program, on a virtual X server with
# a window manager, draws one winner from the keyboard as an operator would,
# and is killed with SIGKILL 200 ms after the key that stops the draw. The
# winner must be in its journal.
#   journal_kill.sh PATH_TO_RAFFLE
set -euo pipefail
source "$(dirname "$0")/desktop-session.sh"

program=${1:?usage: journal_kill.sh PATH_TO_RAFFLE}

fail() {
    echo "journal_kill: $*"
    for f in "$work"/journal/*.jsonl; do [ -f "$f" ] && sed 's/^/  /' "$f"; done
    exit 1
}
desktop_session journal_kill "$@"

"$program" --journal-dir "$work/journal" &
pid=$!
desktop_pids+=("$pid")

window=""
for _ in $(seq 1 $((150 * desktop_factor))); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    # The first of its windows; awk reads them all, so that pipefail never
    # sees xdotool die of SIGPIPE. None found is not an error yet.
    window=$(xdotool search --onlyvisible --class raffle 2>/dev/null | awk 'NR == 1') || true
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
sleep "$(awk -v f="$desktop_factor" 'BEGIN {print 0.2 * f}')"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true

shopt -s nullglob
journals=("$work"/journal/*.jsonl)
((${#journals[@]})) || fail "no journal was written"
journal=${journals[0]}
grep -q '"event":"draw_start"' "$journal" || fail "no draw was started from the keyboard"
grep -q '"event":"winner"' "$journal" || fail "the winner is not in the journal"
winner=$(grep '"event":"winner"' "$journal" | sed 's/.*"text":"\([^"]*\)".*/\1/')
[[ "$winner" =~ ^1[0-9]{10}$ ]] || fail "the journal's winner is \"$winner\", not one of the sample entries"
"$program" --verify "$journal" >"$work/verify.out" 2>&1 ||
    fail "--verify refuses the journal: $(cat "$work/verify.out")"
echo "journal_kill: winner $winner on disk when the program was killed"
