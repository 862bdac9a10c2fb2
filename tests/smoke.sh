#!/usr/bin/env bash
# Starts the real program on a virtual X server, as an operator's desktop
# would show it, and checks that its one window appears unframed over the
# whole screen with the design caption and the program's icon; then ends the
# program. The screen is given in device pixels, with the scale Qt is to
# draw at (2 for a 4K screen shown as 1920x1080).
#   smoke.sh PATH_TO_RAFFLE [WIDTHxHEIGHT [SCALE]]
set -euo pipefail

program=${1:?usage: smoke.sh PATH_TO_RAFFLE [WIDTHxHEIGHT [SCALE]]}
screen=${2:-1280x1024}
scale=${3:-1}
screen_w=${screen%x*}
screen_h=${screen#*x}

if [ "${4:-}" != "--inside" ]; then
    for tool in Xvfb xauth xwininfo xprop; do
        command -v "$tool" >/dev/null || { echo "smoke: $tool is missing (scripts/setup installs it)"; exit 1; }
    done
    # The real X platform, not the test suite's offscreen one.
    unset QT_QPA_PLATFORM
    exec bash "$(dirname "$0")/xserver.sh" -s "-screen 0 ${screen_w}x${screen_h}x24" \
        bash "$0" "$program" "$screen" "$scale" --inside
fi

export LC_ALL=C.UTF-8
# Sanitizer builds start and draw slower: their tests set a factor for waits.
factor=${RAFFLE_TIME_FACTOR:-1}
QT_SCALE_FACTOR=$scale "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

fail() {
    echo "smoke: $*"
    xwininfo -root -tree 2>/dev/null | sed 's/^/  /' || true
    exit 1
}

# The program's mapped top-level window, found by its class.
window=""
for _ in $(seq 1 $((150 * factor))); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    for id in $(xwininfo -root -children 2>/dev/null | awk '/\("raffle" "raffle"\)/ {print $1}'); do
        # Read whole: grep -q leaving early would let pipefail see SIGPIPE.
        if [[ "$(xwininfo -id "$id" 2>/dev/null)" == *'Map State: IsViewable'* ]]; then
            window=$id
            break
        fi
    done
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window of the program was mapped"

info=$(xwininfo -id "$window")
field() { awk -F': *' -v key="$1" '$1 ~ key {print $2; exit}' <<<"$info"; }
# Given time to settle: the window takes the screen's geometry right after it is made.
for _ in $(seq 1 $((25 * factor))); do
    [ "$(field 'Width')" = "$screen_w" ] && [ "$(field 'Height')" = "$screen_h" ] && break
    sleep 0.2
    info=$(xwininfo -id "$window")
done
[ "$(field 'Absolute upper-left X')" = 0 ] || fail "window left edge at $(field 'Absolute upper-left X'), not 0"
[ "$(field 'Absolute upper-left Y')" = 0 ] || fail "window top edge at $(field 'Absolute upper-left Y'), not 0"
[ "$(field 'Width')" = "$screen_w" ] || fail "window width $(field 'Width'), not $screen_w"
[ "$(field 'Height')" = "$screen_h" ] || fail "window height $(field 'Height'), not $screen_h"

# Unframed: the Motif hints ask for decorations (flag 2) and list none.
hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
read -r flags _ decorations _ < <(sed 's/.*= *//; s/,/ /g' <<<"$hints")
(( (flags & 2) && decorations == 0 )) || fail "window is not borderless: $hints"

name=$(xprop -id "$window" _NET_WM_NAME)
[[ "$name" == *'"欢迎使用抽奖平台!"'* ]] || fail "window caption is $name"

# The program's icon, at the size a task bar shows, in the screen's pixels.
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ' || true)
side=$((48 * scale))
[[ "$icons" == *"Icon ($side x $side)"* ]] || fail "window has no ${side}x${side} icon: ${icons:-none}"

kill -0 "$pid" 2>/dev/null || fail "the program ended while being looked at"
kill "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT
echo "smoke: window ${screen_w}x${screen_h}+0+0 at scale $scale, borderless, caption as designed, icon ${icons% }"
