#!/usr/bin/env bash
# The window on a real desktop, as an operator meets it: a virtual X server
# with a window manager (openbox), and mouse clicks and key presses sent
# through the X server (xdotool; see desktop-session.sh), which reach the
# program the way an operator's devices do — popups grab the keyboard, the
# window manager gives the focus. The offscreen platform of the other tests
# has none of this.
#
# The program's window is shown by desktop_probe, which starts up as the
# program does and answers what its widgets hold (see desktop_probe.cpp).
#   desktop.sh PATH_TO_DESKTOP_PROBE
set -euo pipefail
source "$(dirname "$0")/desktop-session.sh"

probe=${1:?usage: desktop.sh PATH_TO_DESKTOP_PROBE}
desktop_session desktop "$@"
start_probe "$probe"

# --- files to import --------------------------------------------------------

dir="$work/lists"
mkdir "$dir"
printf 'alpha1\nalpha2\n' >"$dir/list-a.txt"
printf 'beta1\n' >"$dir/list-b.txt"
printf 'gamma\n' >"$dir/c.text"
printf 'delta\n' >"$dir/d.text"

# --- the window comes up with the focus --------------------------------------

expect "the window is shown and active" "active" "Form1"
echo "desktop: window up under openbox"

# --- import with the completion list up -------------------------------------

click Button1
expect "the import dialog opens" "modal" "plat::FileDialog|打开"
# Its caption on the desktop, as the window manager shows it.
xdotool search --onlyvisible --name '^打开$' >/dev/null || fail "no window captioned 打开 on the desktop"
expect "the name box has the focus" "focus" "fileNameEdit"
type_text "$dir/list-a.txt"
expect "completions are offered while typing" "popups" "QListView"
key Return
expect "Enter in the name box imports the file" "text Memo1" 'alpha1\r\nalpha2\r\n'
expect "the dialog has closed" "modal" "-"
expect "no completion list is left on screen" "popups" ""
click Button4
expect "the first click on 清除项目(C) empties the list" "text Memo1" ""
echo "desktop: import by a typed name leaves no completion list behind"

# --- the dialog opens again with its name selected ----------------------------

click Button1
expect "the import dialog opens again" "modal" "plat::FileDialog|打开"
expect "the last name is in the name box" "text fileNameEdit" "$dir/list-a.txt"
expect "the last name is selected" "selected fileNameEdit" "$dir/list-a.txt"
type_text "$dir/list-b.txt"
key Return
expect "typing replaced the last name" "text Memo1" 'beta1\r\n'
expect "the dialog has closed" "modal" "-"
echo "desktop: a name typed in the reopened dialog replaces the last one"

# --- a pattern typed as the name lists the matching files ---------------------

click Button1
expect "the import dialog opens" "modal" "plat::FileDialog|打开"
type_text "$dir/*.text"
key Return
expect "the pattern lists the matching files" "listed" "c.text d.text"
expect "the dialog stays open, no error" "modal" "plat::FileDialog|打开"
expect "the pattern stays in the name box" "text fileNameEdit" "*.text"
expect "the pattern is selected" "selected fileNameEdit" "*.text"
type_text "c.text"
key Return
expect "a listed file imports" "text Memo1" 'gamma\r\n'
expect "the dialog has closed" "modal" "-"
echo "desktop: a pattern filters the list and is not taken for a file"

# --- arrows in the dropped-down prize list ------------------------------------

read -r _ _ combo_w _ <<<"$(ask rect ComboBox1)"
click ComboBox1 $((combo_w - 8)) # its arrow
expect "the prize list drops down" "popups" "QComboBoxPrivateContainer"
key Down Down Down Up
expect "every item stepped onto is entered once" "text Memo3" '一等奖\r\n二等奖\r\n三等奖\r\n二等奖\r\n'
expect "the list is still open" "popups" "QComboBoxPrivateContainer"
expect "the selector shows the item stepped onto" "text ComboBox1" "二等奖"
key Return
expect "Enter closes the list" "popups" ""
expect "the Enter that closed the list entered nothing" "text Memo3" '一等奖\r\n二等奖\r\n三等奖\r\n二等奖\r\n'
expect "the selector keeps the item" "text ComboBox1" "二等奖"
echo "desktop: the arrow keys in the open prize list select"

# --- Enter on the focused start button ------------------------------------------

expect "the focus is back in the prize selector" "focus" "ComboBox1"
key Tab Tab
expect "Tab reaches the start button" "focus" "BitBtn2"
key Return
expect "Enter starts the draw" "text BitBtn2" "获取抽奖结果"
expect "the draw rolls" "rolling" "1"
key Return
expect "Enter stops the draw" "text BitBtn2" "开始抽奖"
expect "the draw stopped" "rolling" "0"
expect "the winner is entered" "text Memo3" '一等奖\r\n二等奖\r\n三等奖\r\n二等奖\r\ngamma\r\n'
expect "the winner left the participants" "text Memo1" ""
echo "desktop: Enter on the focused start button starts and stops the draw"

# --- the save dialog proposes a selected name; the box's OK is Chinese ----------

key alt+s
expect "the save dialog opens" "modal" "plat::FileDialog|另存为"
proposed=$(ask text fileNameEdit)
[[ "$proposed" == 抽奖结果* ]] || fail "the proposed name is '$proposed'"
expect "the proposed name is selected" "selected fileNameEdit" "$proposed"
type_text "$dir/results"
key Return
expect "the save is reported" "modal" "QMessageBox|抽奖平台|保存完毕！|确定"
# Shown is not yet focused: the window manager gives the box the keyboard a
# moment later, and a key before that would go to the window behind.
expect "the box has the keyboard" "active" "QMessageBox"
key Return
expect "the box has closed" "modal" "-"
[ -f "$dir/results.txt" ] || fail "no results.txt was written: $(ls "$dir")"
echo "desktop: the save dialog's proposal is replaced by typing"

echo "desktop: all passed"
