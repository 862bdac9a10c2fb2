#!/usr/bin/env bash
# Nothing of an event lost: the window on a real desktop, killed with SIGKILL
# during an automatic run and started again, offers the event back, and 恢复
# brings back its results, its pool and its settings exactly. So it does for
# a restored event killed again, after 退出 with the results unsaved, and
# after a run killed while the question was up. 不恢复 starts clean, and the
# question does not come again. Every journal left passes raffle --verify.
#
# The window is desktop_probe's, which starts up as the program does: the
# previous run's journal read, this run's made, the question over the window.
#   restore_kill.sh PATH_TO_DESKTOP_PROBE
set -euo pipefail
source "$(dirname "$0")/desktop-session.sh"

probe=${1:?usage: restore_kill.sh PATH_TO_DESKTOP_PROBE}
desktop_session restore_kill "$@"

journals="$work/journal"

run() { # starts the window anew on the same journal folder
    { exec 3>&- 4<&-; } 2>/dev/null || true
    rm -f "$work/ask" "$work/answer"
    start_probe "$probe" --journal-dir "$journals"
    probe_pid=${desktop_pids[-1]}
}

killed() {
    kill -9 "$probe_pid"
    wait "$probe_pid" 2>/dev/null || true
}

question() { # waits for the restore question; its text is left in $asked
    local deadline=$((SECONDS + desktop_expect_wait))
    while :; do
        asked=$(ask modal)
        [[ "$asked" == "QMessageBox|抽奖平台|上次抽奖的结果尚未保存"* ]] && break
        ((SECONDS < deadline)) || fail "no restore question; the modal window is '$asked'"
        sleep 0.1
    done
    [[ "$asked" == *"|恢复|不恢复" ]] || fail "the question's buttons: '$asked'"
    # The keys go to the box: the window manager may have given the focus
    # to the window behind it, mapped a moment later.
    # The box is the program's modal window before the X server maps it.
    local box="" deadline=$((SECONDS + desktop_expect_wait))
    until [ -n "$box" ]; do
        ((SECONDS < deadline)) || fail "the question box is not on the desktop"
        sleep 0.1
        box=$(xdotool search --onlyvisible --name '^抽奖平台$' 2>/dev/null | awk 'NR == 1') || true
    done
    xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
}

restored() { # after what; answers 恢复 and compares what comes back
    question
    key Return # 恢复 is the default
    expect "the question has closed" "modal" "-"
    [ "$(state)" = "$before" ] || fail "restored $1 '$(state)', not '$before'"
}

quit() { # 退出, as an operator ends the program
    click Button3
    wait "$probe_pid" 2>/dev/null || true
}

state() { # what a restore must bring back, one line
    local name
    for name in "text Memo3" "text Memo1" "text ComboBox1" "text Edit1" "text Edit3" "checked cb_Vorn"; do
        printf '%s|' "$(ask "$name")"
    done
}

# --- an automatic run, killed between its winners ---------------------------

run
expect "the window is up, with no question in a new folder" "active" "Form1"
[ "$(ask modal)" = "-" ] || fail "a question in a new folder: $(ask modal)"
sample=$(ask text Memo1)
key Down # the prize selector has the focus: the first prize, and its heading
ask put Edit1 3 >/dev/null
ask put Edit3 2 >/dev/null
click cb_Vorn
expect "the automatic box is ticked" "checked cb_Vorn" 1
click BitBtn2
deadline=$((SECONDS + 20 * desktop_factor))
until [[ "$(ask text Memo3)" =~ ^[^\\]*(\\r\\n[0-9]+){2}\\r\\n$ ]]; do
    ((SECONDS < deadline)) || fail "two winners were not drawn: '$(ask text Memo3)'"
    sleep 0.05
done
# On disk milliseconds after it is shown; the next tick is two seconds away.
sleep 0.3
before=$(state)
[ "$(ask rolling)" = 1 ] || fail "the automatic run had ended before the kill"
killed
[[ "$before" == *"|1|" ]] || fail "the settings before the kill: $before"
echo "restore_kill: killed during an automatic run: $before"

# --- killed while the question is up: asked again at the next start --------

run
question
[[ "$asked" == *"共2位中奖者"* ]] || fail "the question does not count two winners: $asked"
killed
echo "restore_kill: killed while the question is up"

# --- started again: offered, and 恢复 brings all of it back -----------------

run
question
[[ "$asked" == *"共2位中奖者"* ]] || fail "the question does not count two winners: $asked"
[[ "$asked" == *"自动抽奖尚余1位未抽出"* ]] || fail "the question does not say one winner remains: $asked"
[[ "$asked" != *"无法恢复"* ]] || fail "the question says something is lost: $asked"
key Return # 恢复 is the default
expect "the question has closed" "modal" "-"
[ "$(state)" = "$before" ] || fail "restored '$(state)', not '$before'"
echo "restore_kill: 恢复 after SIGKILL brings back the results, the pool and the settings"

# --- the restored event killed again is offered again -------------------------

killed
run
restored "after a second kill"
echo "restore_kill: a restored event killed again is offered again"

# --- 退出 with the results unsaved ---------------------------------------------

quit
run
restored "after 退出"
echo "restore_kill: 退出 with unsaved results is offered back"

# --- 不恢复: a clean start, and no question next time --------------------------

quit
run
question
key Escape # 不恢复
expect "the question has closed" "modal" "-"
expect "不恢复 leaves the results empty" "text Memo3" ""
expect "不恢复 leaves the sample list" "text Memo1" "$sample"
quit
run
expect "the window is up" "active" "Form1"
sleep 1
[ "$(ask modal)" = "-" ] || fail "asked again after 不恢复: $(ask modal)"
echo "restore_kill: 不恢复 starts clean and is not asked again"

# --- every journal left checks out -------------------------------------------

raffle="$(dirname "$probe")/../app/raffle"
if [ -x "$raffle" ]; then
    for journal in "$journals"/*.jsonl; do
        "$raffle" --verify "$journal" >"$work/verify.out" 2>&1 ||
            fail "--verify refuses $journal: $(cat "$work/verify.out")"
    done
    echo "restore_kill: raffle --verify passes on every journal"
fi
