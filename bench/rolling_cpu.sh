#!/usr/bin/env bash
# What a rolling draw costs the machine, on a virtual screen with a window
# manager as an operator's desktop has it: runs raffle_bench_rolling there.
#   rolling_cpu.sh PATH_TO_RAFFLE_BENCH_ROLLING [WIDTHxHEIGHT [SCALE]]
# The figure's key is rolling_cpu_pct, with "_4k" added on a 3840x2160 screen.
# With RAFFLE_SHOT=FILE.png set, a picture of the screen is saved in the
# middle of the draw.
set -euo pipefail

bench=${1:?usage: rolling_cpu.sh PATH_TO_RAFFLE_BENCH_ROLLING [WIDTHxHEIGHT [SCALE]]}
size=${2:-1280x1024}
scale=${3:-1}

if [ "${4:-}" != "--inside" ]; then
    for tool in xvfb-run xauth xprop openbox; do
        command -v "$tool" >/dev/null || { echo "rolling_cpu: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
    done
    # The real X platform, whatever the calling shell has chosen.
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR
    exec xvfb-run -a -s "-screen 0 ${size}x24" bash "$0" "$bench" "$size" "$scale" --inside
fi

export LC_ALL=C.UTF-8 LANGUAGE=
[ "$scale" = 1 ] || export QT_SCALE_FACTOR="$scale"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "rolling_cpu: openbox did not come up" >&2; exit 1; }

tag=""
[ "$size" = 3840x2160 ] && tag="_4k"
echo "rolling draw on ${size}, scale ${scale}:"
if [ -n "${RAFFLE_SHOT:-}" ]; then
    (sleep 8 && import -window root "$RAFFLE_SHOT") &
    pids+=($!)
fi
"$bench" "$tag"
