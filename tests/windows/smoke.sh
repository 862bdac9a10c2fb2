#!/usr/bin/env bash
# raffle.exe under wine, as an operator on a Chinese Windows PC uses it: on a
# virtual X server with a window manager, driven by real keys (xdotool).
#  - its window covers the screen;
#  - a draw started and stopped from the keyboard records a winner, which is
#    in the journal;
#  - a code page 936 list with CR LF breaks imports through the real dialog,
#    and the next draw's winner is one of its names;
#  - the results are saved in code page 936 with CR LF breaks.
#   windows/smoke.sh PATH_TO_RAFFLE_EXE      (WINEPREFIX set by the test)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../desktop-session.sh"

program=${1:?usage: windows/smoke.sh PATH_TO_RAFFLE_EXE}
desktop_needs="wine iconv"
desktop_session windows_smoke "$@"
# A Chinese Windows: wine takes its ANSI code page, 936, from the locale.
export LC_ALL=zh_CN.UTF-8

journal=$work/journal
report() {
    echo "windows_smoke: FAIL: $*" >&2
    for f in "$journal"/*.jsonl; do [ -f "$f" ] && sed 's/^/  journal: /' "$f" >&2; done
    [ -f "$work/wine.log" ] && tail -20 "$work/wine.log" | sed 's/^/  wine: /' >&2
    # What the screen showed, for whoever reads the failure.
    if [ -n "${RAFFLE_FAILURE_SHOTS:-}" ] && command -v import >/dev/null; then
        import -window root "$RAFFLE_FAILURE_SHOTS/windows_smoke.png" 2>/dev/null || true
    fi
    exit 1
}
wait_for() { # seconds, description, command...
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds * desktop_factor))
    until "$@"; do
        ((SECONDS < deadline)) || report "$what"
        sleep 0.3
    done
}
winners() {
    cat "$journal"/*.jsonl 2>/dev/null | grep '"event":"winner"' | sed 's/.*"text":"\([^"]*\)".*/\1/' || true
}
windows_of_program() {
    xdotool search --onlyvisible --class 'raffle' 2>/dev/null | awk '{print}' || true
}

# The wine prefix is made on first use; its first start takes a while.
background "$here/wine-run.sh" "$program" --journal-dir "$journal" >"$work/wine.log" 2>&1
window=""
find_window() {
    window=$(windows_of_program | awk 'NR == 1')
    [ -n "$window" ]
}
wait_for 120 "no window of raffle.exe was mapped" find_window
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1

# The whole screen, as on the operator's PC.
geometry=$(xdotool getwindowgeometry --shell "$window")
eval "$geometry"
screen_w=${desktop_screen%x*}
screen_h=${desktop_screen#*x}
[ "$X" -le 0 ] && [ "$Y" -le 0 ] && [ "$WIDTH" -ge "$screen_w" ] && [ "$HEIGHT" -ge "$screen_h" ] \
    || report "the window is ${WIDTH}x${HEIGHT} at $X,$Y, not the whole ${desktop_screen} screen"

# The prize selector has the focus at start: Down picks the first prize; two
# Tabs reach the start button, Space presses it, and again to stop.
xdotool key Down
xdotool key Tab Tab
xdotool key space
sleep 1
xdotool key space
has_winners() { (($(winners | wc -l) >= $1)); }
wait_for 20 "the keyboard draw's winner is not in the journal" has_winners 1
first=$(winners | head -1)
[[ "$first" =~ ^1[0-9]{10}$ ]] || report "the first winner is \"$first\", not one of the sample entries"
echo "windows_smoke: window ${WIDTH}x${HEIGHT}; keyboard draw won by $first"

# A list written on a Chinese Windows: code page 936, CR LF.
names=(张三 李四 王五 赵六)
list=$work/list-cp936.txt
printf '%s\r\n' "${names[@]}" | iconv -f UTF-8 -t CP936 >"$list"
windows_path() { # Unix path -> the path wine shows the program (drive Z:)
    local p
    p=$(winepath -w "$1" 2>/dev/null) || p="Z:${1//\//\\}"
    printf '%s' "$p"
}
dialogs_open() { (($(windows_of_program | wc -l) >= 2)); }
dialog_closed() { (($(windows_of_program | wc -l) <= 1)); }

xdotool key alt+e
wait_for 30 "the import dialog did not open" dialogs_open
sleep 1
# The dialog's name field has the focus.
xdotool type --delay 20 "$(windows_path "$list")"
xdotool key Return
wait_for 30 "the import dialog did not close" dialog_closed
imported() { grep -q '"event":"import"' "$journal"/*.jsonl 2>/dev/null; }
wait_for 20 "the import is not in the journal" imported
import_line=$(grep -h '"event":"import"' "$journal"/*.jsonl)
[[ "$import_line" == *'"entries":4'* ]] || report "the import did not take 4 entries: $import_line"
echo "windows_smoke: imported $import_line"

# Focus is back on the window; the start button keeps it after the first draw.
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 0.5
xdotool key space
sleep 1
xdotool key space
wait_for 20 "the second draw's winner is not in the journal" has_winners 2
second=$(winners | sed -n 2p)
[[ " ${names[*]} " == *" $second "* ]] || report "the second winner is \"$second\", not a name of the list"
echo "windows_smoke: second draw won by $second"

# Save: Alt+S, a name, Enter; "保存完毕！" is closed with Enter.
saved=$work/results.txt
xdotool key alt+s
wait_for 30 "the save dialog did not open" dialogs_open
sleep 1
xdotool key ctrl+a
xdotool type --delay 20 "$(windows_path "$saved")"
xdotool key Return
wait_for 30 "no results file was written" test -s "$saved"
sleep 1
xdotool key Return
# The dot keeps the last line break, which $(...) would strip.
bytes=$(iconv -f CP936 -t UTF-8 "$saved" && echo .) || report "the results file is not code page 936: $(od -c "$saved" | head)"
[[ "$bytes" == "抽奖结果"$'\r\n'"时间:"* ]] || report "the results file does not start with its heading: $(od -c "$saved" | head -5)"
bytes=${bytes%.}
for winner in "$first" "$second"; do
    [[ "$bytes" == *"$winner"$'\r\n'* ]] \
        || report "the results file lacks $winner with a CR LF break: $(printf '%q' "$bytes")"
done
# Both winners in GBK bytes, not UTF-8 ones.
if LC_ALL=C grep -q "$second" "$saved"; then
    report "the results file holds the winner in UTF-8, not code page 936"
fi
echo "windows_smoke: results saved in code page 936 with CR LF ($(stat -c %s "$saved") bytes)"
