#!/usr/bin/env bash
# Names typed through a real Chinese input method into the participant box,
# on a real desktop: ibus with its pinyin engine, on a D-Bus session of this
# test's own, composing under a virtual X server with a window manager, keys
# and clicks sent through the X server. A composition must end up where it
# was typed whatever interrupts it, look like a composition while it lasts,
# and the input method must know where the insertion point is. A draw that
# changes the list meanwhile leaves the composition alone.
#   desktop_ime.sh PATH_TO_DESKTOP_PROBE SLOW_WORKBOOK
# SLOW_WORKBOOK is a workbook that takes a while to read, and is refused.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh"
desktop_needs="dbus-daemon ibus-daemon ibus gsettings python3"
desktop_session desktop_ime "$@"
probe=${1:?usage: desktop_ime.sh PATH_TO_DESKTOP_PROBE SLOW_WORKBOOK}
slow=${2:?usage: desktop_ime.sh PATH_TO_DESKTOP_PROBE SLOW_WORKBOOK}
[ -f "$slow" ] || fail "no slow workbook at $slow"
[ -f /usr/share/ibus/component/libpinyin.xml ] || fail "ibus-libpinyin is missing (scripts/setup installs it)"

# --- the input method, on a D-Bus session of the test's own ---------------------

start_ibus
export QT_IM_MODULE=ibus
start_probe "$probe" --journal-dir "$work/journal"

# --- composing ---------------------------------------------------------------------

expect "the window is shown and active" "active" "Form1"
click Memo1
expect "the participant box has the focus" "focus" "Memo1"

# The middle of the third entry (block 2).
third_entry() { ask spot Memo1 2 4; }

# --- a mouse press commits where the name was typed ------------------------------

compose_at_end zhangsan
third=$(ask text Memo1 | sed 's/\\r\\n/\n/g' | sed -n 3p)
[ ${#third} -ge 5 ] || fail "the list has no third entry to click into: $(ask text Memo1)"
echo "desktop_ime: '$name' composing at the end of the list"

# Drawn as the input method asks: it sends an underline, and the box shows a
# stroke as long as the name, which no character has.
[ -n "$(ask formats Memo1)" ] || fail "the input method sent no look for the composition"
read -r run glyph <<<"$(ask ink Memo1)"
[ "$run" -ge $((glyph * 3 / 2)) ] || fail "the composition is drawn plain: longest stroke $run px, 中 is $glyph px"
echo "desktop_ime: the composition is drawn with the input method's formats ($(ask formats Memo1))"

# The input method is told where the insertion point is on screen.
expect "the input method knows the caret's place" "imrect" "$(ask caret Memo1)"

read -r x y <<<"$(third_entry)"
pointer_to "$x" "$y"
xdotool click 1
expect "a click elsewhere commits the name where it was typed" "text Memo1" "$before$name"
expect "nothing is composing after the click" "preedit Memo1" ""
read -r run glyph <<<"$(ask ink Memo1)"
[ "$run" -lt $((glyph * 3 / 2)) ] || fail "the committed name still looks composed: stroke $run px"
echo "desktop_ime: a mouse press commits the composition where it was typed"

# --- a double click, too -----------------------------------------------------------

compose_at_end lisi
read -r x y <<<"$(third_entry)"
pointer_to "$x" "$y"
xdotool click --repeat 2 --delay 60 1
expect "a double click elsewhere commits the name where it was typed" "text Memo1" "$before$name"
echo "desktop_ime: a double click commits the composition where it was typed"

# --- moving the focus to another box ------------------------------------------------

compose_at_end wangwu
title=$(ask text title)
click title
expect "the focus has left the box" "focus" "title"
expect "the focus change commits the name where it was typed" "text Memo1" "$before$name"
expect "nothing went into the box that took the focus" "text title" "$title"
click Memo1
echo "desktop_ime: a focus change commits the composition where it was typed"

# --- the draw started while a name is composed ------------------------------------

read -r _ _ combo_w _ <<<"$(ask rect ComboBox1)"
click ComboBox1 $((combo_w - 8)) # its arrow
expect "the prize list drops down" "popups" "QComboBoxPrivateContainer"
key Down Return
expect "the prize list closes" "popups" ""
click Memo1
compose_at_end zhaoliu
click BitBtn2
expect "the draw rolls (modal: $(ask modal))" "rolling" "1"
expect "the name was committed where it was typed before the draw took the list" \
    "text Memo1" "$before$name"
click BitBtn2
expect "the draw stopped" "rolling" "0"
click Memo1
echo "desktop_ime: starting a draw commits the composition where it was typed"

# --- the candidate window follows the caret when the list scrolls ------------------

key ctrl+End
key Return
xdotool type --delay 10 -- "$(seq 1 40)"
key ctrl+Home
read -r x y <<<"$(ask spot Memo1 10 0)"
pointer_to "$x" "$y"
xdotool click 1
xdotool type --delay 60 -- zhaoliu
for _ in $(seq 1 100); do [ -n "$(ask preedit Memo1)" ] && break; sleep 0.1; done
[ -n "$(ask preedit Memo1)" ] || fail "nothing composing on the eleventh line"
caret=$(ask caret Memo1)
expect "the input method knows the caret's place" "imrect" "$caret"
xdotool click 5 # the wheel, one notch down
for _ in $(seq 1 50); do [ "$(ask caret Memo1)" != "$caret" ] && break; sleep 0.1; done
[ "$(ask caret Memo1)" != "$caret" ] || fail "the wheel did not scroll the list"
expect "after scrolling, the input method knows the caret's new place" "imrect" "$(ask caret Memo1)"
echo "desktop_ime: the input method is told the caret's place, scrolled too"

# --- a name composed across the ticks of an automatic run -------------------------

# The operator adds a late arrival while an automatic run goes on: each tick
# records a winner and removes it from the list under the name being typed.
# The composition is the operator's until a candidate is chosen: it stays on
# its line, is never committed by the draw, and nothing of it is ever drawn.

key Escape # the input method drops what it composes
expect "nothing is composing" "preedit Memo1" ""

# Which of the input method's candidates is 张三: it orders them its own way,
# and learns from what is chosen. Tried in another field, one at a time.
want=张三
pick=""
click title
for n in 1 2 3 4 5 6 7 8 9; do
    ask put title "" >/dev/null
    xdotool type --delay 60 -- zhangsan
    for _ in $(seq 1 50); do [ -n "$(ask preedit title)" ] && break; sleep 0.1; done
    key "$n"
    expect "candidate $n is chosen" "preedit title" ""
    if [ "$(ask text title)" = "$want" ]; then
        pick=$n
        break
    fi
done
[ -n "$pick" ] || fail "the input method offers no $want for zhangsan among its first nine candidates"
ask put title "$title" >/dev/null

entries=(13800138000 13912345678 13688886666 15012340001 18733334444 13566667777)
joined() { # entries... as the box gives its text, each line with its break
    local e
    for e in "$@"; do printf '%s\\r\\n' "$e"; done
}
without() { # entries less the winners in $winners
    local e w kept
    for e in "${entries[@]}"; do
        kept=1
        for w in "${winners[@]}"; do [ "$e" = "$w" ] && kept=""; done
        [ -n "$kept" ] && printf '%s\n' "$e"
    done
}
[ "$(ask put Memo1 "$(joined "${entries[@]}" | sed 's/\\r\\n/\\n/g')")" = ok ] || fail "cannot set the list"
ask put Edit1 3 >/dev/null
ask put Edit3 $((2 * desktop_factor)) >/dev/null
click cb_Vorn
expect "the run is automatic" "checked cb_Vorn" "1"
results_before=$(ask text Memo3 | sed 's/\\r\\n/\n/g' | grep -c . || true)
rolled_before=$(ask text Memo2 | sed 's/\\r\\n/\n/g' | grep -c . || true)

# The winners recorded so far, from the results list.
winners=()
read_winners() {
    mapfile -t winners < <(ask text Memo3 | sed 's/\\r\\n/\n/g' | grep . | tail -n +$((results_before + 1)))
}
# Waits for the tick that records winner $1, then checks that the list is
# the entries less the winners, with nothing of the composition in it, and
# that the composition is still going on.
after_tick() { # winners wanted
    local deadline=$((SECONDS + 10 * desktop_factor))
    read_winners
    while [ ${#winners[@]} -lt "$1" ]; do
        ((SECONDS < deadline)) || fail "no tick recorded winner $1 (results: $(ask text Memo3))"
        sleep 0.1
        read_winners
    done
    local kept
    kept=$(joined $(without))
    [ "$(ask text Memo1)" = "$kept" ] ||
        fail "after tick $1 (winners ${winners[*]}), the list is '$(ask text Memo1)', not '$kept': the composition went in"
    [ -n "$(ask preedit Memo1)" ] || fail "the composition ended at tick $1"
    echo "desktop_ime: tick $1 took ${winners[-1]}; '$(ask preedit Memo1)' still composing, not in the list"
}

# Types pinyin into the composition, and makes sure that it shows before the
# tick that is to take winner $2.
compose_more() { # pinyin, the next tick's winner
    local last
    last=$(ask preedit Memo1)
    xdotool type --delay 60 -- "$1"
    for _ in $(seq 1 50); do [ "$(ask preedit Memo1)" != "$last" ] && break; sleep 0.1; done
    [ "$(ask preedit Memo1)" != "$last" ] || fail "the input method composes nothing for '$1'"
    read_winners
    [ ${#winners[@]} -lt "$2" ] || fail "tick $2 came before '$1' was composing: the machine is too slow for the interval"
}

journals=("$work"/journal/*.jsonl)
[ -f "${journals[0]}" ] || fail "no journal was written"
run_ends() { grep -c '"event":"run_end"' "${journals[0]}" || true; }
ends_before=$(run_ends)
click BitBtn2
expect "the automatic run rolls (modal: $(ask modal))" "rolling" "1"
click Memo1
key ctrl+End
compose_more zhang 1
after_tick 1
compose_more san 2
after_tick 2
if [ "$(ask preedit Memo1)" = "$want" ]; then key space; else key "$pick"; fi
# The last tick may come meanwhile, and may even draw the name.
listed_with_name() {
    read_winners
    local list
    list=$(joined $(without))
    [[ " ${winners[*]} " == *" $want "* ]] || list="$list$want"
    [ "$(ask text Memo1)" = "$list" ]
}
deadline=$((SECONDS + desktop_expect_wait))
until listed_with_name; do
    ((SECONDS < deadline)) || fail "the chosen name is not the list's last entry: '$(ask text Memo1)' (winners ${winners[*]})"
    sleep 0.1
done
deadline=$((SECONDS + 10 * desktop_factor))
until [[ "$(ask modal)" == *'|抽奖完成！|'* ]]; do
    ((SECONDS < deadline)) || fail "the run did not end at its quota (modal: $(ask modal))"
    sleep 0.1
done
expect "the message has the keyboard" "active" "QMessageBox"
key Return
expect "the message is closed" "modal" "-"
read_winners
echo "desktop_ime: '$want' chosen after two ticks; the run ended with ${winners[*]}"

# Nothing half-typed was ever drawn: the winners, every name the rolling list
# showed and every list the journal hashed at a draw's start are made of the
# entries and, once chosen, the whole name.
[ ${#winners[@]} -eq 3 ] || fail "the results hold ${#winners[@]} winners: ${winners[*]}"
drawable=" ${entries[*]} $want "
for w in "${winners[@]}"; do
    [[ "$drawable" == *" $w "* ]] || fail "'$w' was drawn, which no one typed whole"
done
while IFS= read -r shown; do
    [[ "$drawable" == *" $shown "* ]] || fail "the rolling list showed '$shown', which no one typed whole"
done < <(ask text Memo2 | sed 's/\\r\\n/\n/g' | grep . | tail -n +$((rolled_before + 1)))
# Written by a thread of its own, a moment after the window's events.
deadline=$((SECONDS + desktop_expect_wait))
until [ "$(run_ends)" -gt "$ends_before" ]; do
    ((SECONDS < deadline)) || fail "the run's end is not in the journal: $(cat "${journals[0]}")"
    sleep 0.1
done
python3 - "${journals[0]}" "$want" "${winners[@]}" -- "${entries[@]}" <<'PY' || fail "the journal holds what was not typed whole: $(cat "${journals[0]}")"
import hashlib, json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
want = sys.argv[2]
split = sys.argv.index("--")
results, entries = sys.argv[3:split], sys.argv[split + 1:]
starts = [e for e in events if e["event"] == "draw_start"][-3:]
winners = [e["text"] for e in events if e["event"] == "winner"][-3:]
assert winners == results, (winners, results)
assert len(starts) == 3, starts
for k, start in enumerate(starts):
    # The list as the draw took it: the entries less the winners so far.
    lines = [e for e in entries if e not in winners[:k]]
    text = "".join(line + "\r\n" for line in lines)
    assert start["participants"] == len(lines), (k, start, lines)
    assert start["sha256"] == hashlib.sha256(text.encode()).hexdigest(), (k, start, lines)
assert all(w in entries + [want] for w in winners), winners
PY
echo "desktop_ime: the results, the rolling list and the journal hold whole names only"

# --- an import begun while a name is composed --------------------------------------

# 导入 clicked opens the open dialog over the composition, which commits it
# where it was typed, as any focus change does. (Its Alt+E goes to the input
# method while a name is composed, in a field of Qt's own too.) While the file is
# read the box takes no typing: as in a read-only box of Qt's own, the input
# method composes nothing there and the keys change nothing. Once the read
# has ended, it composes again.
click Memo1
compose_at_end lisi
click Button1
expect "the open dialog is up" "modal" "plat::FileDialog|打开"
expect "opening the dialog commits the name where it was typed" "text Memo1" "$before$name"
expect "nothing is composing" "preedit Memo1" ""
list=$before$name
# The name set as a paste would, not typed: the input method would compose it.
[ "$(ask put fileNameEdit "$slow")" = ok ] || fail "cannot give the dialog the file's name"
key Return
expect "the dialog has closed" "active" "Form1"
expect "the box waits while the file is read" "readonly Memo1" "1"
click Memo1
expect "the waiting box takes the keyboard" "focus" "Memo1"
xdotool type --delay 60 -- wangwu
sleep 1 # longer than the engine takes to show a name
composing=$(ask preedit Memo1)
[ "$(ask readonly Memo1)" = 1 ] ||
    fail "the read ended before the keys were typed: it is too quick to show anything here"
[ -z "$composing" ] || fail "the input method composes '$composing' in the waiting box"
key space
expect "the keys changed nothing in the waiting box" "text Memo1" "$list"
echo "desktop_ime: the composition was committed as the import began; nothing composes while it reads"

deadline=$((SECONDS + 120 * desktop_factor))
until [[ "$(ask modal)" == *'zip bomb'* ]]; do
    ((SECONDS < deadline)) || fail "the read did not end with its error (modal: $(ask modal))"
    sleep 0.2
done
key Return
expect "the error is closed" "modal" "-"
expect "the box takes typing again" "readonly Memo1" "0"
expect "the refused file left the list as it was" "text Memo1" "$list"
click Memo1
compose_at_end zhaoliu
key Escape
expect "nothing is composing" "preedit Memo1" ""
expect "the dropped composition left only the line break typed before it" "text Memo1" "$before"
echo "desktop_ime: once the read has ended, the input method composes in the box again"

echo "desktop_ime: all passed"
