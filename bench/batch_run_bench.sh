#!/usr/bin/env bash
# A "file" job over many small pictures, at several batch sizes: prints the program's time per
# item at each size (it should stay flat as the batch grows) beside ffmpeg turning the same
# pictures into JPEG files, and the ratio of the two.
#   bench/batch_run_bench.sh [build folder] [counts...]     (default counts: 200 500 1000)
# (A batch file holds about 1,090 items with what a run stores for each.)
set -euo pipefail
build=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../build}" && pwd)
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(200 500 1000)
setting=${ZENTREL_BENCH_SETTING:-JPEG (smaller)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME=$dir/home QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

now() { date +%s.%N; }

printf '%6s %14s %14s %8s\n' items "zentrel ms/item" "ffmpeg ms/item" ratio
for n in "${counts[@]}"; do
    seq=$dir/seq$n
    mkdir -p "$seq" "$dir/out$n" "$dir/ff$n"
    ffmpeg -v error -f lavfi -i "testsrc=s=32x24:r=25" -frames:v "$n" -start_number 0 "$seq/p%05d.png"

    start=$(now)
    "$build/bin/zentrel" file "$seq/*.png" "$setting" -d "$dir/out$n" >"$dir/log$n" 2>&1 ||
        { echo "zentrel failed at $n items:"; tail -5 "$dir/log$n"; exit 1; }
    mid=$(now)
    ffmpeg -v error -i "$seq/p%05d.png" -start_number 0 "$dir/ff$n/p%05d.jpg"
    end=$(now)

    # The same work: one JPEG per picture, of the picture's size.
    made=$(find "$dir/out$n" -name '*.jpg' | wc -l)
    [ "$made" -eq "$n" ] || { echo "zentrel made $made of $n pictures"; exit 1; }
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 \
        "$(find "$dir/out$n" -name '*.jpg' | sort | tail -1)")
    [ "$size" = "32,24" ] || { echo "unexpected picture size $size"; exit 1; }

    awk -v n="$n" -v a="$start" -v b="$mid" -v c="$end" \
        'BEGIN { z = (b - a) * 1000 / n; f = (c - b) * 1000 / n; printf "%6d %14.2f %14.2f %8.1f\n", n, z, f, z / f }'
done
