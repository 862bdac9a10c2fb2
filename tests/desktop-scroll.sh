#!/usr/bin/env bash
# Scrolling the participant box on a real desktop: clicks on the scroll
# bar's track and the mouse wheel, with entries that wrap to two rows, an
# entry longer than the box, the end of the list cut, and winners drawn with
# the list's end in view. Each step is checked row by row: the row that was
# a page (or three rows, a wheel notch) down must come to the top, and the
# end of the list must sit at the bottom of the box, never blank rows with
# entries hidden above.
#   desktop-scroll.sh PATH_TO_DESKTOP_PROBE
set -euo pipefail
source "$(dirname "$0")/desktop-session.sh"
desktop_session desktop-scroll "$@"
start_probe "$1"
expect "the window comes up" active Form1

import() { # file
    click Button1
    expect "the import dialog opens" modal "plat::FileDialog|打开"
    type_text "$1"
    key Return
    expect "the dialog has closed" modal "-"
}

# A click on the scroll bar's track, near its bottom: below the handle.
track_click() {
    local x y w h
    read -r x y w h <<<"$(ask barrect Memo1)"
    pointer_to $((x + w / 2)) $((y + h - h / 5))
    xdotool click 1
}

wheel_down() {
    local x y w h
    read -r x y w h <<<"$(ask rect Memo1)"
    pointer_to $((x + w / 3)) $((y + h / 2))
    xdotool click 5
}

page() { ask scroll Memo1 | cut -d' ' -f3; }

# Brings row `rows` of the view to the top with `action`, and checks it came.
moves_by() { # what, rows, action
    local want
    want=$(ask row Memo1 "$2")
    "$3"
    expect "$1 brings row $2 to the top" "row Memo1 0" "$want"
}

# The list's last row at the bottom of the box, a row of text above it,
# and the bar at its end.
end_at_bottom() { # what
    local value max p length
    p=$(page)
    length=$(ask text Memo1 | sed 's/\\r\\n/xx/g' | wc -m)
    expect "$1: the last row is at the bottom" "row Memo1 $((p - 1))" "$length"
    [ "$(ask row Memo1 $((p - 2)))" -lt "$length" ] || fail "$1: blank rows at the bottom"
    read -r value max _ <<<"$(ask scroll Memo1)"
    [ "$value" = "$max" ] || fail "$1: the bar stands at $value of $max"
}

dir="$work/files"
mkdir "$dir"
for i in $(seq 0 59); do printf '张%04d 13800000000\r\n' "$i"; done >"$dir/wrap.txt"
{
    printf 'a\r\nb\r\n'
    for _ in $(seq 1 2000); do printf '0123456789'; done
    printf '\r\nc\r\n'
} >"$dir/long.txt"
{
    for _ in $(seq 1 2000); do printf '0123456789'; done
    printf '\r\n'
} >"$dir/one.txt"
for i in $(seq 0 29); do printf '李%d\r\n' "$i"; done >"$dir/thirty.txt"

# --- entries that wrap ----------------------------------------------------------

import "$dir/wrap.txt"
[ "$(ask first Memo1)" = 0 ] || fail "the imported list is not shown from its top"
moves_by "a click on the track" "$(page)" track_click
moves_by "a click on the track" "$(page)" track_click
moves_by "the wheel" 3 wheel_down
echo "desktop-scroll: entries that wrap scroll by rows, by track and by wheel"

# --- an entry longer than the box ------------------------------------------------

for file in one long; do
    import "$dir/$file.txt"
    read -r _ max _ <<<"$(ask scroll Memo1)"
    [ "$max" -gt 0 ] || fail "$file: the scroll bar has no range"
    moves_by "$file: the wheel" 3 wheel_down
    moves_by "$file: a click on the track" "$(page)" track_click
    # A middle click on the track jumps there; the wheel goes the rest of the way.
    read -r x y w h <<<"$(ask barrect Memo1)"
    pointer_to $((x + w / 2)) $((y + h - 20))
    xdotool click 2
    for _ in $(seq 1 40); do
        read -r value max _ <<<"$(ask scroll Memo1)"
        [ "$value" = "$max" ] && break
        wheel_down
    done
    end_at_bottom "$file: the bar to its end"
done
echo "desktop-scroll: an entry of 20,000 characters scrolls by wheel and track"

# --- the end of the list cut --------------------------------------------------------

import "$dir/wrap.txt"
click Memo1
key ctrl+Home
for _ in $(seq 1 40); do key Down; done # two rows an entry
key ctrl+shift+End Delete
expect "the end is cut" "text Memo1" "$(head -n 20 "$dir/wrap.txt" | sed 's/\r$/\\r\\n/' | tr -d '\n')"
end_at_bottom "the end cut"
echo "desktop-scroll: after the end is cut, the new end is at the bottom of the box"

# --- winners drawn with the end in view ----------------------------------------------

import "$dir/thirty.txt"
click Memo1
key ctrl+End
read -r _ _ combo_w _ <<<"$(ask rect ComboBox1)"
click ComboBox1 $((combo_w - 8)) # its arrow
expect "the prize list drops down" "popups" "QComboBoxPrivateContainer"
key Down Return
expect "the prize list closes" "popups" ""
for _ in $(seq 1 8); do
    click BitBtn2
    expect "the draw rolls" "rolling" "1"
    click BitBtn2
    expect "the draw stops" "rolling" "0"
done
lines=$(ask text Memo1 | grep -o '\\r\\n' | wc -l)
[ "$lines" = 22 ] || fail "eight draws leave $lines entries, not 22"
end_at_bottom "eight draws"
echo "desktop-scroll: after eight draws, the end of the list is at the bottom of the box"

echo "desktop-scroll: all passed"
