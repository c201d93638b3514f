#!/usr/bin/env bash
# Runs every fuzz target, as many at once as there are processors: first the
# inputs of fuzz/regressions/TARGET once each, then fuzzing for SECONDS from a
# scratch copy of fuzz/corpus/TARGET, so the committed seeds never grow.
# Fails when any target finds something; the input that did it is kept in
# BUILD_DIR/findings/TARGET/.
#
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
fuzz=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(bookmarks cli_arguments snapshot_name view_state image_scan)
fi

# The longest input each target is given.
max_len() {
    case $1 in
        cli_arguments) echo 512 ;;
        snapshot_name) echo 256 ;;
        view_state) echo 128 ;;
        image_scan) echo 2048 ;;
        *) echo 4096 ;;
    esac
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cartscope-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One target: its regressions, then fuzzing; says how it went, and leaves
# "ok" or "failed" in $scratch/TARGET.result.
run_target() {
    local target=$1
    local binary=$build/fuzz-$target
    local findings=$build/findings/$target
    local log=$build/logs/$target.log
    mkdir -p "$findings" "$(dirname "$log")" "$scratch/$target"
    local ok=1

    local regressions=("$fuzz/regressions/$target"/*)
    if [ -e "${regressions[0]}" ]; then
        if ! "$binary" -runs=1 "${regressions[@]}" > "$log.regressions" 2>&1; then
            echo "fuzz-$target: a regression input fails again" >&2
            tail -n 40 "$log.regressions" >&2
            ok=0
        fi
    fi

    cp "$fuzz/corpus/$target"/* "$scratch/$target"/ 2> /dev/null
    local dictionary=()
    if [ -f "$fuzz/$target.dict" ]; then
        dictionary=(-dict="$fuzz/$target.dict")
    fi
    if [ $ok -eq 1 ]; then
        if "$binary" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
                "${dictionary[@]}" -artifact_prefix="$findings/" -print_final_stats=1 \
                "$scratch/$target" > "$log" 2>&1; then
            local runs
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
            echo "fuzz-$target: ${runs:-?} inputs in ${seconds} s, nothing found"
        else
            echo "fuzz-$target: FOUND A PROBLEM; the input is in $findings/, the log in $log" >&2
            grep -E -m 5 'ERROR|property failed|runtime error|Test unit written' "$log" >&2
            ok=0
        fi
    fi
    if [ $ok -eq 1 ]; then echo ok; else echo failed; fi > "$scratch/$target.result"
}

# As many targets at once as there are processors (FUZZ_JOBS to choose).
jobs=${FUZZ_JOBS:-$(nproc)}
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n
    done
    run_target "$target" &
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
    if [ "$(cat "$scratch/$target.result" 2> /dev/null)" = ok ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
