#!/usr/bin/env bash
# Names typed through a real Chinese input method into the participant box,
# on a real desktop: ibus with its pinyin engine, on a D-Bus session of this
# test's own, composing under a virtual X server with a window manager, keys
# and clicks sent through the X server. A composition must end up where it
# was typed whatever interrupts it, look like a composition while it lasts,
# and the input method must know where the insertion point is.
#   desktop_ime.sh PATH_TO_DESKTOP_PROBE
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh"
desktop_needs="dbus-daemon ibus-daemon ibus gsettings"
desktop_session desktop_ime "$@"
probe=${1:?usage: desktop_ime.sh PATH_TO_DESKTOP_PROBE}
[ -f /usr/share/ibus/component/libpinyin.xml ] || fail "ibus-libpinyin is missing (scripts/setup installs it)"

# --- the input method, on a D-Bus session of the test's own ---------------------

background dbus-daemon --session --nofork --print-address=5 5>"$work/bus"
for _ in $(seq 1 100); do
    [ -s "$work/bus" ] && break
    sleep 0.1
done
[ -s "$work/bus" ] || fail "no D-Bus session came up"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# Settings, the engine's dictionary and the daemon's address all in the
# test's own folders, nothing from the machine's user.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
gsettings set org.freedesktop.ibus.general preload-engines "['libpinyin']"
background ibus-daemon --panel=disable --emoji-extension=disable --xim=false >"$work/ibus.log" 2>&1
engine=""
for _ in $(seq 1 100); do
    ibus engine libpinyin >/dev/null 2>&1 || true
    engine=$(ibus engine 2>/dev/null || true)
    [ "$engine" = libpinyin ] && break
    sleep 0.2
done
[ "$engine" = libpinyin ] || fail "ibus did not take the pinyin engine (log: $(cat "$work/ibus.log"))"

export QT_IM_MODULE=ibus
start_probe "$probe"

# --- composing ---------------------------------------------------------------------

expect "the window is shown and active" "active" "Form1"
click Memo1
expect "the participant box has the focus" "focus" "Memo1"

# Types pinyin at the end of the list, on a line of its own, and waits for
# the input method to show the name it makes of it, not yet committed. Sets
# $before (the list before) and $name (the composition).
compose_at_end() { # pinyin
    key ctrl+End
    before=$(ask text Memo1)
    [[ -z "$before" || "$before" == *'\r\n' ]] || { key Return; before="$before\\r\\n"; }
    xdotool type --delay 60 -- "$1"
    # The engine works through the keys after xdotool has sent them: the
    # name is there once it stops changing.
    name=""
    local last=""
    for _ in $(seq 1 100); do
        sleep 0.3
        last=$name
        name=$(ask preedit Memo1)
        [ -n "$name" ] && [ "$name" = "$last" ] && break
    done
    [ -n "$name" ] || fail "the input method composes nothing for '$1' (ibus: $(cat "$work/ibus.log"))"
    [[ "$name" =~ ^[a-z\ \']*$ ]] && fail "the input method shows '$name', not Chinese"
    expect "the composition is not committed yet" "text Memo1" "$before"
}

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

echo "desktop_ime: all passed"
