#!/usr/bin/env bash
# The audience's stage on a real X server with two screens: the operator's
# window on the first, the stage full screen on the second. A draw started
# with the mouse in the operator's window rolls on the stage and stops there
# with its winner, prize and fingerprint, which --verify prints too, for the
# journal and for the published list in code page 936. The keyboard stays in
# the operator's window throughout, with a name composed through a real
# input method while the stage rolls.
#   desktop_stage.sh PATH_TO_DESKTOP_PROBE PATH_TO_RAFFLE
# With RAFFLE_STAGE_SHOTS=DIR set, pictures of both screens during the draw
# and after it are saved there.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh"
desktop_second_screen=1920x1080
desktop_needs="dbus-daemon ibus-daemon ibus gsettings iconv import"
desktop_session desktop_stage "$@"
probe=${1:?usage: desktop_stage.sh PATH_TO_DESKTOP_PROBE PATH_TO_RAFFLE}
raffle=${2:?usage: desktop_stage.sh PATH_TO_DESKTOP_PROBE PATH_TO_RAFFLE}
shots=${RAFFLE_STAGE_SHOTS:-}

shoot() { # name
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window root -display "${DISPLAY%.*}.0" "$shots/$1-operator.png"
    import -window root -display "${DISPLAY%.*}.1" "$shots/$1-stage.png"
}

# One field of what the stage shows: 1 mode, 2 name, 3 fingerprint, 4 prize,
# 5 the pool's count.
# The answer comes with its tabs written as \t.
staged() { ask staged | sed 's/\\t/\t/g' | cut -f "$1"; }

start_ibus
export QT_IM_MODULE=ibus
start_probe "$probe" --journal-dir "$work/journal"

expect "the window is shown and active" "active" "Form1"
expect "the stage covers the second screen" "stage" "1 0 0 1920 1080"
expect "the stage is idle" "staged" 'idle\t\t\t\t8'

# --- a draw with the mouse ------------------------------------------------------

read -r _ _ combo_w _ <<<"$(ask rect ComboBox1)"
click ComboBox1 $((combo_w - 8)) # its arrow
expect "the prize list drops down" "popups" "QComboBoxPrivateContainer"
key Down Return
expect "the prize list closes" "popups" ""
expect "the stage shows the prize" "staged" 'idle\t\t\t一等奖\t8'
click BitBtn2
expect "the draw rolls" "rolling" "1"
for _ in $(seq 1 50); do [ "$(staged 1)" = rolling ] && break; sleep 0.1; done
[ "$(staged 1)" = rolling ] || fail "the stage does not roll: $(ask staged)"
expect "the operator's window keeps the keyboard" "active" "Form1"
sleep 1
shoot rolling
click BitBtn2
expect "the draw stopped" "rolling" "0"
winner=$(ask text Memo3 | sed 's/\\r\\n/\n/g' | sed -n 2p)
[ -n "$winner" ] || fail "no winner in the results: $(ask text Memo3)"
for _ in $(seq 1 50); do [ -n "$(staged 3)" ] && break; sleep 0.1; done
[ "$(staged 1)" = held ] || fail "the stage does not hold the winner: $(ask staged)"
[ "$(staged 2)" = "$winner" ] || fail "the stage holds '$(staged 2)', the results '$winner'"
[ "$(staged 5)" = 7 ] || fail "the stage counts $(staged 5) in the pool, not 7"
first=$(staged 3)
[[ "$first" =~ ^[0-9a-f]{8}$ ]] || fail "no fingerprint under the winner: $(ask staged)"
shoot stopped
echo "desktop_stage: $winner won 一等奖 on the stage, 名单指纹 $first"

# --- what --verify says of it --------------------------------------------------

journal=$(ls "$work"/journal/*.jsonl)
report=$("$raffle" --verify "$journal") || fail "--verify refuses the journal: $report"
grep -q "第1次抽奖  奖项：一等奖  参与：8  名单指纹 $first" <<<"$report" ||
    fail "--verify does not print the stage's fingerprint $first: $report"
# The published list, as a Chinese Windows saves it.
kept=$(ls "$work"/journal/lists/*.txt)
iconv -f UTF-8 -t CP936 "$kept" >"$work/published.txt"
report=$("$raffle" --verify "$journal" "$work/published.txt") ||
    fail "--verify refuses the published list: $report"
grep -q "所给名单 .*published.txt  参与：8  名单指纹 $first" <<<"$report" ||
    fail "--verify prints another fingerprint for the published list: $report"
echo "desktop_stage: --verify prints 名单指纹 $first for the draw and for the list in code page 936"

# --- a name composed while the stage rolls --------------------------------------

click BitBtn2
expect "the next draw rolls" "rolling" "1"
click Memo1
expect "the participant box has the focus" "focus" "Memo1"
compose_at_end zhangsan
expect "the operator's window keeps the keyboard while the stage rolls" "active" "Form1"
key space
expect "the name is committed where it was typed" "text Memo1" "$before$name"
expect "the focus stayed in the box" "focus" "Memo1"
for _ in $(seq 1 50); do [ "$(staged 5)" = 8 ] && break; sleep 0.1; done
[ "$(staged 5)" = 8 ] || fail "the stage counts $(staged 5), not the 8 with the late arrival"
click BitBtn2
expect "the draw stopped" "rolling" "0"
for _ in $(seq 1 50); do [ -n "$(staged 3)" ] && break; sleep 0.1; done
second=$(staged 3)
[[ "$second" =~ ^[0-9a-f]{8}$ ]] || fail "no fingerprint under the second winner: $(ask staged)"
report=$("$raffle" --verify "$journal") || fail "--verify refuses the journal: $report"
grep -q "名单指纹 $second" <<<"$report" || fail "--verify does not print $second: $report"
expect "the operator's window still has the keyboard" "active" "Form1"
echo "desktop_stage: a name composed while the stage rolled; the stage never took the keyboard"
echo "desktop_stage: PASS"
