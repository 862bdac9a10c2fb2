# A real desktop for a test script: a virtual X server, the openbox window
# manager, and a program ("the probe") that shows a window and answers
# questions about its widgets, one line each, while the script drives it with
# real mouse and keyboard input through the X server (xdotool).
#
# Sourced, not run. A script uses it like this:
#
#   #!/usr/bin/env bash
#   set -euo pipefail
#   source "$(dirname "$0")/desktop-session.sh"
#   desktop_screen=1920x1080          # optional, 1280x1024 by default
#   desktop_needs="fcitx5"            # optional, tools besides the usual ones
#   desktop_session mytest "$@"       # from here on under X, with openbox up
#   start_probe "$1" --some-option    # the probe program and its arguments
#   expect "the window comes up" active Form1
#   click Button1
#   ...
#
# desktop_session runs the script again on its own X server with the same
# arguments, so everything before it runs twice: keep that part to
# settings. After it the script has:
#   $work              a scratch folder, removed at exit
#   fail MESSAGE       ends the test with "NAME: FAIL: MESSAGE"
#   background CMD...  starts CMD in the background, ended at exit
#   start_probe PROGRAM [ARGS...]  starts the probe, talking through FIFOs
#   ask QUESTION       the probe's answer, one line
#   expect WHAT QUESTION ANSWER    waits for the probe to give ANSWER
#   click NAME [X]     a real click on a widget, by default its middle
#   type_text TEXT, key KEYS...    real typing and key presses
#   start_ibus         ibus with its pinyin engine on a D-Bus session of the
#                      test's own (desktop_needs: dbus-daemon ibus-daemon ibus
#                      gsettings); then export QT_IM_MODULE=ibus
#   compose_at_end PINYIN  types it through the input method on a new line at
#                      the end of Memo1, until the name it makes shows
# Waits are scaled by RAFFLE_TIME_FACTOR (a whole number, 1 by default),
# which the sanitizer builds set, as everything runs slower there.

desktop_screen=${desktop_screen:-1280x1024}
# A second X screen beside the first (the audience's), when set: "1920x1080".
desktop_second_screen=${desktop_second_screen:-}
desktop_needs=${desktop_needs:-}
desktop_factor=${RAFFLE_TIME_FACTOR:-1}

# The longest wait for the probe to answer, and for an answer to become the
# wanted one, in seconds. A busy two-core machine with a sanitizer build
# needs all of it now and then; a passing test never waits that long.
desktop_answer_wait=$((30 * desktop_factor))
desktop_expect_wait=$((20 * desktop_factor))
# A first start of openbox in a new root, beside a build, may take long.
desktop_wm_wait=$((60 * desktop_factor))

desktop_session() { # name, the script's own arguments...
    desktop_name=$1
    shift
    if [ -z "${RAFFLE_DESKTOP_INSIDE:-}" ]; then
        local tool
        for tool in Xvfb xauth xprop openbox xdotool $desktop_needs; do
            command -v "$tool" >/dev/null || {
                echo "$desktop_name: $tool is missing (scripts/setup installs it)"
                exit 1
            }
        done
        # The real X platform, not the test suite's offscreen one.
        unset QT_QPA_PLATFORM
        local screens="-screen 0 ${desktop_screen}x24"
        [ -z "$desktop_second_screen" ] || screens+=" -screen 1 ${desktop_second_screen}x24"
        exec env RAFFLE_DESKTOP_INSIDE=1 bash "$(dirname "${BASH_SOURCE[0]}")/xserver.sh" \
            -s "$screens" bash "$0" "$@"
    fi
    # Not for the programs started from here, which may be desktop tests too.
    unset RAFFLE_DESKTOP_INSIDE

    # An English locale: Qt's own texts must be Chinese whatever the machine says.
    export LC_ALL=C.UTF-8 LANGUAGE=

    work=$(mktemp -d)
    desktop_pids=()
    trap desktop_cleanup EXIT
    desktop_start_wm
}

desktop_cleanup() {
    exec 3>&- 4<&- 2>/dev/null || true
    local pid
    for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${desktop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}

# To standard error, so that it shows from inside $(...) too.
fail() {
    echo "$desktop_name: FAIL: $*" >&2
    exit 1
}

background() { # command...
    "$@" &
    desktop_pids+=($!)
}

# openbox announces itself on the root window once it manages the screen.
# The answer is read whole: a reader that leaves at the first match would
# let pipefail see the writer killed by SIGPIPE and take it for "not yet".
desktop_wm_running() {
    local answer
    answer=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ "$answer" == *'window id'* ]]
}

# Now and then openbox, started the moment the server is up, cannot open
# the display; a second try a moment later gets it. What the server itself
# said goes with a failure.
desktop_start_wm() {
    local try wm deadline
    for try in 1 2 3; do
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wm=$!
        desktop_pids+=("$wm")
        deadline=$((SECONDS + desktop_wm_wait))
        until desktop_wm_running; do
            if ! kill -0 "$wm" 2>/dev/null; then
                grep -q 'Failed to open the display' "$work/openbox.log" && ((try < 3)) && break
                fail "openbox ended at start: $(cat "$work/openbox.log") (X server: $(cat "${RAFFLE_XSERVER_LOG:-/dev/null}" 2>/dev/null))"
            fi
            ((SECONDS < deadline)) || fail "openbox did not come up in ${desktop_wm_wait} s: $(cat "$work/openbox.log")"
            sleep 0.1
        done
        desktop_wm_running && return 0
        echo "$desktop_name: openbox could not open the display (try $try): $(cat "$work/openbox.log")" >&2
        sleep 1
    done
}

start_probe() { # program, its arguments...
    mkfifo "$work/ask" "$work/answer"
    "$@" <"$work/ask" >"$work/answer" 2>"$work/probe.log" &
    desktop_pids+=($!)
    exec 3>"$work/ask" 4<"$work/answer"
}

ask() {
    local reply
    printf '%s\n' "$*" >&3
    IFS= read -r -t "$desktop_answer_wait" reply <&4 ||
        fail "no answer to '$*' (program log: $(cat "$work/probe.log"))"
    printf '%s' "$reply"
}

expect() { # what, question, wanted answer
    local what=$1 question=$2 want=$3 got=""
    local deadline=$((SECONDS + desktop_expect_wait))
    while :; do
        got=$(ask "$question")
        [ "$got" = "$want" ] && return 0
        ((SECONDS < deadline)) || break
        sleep 0.1
    done
    fail "$what: '$question' gives '$got', not '$want'"
}

# Moves the pointer and waits until the X server has it there. xdotool's
# --sync waits for a motion that never comes when the pointer is already at
# the point, and gives up only after about 15 s; so it is asked only for a
# real move.
pointer_to() { # x y
    local X=-1 Y=-1 SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    if [ "$X" != "$1" ] || [ "$Y" != "$2" ]; then
        xdotool mousemove --sync "$1" "$2"
    fi
}

click() { # name [x from the left edge]
    local x y w h
    read -r x y w h <<<"$(ask rect "$1")"
    pointer_to $((x + ${2:-$((w / 2))})) $((y + h / 2))
    xdotool click 1
}

type_text() { xdotool type --delay 15 -- "$1"; }
key() { xdotool key --delay 40 "$@"; }

start_ibus() {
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
    local engine=""
    for _ in $(seq 1 100); do
        ibus engine libpinyin >/dev/null 2>&1 || true
        engine=$(ibus engine 2>/dev/null || true)
        [ "$engine" = libpinyin ] && break
        sleep 0.2
    done
    [ "$engine" = libpinyin ] || fail "ibus did not take the pinyin engine (log: $(cat "$work/ibus.log"))"
}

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
