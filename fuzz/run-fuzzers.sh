#!/usr/bin/env bash
# Runs every fuzz target for a bounded time from its committed seed corpus:
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS
# Each target works on a copy of its corpus in a temporary folder, so what
# it learns never grows the committed seeds. Targets run side by side, one
# per processor. Exits non-zero if any target finds anything; its log and
# the input that failed are kept and named.
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
targets=(fuzz_intconv fuzz_linelist fuzz_import fuzz_results fuzz_xlsx)

# The symbolizer the sanitizer build was configured with, so a finding's
# stack has its function names.
symbolizer=$(sed -n 's/^RAFFLE_SYMBOLIZER:FILEPATH=//p' "$build/CMakeCache.txt")
[ -n "$symbolizer" ] && symbolizer=" external_symbolizer_path=$symbolizer"

work=$(mktemp -d "${TMPDIR:-/tmp}/raffle-fuzz.XXXXXX")

run() { # target
    local t=$1 dir=$work/$1
    mkdir -p "$dir/artifacts"
    cp -R "$here/corpus/$t" "$dir/corpus"
    # A leak or a slow input is a finding as much as a crash. Capture the
    # status rather than let `set -e` end the subshell.
    local rc=0
    ASAN_OPTIONS="detect_leaks=1$symbolizer" UBSAN_OPTIONS="print_stacktrace=1$symbolizer" \
        "$build/fuzz/$t" "$dir/corpus" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=10 -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$dir/artifacts/" \
        >"$dir/log" 2>&1 || rc=$?
    echo "$rc" >"$dir/rc"
}

for t in "${targets[@]}"; do
    [ -x "$build/fuzz/$t" ] || { echo "$t: not built in $build" >&2; exit 2; }
done

jobs=$(nproc)
for t in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    run "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
    dir=$work/$t
    rc=$(cat "$dir/rc" 2>/dev/null || echo "none")
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    if [ "$rc" = 0 ] && [ -n "$units" ] && [ -z "$(ls -A "$dir/artifacts")" ]; then
        echo "$t: $units executions, no finding"
    else
        failed=1
        echo "$t: FINDING (exit $rc), log $dir/log"
        for a in "$dir"/artifacts/*; do
            [ -e "$a" ] && echo "    input: $a (run: $build/fuzz/$t $a)"
        done
        tail -n 40 "$dir/log" | sed 's/^/    /'
    fi
done

if ((failed)); then
    echo "fuzz: findings kept in $work" >&2
    exit 1
fi
rm -rf "$work"
