#!/usr/bin/env bash
# What a rolling draw costs the machine, on a virtual screen with a window
# manager as an operator's desktop has it: runs raffle_bench_rolling there.
#   rolling_cpu.sh PATH_TO_RAFFLE_BENCH_ROLLING [WIDTHxHEIGHT [SCALE [STAGE]]]
# The figure's key is rolling_cpu_pct, with "_4k" added on a 3840x2160 screen.
# With STAGE (a second screen's size, "1920x1080"), the audience's stage
# rolls on that screen beside the window, and "_stage" is added.
# With RAFFLE_SHOT=FILE.png set, a picture of the screen is saved in the
# middle of the draw.
set -euo pipefail

bench=${1:?usage: rolling_cpu.sh PATH_TO_RAFFLE_BENCH_ROLLING [WIDTHxHEIGHT [SCALE [STAGE]]]}
size=${2:-1280x1024}
scale=${3:-1}
stage=${4:-}

# The same desktop the tests bring up: Xvfb, openbox, the real X platform.
source "$(dirname "$0")/../tests/desktop-session.sh"
desktop_screen=$size
desktop_second_screen=$stage
unset QT_SCALE_FACTOR
desktop_session rolling_cpu "$@"

[ "$scale" = 1 ] || export QT_SCALE_FACTOR="$scale"

tag=""
[ "$size" = 3840x2160 ] && tag="_4k"
[ -n "$stage" ] && tag+="_stage"
echo "rolling draw on ${size}, scale ${scale}${stage:+, with the stage on a second screen of $stage}:"
if [ -n "${RAFFLE_SHOT:-}" ]; then
    background bash -c 'sleep 8 && import -window root "$1"' shot "$RAFFLE_SHOT"
fi
"$bench" "$tag"
