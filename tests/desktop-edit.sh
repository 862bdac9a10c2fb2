#!/usr/bin/env bash
# Editing the participant box with the mouse on a real desktop, where the X
# selection, middle clicks, drag and drop and held drags are real: a
# selection made with the mouse is the X selection another program reads
# (xclip); a middle click pastes another box's selection where it is
# clicked; text dragged from the window's other boxes or from another
# program drops where it is let go, and the box takes clicks after it; the
# context menu undoes and redoes; an entry dragged inside the box moves, and
# Ctrl+Z puts it back; a selection held below or above the box scrolls on;
# a triple click takes the whole entry, and a double click then a drag
# grows by words. The editing keys of
# the X desktop are pressed on the window's stock text box and on the
# participant box alike, which must end alike.
#   desktop-edit.sh PATH_TO_DESKTOP_PROBE
set -euo pipefail
source "$(dirname "$0")/desktop-session.sh"
desktop_needs="xclip"
desktop_session desktop-edit "$@"
start_probe "$1"
expect "the window comes up" active Form1

# The X selection as another program reads it, breaks as they come.
xselection() { xclip -o -selection primary 2>/dev/null | sed -z 's/\r/\\r/g; s/\n/\\n/g' || true; }

expect_xselection() { # what, wanted text (breaks as \n)
    local got="" deadline=$((SECONDS + desktop_expect_wait))
    while :; do
        got=$(xselection)
        [ "$got" = "$2" ] && return 0
        ((SECONDS < deadline)) || break
        sleep 0.1
    done
    fail "$1: the X selection holds '$got', not '$2'"
}

put() { # name, text (\n for a break)
    [ "$(ask put "$1" "$2")" = ok ] || fail "cannot set the text of $1"
}

# "x y" on the screen of the boundary before a character, between it and
# the one before it.
edge() { # name, block, column > 0
    local x1 x2 y
    read -r x1 y <<<"$(ask spot "$1" "$2" $(($3 - 1)))"
    read -r x2 _ <<<"$(ask spot "$1" "$2" "$3")"
    echo "$(((x1 + x2) / 2)) $y"
}

# The left end of an entry's first row: left of the middle of a first
# character, in the text area.
line_start() { # name, block
    local x y
    read -r x _ <<<"$(ask spot "$1" 0 0)"
    read -r _ y <<<"$(ask spot "$1" "$2" 0)"
    echo "$((x - 4)) $y"
}

# A press, moves in steps as a hand makes them, and (unless told to hold)
# the release.
drag() { # x0 y0 x1 y1 [hold]
    local i
    pointer_to "$1" "$2"
    xdotool mousedown 1
    for i in 1 2 3 4 5 6 7 8; do
        pointer_to $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
        sleep 0.03
    done
    [ "${5:-}" = hold ] || xdotool mouseup 1
}

entries="alpha beta gamma delta\\n张三 李四\\n13800138000\\nomega\\n"

# --- a mouse selection becomes the X selection ----------------------------------

put Memo1 "$entries"
drag $(edge Memo1 0 6) $(edge Memo1 0 10)
expect "a drag selects" "marks Memo1" "0:6 0:10"
expect_xselection "a drag in the box" "beta"
# Across entries: the break comes as a break.
drag $(edge Memo1 1 3) $(edge Memo1 2 4)
expect "a drag over a break selects" "marks Memo1" "1:3 2:4"
expect_xselection "a drag over a break" "李四\\n1380"
echo "desktop-edit: what the mouse selects is the X selection"

# --- a middle click pastes the X selection where it is clicked --------------------

put title "hello world"
read -r tx ty tw th <<<"$(ask rect title)"
pointer_to $((tx + tw / 2)) $((ty + th / 2))
xdotool click 1
key End ctrl+shift+Left
expect "the title's last word is selected" "selected title" "world"
expect_xselection "a selection in the title field" "world"
read -r x y <<<"$(edge Memo1 3 2)"
pointer_to "$x" "$y"
xdotool click 2
expect "a middle click pastes at the click" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800138000\\r\\nomworldega\\r\\n"
key ctrl+z
expect "the paste is undone" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800138000\\r\\nomega\\r\\n"
echo "desktop-edit: a middle click pastes the X selection at the click point"


# --- text dragged from the window's other boxes drops where it is let go -----------

# A word is selected at the end of the box's text with the keys, pressed on
# and dragged to a point of the participant box.
drop_from() { # box, its text, the word's column
    put Memo1 "$entries"
    put "$1" "$2"
    local x y w h
    read -r x y w h <<<"$(ask rect "$1")"
    pointer_to $((x + w - 4)) $((y + h / 2))
    xdotool click 1
    key End ctrl+shift+Left
    expect "$1: the word is selected" "marks $1" "0:${#2} 0:$3"
    read -r x y <<<"$(ask spot "$1" 0 $(($3 + 1)))"
    drag "$x" "$y" $(edge Memo1 2 5)
    expect "$1: the dragged word is dropped at the point" "text Memo1" \
        "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800${2:$3}138000\\r\\nomega\\r\\n"
    expect "$1: the dropped word is selected" "marks Memo1" "2:5 2:$((5 + ${#2} - $3))"
    # The box goes on taking clicks after a drop.
    read -r x y <<<"$(edge Memo1 3 2)"
    pointer_to "$x" "$y"
    xdotool click 1
    expect "$1: a click after the drop puts the caret" "marks Memo1" "3:2 3:2"
}
drop_from title "hello world" 6
drop_from Memo4 "hello world" 6
# Given up with Esc on the way, a drag leaves the box as it was, taking clicks.
put Memo1 "$entries"
put Memo4 "hello world"
read -r x y w h <<<"$(ask rect Memo4)"
pointer_to $((x + w - 4)) $((y + h / 2))
xdotool click 1
key End ctrl+shift+Left
read -r x y <<<"$(ask spot Memo4 0 7)"
drag "$x" "$y" $(edge Memo1 2 5) hold
key Escape
xdotool mouseup 1
sleep 0.5
read -r x y <<<"$(edge Memo1 3 2)"
pointer_to "$x" "$y"
xdotool click 1
expect "a click after a drag given up puts the caret" "marks Memo1" "3:2 3:2"
expect "a drag given up drops nothing" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800138000\\r\\nomega\\r\\n"
echo "desktop-edit: text dragged from the title field and the log box is dropped at the point"

# --- text dragged from another program drops where it is let go --------------------

put Memo1 "$entries"
background "$1" --other "world" >"$work/other.out"
other_pid=${desktop_pids[-1]}
other=""
for _ in $(seq 1 $((100 * desktop_factor))); do
    other=$(head -n 1 "$work/other.out")
    [ -n "$other" ] && break
    sleep 0.1
done
[ -n "$other" ] || fail "the other program did not show its field"
read -r x y w h <<<"$other"
drag $((x + 20)) $((y + h / 2)) $(edge Memo1 2 5)
expect "a word dragged from another program is dropped at the point" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800world138000\\r\\nomega\\r\\n"
expect "the word from the other program is selected" "marks Memo1" "2:5 2:10"
kill "$other_pid"
echo "desktop-edit: text dragged from another program is dropped at the point"

# --- the context menu's undo and redo ------------------------------------------------

put Memo1 "$entries"
read -r x y <<<"$(edge Memo1 3 2)"
pointer_to "$x" "$y"
xdotool click 1
type_text "xyz"
expect "typing goes in" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800138000\\r\\nomxyzega\\r\\n"
xdotool click 3
expect "a right click opens the menu" popups QMenu
key u
expect "the menu's 撤消 takes the typing back" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800138000\\r\\nomega\\r\\n"
expect "the menu closes" popups ""
xdotool click 3
expect "a right click opens the menu again" popups QMenu
key r
expect "the menu's 重做 types it again" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800138000\\r\\nomxyzega\\r\\n"
echo "desktop-edit: the context menu undoes and redoes"

# --- an entry dragged inside the box moves, and Ctrl+Z puts it back ------------------

put Memo1 "$entries"
read -r x y <<<"$(ask spot Memo1 1 1)"
pointer_to "$x" "$y"
xdotool click --repeat 3 --delay 60 1
expect "a triple click selects the whole entry" "marks Memo1" "1:0 2:0"
expect_xselection "a triple click" "张三 李四\\n"
# Past the double click time, so the next press starts a drag, not a click.
sleep 0.6
drag "$x" "$y" $(line_start Memo1 3)
expect "the entry moves down" "text Memo1" \
    "alpha beta gamma delta\\r\\n13800138000\\r\\n张三 李四\\r\\nomega\\r\\n"
expect "the moved entry is selected" "marks Memo1" "2:0 3:0"
key ctrl+z
expect "Ctrl+Z puts it back" "text Memo1" \
    "alpha beta gamma delta\\r\\n张三 李四\\r\\n13800138000\\r\\nomega\\r\\n"
key ctrl+shift+z
expect "Ctrl+Shift+Z moves it again" "text Memo1" \
    "alpha beta gamma delta\\r\\n13800138000\\r\\n张三 李四\\r\\nomega\\r\\n"
# And up, over the entry above.
read -r x y <<<"$(ask spot Memo1 2 1)"
pointer_to "$x" "$y"
xdotool click --repeat 3 --delay 60 1
expect "a triple click selects the moved entry" "marks Memo1" "2:0 3:0"
sleep 0.6
drag "$x" "$y" $(line_start Memo1 0)
expect "the entry moves up" "text Memo1" \
    "张三 李四\\r\\nalpha beta gamma delta\\r\\n13800138000\\r\\nomega\\r\\n"
expect "the entry moved up is selected" "marks Memo1" "0:0 1:0"
echo "desktop-edit: a triple click takes an entry; dragged, it moves; Ctrl+Z moves it back"

# --- a double click, then a drag, grows by words ---------------------------------------

put Memo1 "$entries"
read -r x y <<<"$(ask spot Memo1 0 7)"
pointer_to "$x" "$y"
xdotool click 1 mousedown 1
read -r x y <<<"$(ask spot Memo1 0 13)"
for dx in 4 8 12 16; do
    pointer_to $(($(ask spot Memo1 0 7 | cut -d' ' -f1) + dx)) "$y"
done
pointer_to "$x" "$y"
expect "a double click and a drag take whole words" "marks Memo1" "0:6 0:16"
read -r x y <<<"$(ask spot Memo1 0 1)"
pointer_to "$x" "$y"
expect "... backwards too, keeping the first word" "marks Memo1" "0:10 0:0"
xdotool mouseup 1
expect_xselection "a double click and a drag" "alpha beta"
echo "desktop-edit: a double click and a drag select word by word"

# --- a drag-selection held below the box scrolls on ------------------------------------

list=""
for i in $(seq 100 299); do list+="entry $i\\n"; done
put Memo1 "$list"
read -r bx by bw bh <<<"$(ask rect Memo1)"

# A drag from an entry's third character to a point outside the box, held
# there, without moving: the view and the selection must go on by
# themselves, more than three entries, the selection keeping its start.
hold_outside() { # where (below|above), the entry to start from, the y to hold at
    local where=$1 from=$2 x y top now moved="" anchor caret
    read -r x y <<<"$(edge Memo1 "$from" 2)"
    top=$(ask first Memo1)
    drag "$x" "$y" "$x" "$3" hold
    for _ in $(seq 1 40); do
        sleep 0.1
        now=$(ask first Memo1)
        if { [ "$where" = below ] && [ "$now" -gt $((top + 3)) ]; } ||
            { [ "$where" = above ] && [ "$now" -lt $((top - 3)) ]; }; then
            moved=$now
            break
        fi
    done
    xdotool mouseup 1
    [ -n "$moved" ] || fail "a selection held $where the box does not scroll on (top entry $top)"
    read -r anchor caret <<<"$(ask marks Memo1)"
    [ "$anchor" = "$from:2" ] || fail "the selection held $where lost its start: $anchor"
    if [ "$where" = below ]; then
        [ "${caret%%:*}" -gt "$moved" ] || fail "the selection held below ends at $caret, above the top entry $moved"
    else
        [ "${caret%%:*}" -lt "$top" ] || fail "the selection held above ends at $caret, below the old top entry $top"
    fi
}
hold_outside below 0 $((by + bh + 15))
# And above it, from the end of the list.
key ctrl+End
bottom=$(ask first Memo1)
[ "$bottom" -gt 150 ] || fail "Ctrl+End leaves the view at entry $bottom"
hold_outside above $((bottom + 3)) $((by - 15))
echo "desktop-edit: a selection held below or above the box scrolls on"

# --- the X desktop's editing keys, as the stock box has them ----------------------------

# Memo4, a stock text box of the window, and the participant box get the
# same text, the same click and the same keys, and must end the same.
same_keys() { # what, keys...
    local what=$1 box
    shift
    for box in Memo4 Memo1; do
        put "$box" "one two three\\nfour five"
        read -r x y <<<"$(edge "$box" 0 5)"
        pointer_to "$x" "$y"
        xdotool click 1
        expect "$what: the click puts the caret in $box" "marks $box" "0:5 0:5"
        key "$@"
    done
    expect "$what: the boxes end alike" "text Memo1" "$(ask text Memo4)"
    expect "$what: the carets end alike" "marks Memo1" "$(ask marks Memo4)"
}
same_keys "Ctrl+K twice" ctrl+k ctrl+k
same_keys "Ctrl+D" ctrl+d
same_keys "Ctrl+U" ctrl+u
same_keys "a selection, then Ctrl+K" shift+Left ctrl+k
same_keys "Ctrl+Delete, Ctrl+Backspace" ctrl+Delete ctrl+BackSpace
same_keys "a selection, then Ctrl+Shift+A" shift+End ctrl+shift+a
echo "desktop-edit: the desktop's editing keys act as in the stock box"

echo "desktop-edit: all passed"
