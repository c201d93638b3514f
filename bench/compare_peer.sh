#!/usr/bin/env bash
# Whole process against whole process: cartscope-cli rendering a 4 MiB ROM as
# 8-bit grey at width 640, against ffmpeg reading the same bytes as raw grey
# video. Also checks that both pictures agree and measures the renderer's peak
# memory.
set -euo pipefail
cli=${1:?usage: compare_peer.sh path/to/cartscope-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 4194304 /dev/urandom > "$work/rom.bin"

hyperfine --warmup 3 --min-runs 20 --style basic --export-json "$work/times.json" \
    -n cartscope-cli "$cli render $work/rom.bin --format pal8 --width 640 --output $work/a.bmp" \
    -n ffmpeg "ffmpeg -loglevel error -y -f rawvideo -pix_fmt gray -s 640x240 -i $work/rom.bin -frames:v 1 $work/b.bmp"

# Both write rows bottom-up; compare the pixels, not the headers.
different=$(compare -metric AE "$work/a.bmp" "$work/b.bmp" null: 2>&1 || true)

peak_kib=$(/usr/bin/time -v "$cli" render "$work/rom.bin" --format pal8 --width 640 --output "$work/a.bmp" 2>&1 \
    | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')

read -r ours theirs < <(grep -o '"mean": [0-9.e-]*' "$work/times.json" | awk '{ printf "%s ", $2 } END { print "" }')
awk -v ours="$ours" -v theirs="$theirs" -v diff="$different" -v peak="$peak_kib" 'BEGIN {
    speedup = theirs / ours
    printf "\n%-44s %12s %12s %8s %8s  %s\n", "comparison", "ours", "theirs", "ratio", "target", "met"
    printf "%-44s %10.2fms %10.2fms %8.2f %8s  %s\n", "render 4 MiB pal8 vs ffmpeg (speed-up)", ours * 1000, theirs * 1000,
           speedup, ">= 5", (speedup >= 5 ? "yes" : "NO")
    printf "%-44s %12s %12s %8s %8s  %s\n", "pixels that differ from ffmpeg", diff, "", "", "0", (diff == "0" ? "yes" : "NO")
    printf "%-44s %9.1fMiB %12s %8s %8s  %s\n", "peak memory of cartscope-cli render", peak / 1024, "", "", "<= 24", (peak / 1024 <= 24 ? "yes" : "NO")
}'
