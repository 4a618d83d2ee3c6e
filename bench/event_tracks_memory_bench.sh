#!/usr/bin/env bash
# Peak memory of a real job with wired events: a 2-second movie and an event stream of N
# hotspots (each with an open-URL child), run through `zentrel file` at several N. Prints the
# peak resident memory and user CPU at each N, what each hotspot adds above a job with none,
# and the ratio of that per-hotspot memory at the largest N to the smallest (linear: near 1).
# Usage: event_tracks_memory_bench.sh [build folder] [counts...] (default 1000 2000 4000 8000 10000).
set -euo pipefail
build=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
build=$(cd "$build" && pwd)
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 2000 4000 8000 10000)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=5 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 \
  -c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1 "$dir/in.mov"

# The event stream: hotspot i starts at 2 * i / n seconds, lasts half a second, and opens a URL.
make_events() {
  awk -v n="$1" 'function t(s,  ms) { ms = int(s * 1000 + 0.5); return sprintf("0:%d:%d.%03d", int(ms / 60000), int(ms / 1000) % 60, ms % 1000) }
    BEGIN {
      printf "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
      for (i = 0; i < n; i++) {
        start = 2 * i / n; stop = start + 0.5; if (stop > 2) stop = 2
        x = i % 40; y = int(i / 40) % 30
        printf "\t<hotspot layer=\"-1\" stop=\"%s\" time=\"%s\" rectangle=\"%d, %d, %d, %d\">\r\n", t(stop), t(start), x, y, x + 20, y + 15
        printf "\t\t<open_url href=\"http://example.com/%d\" time=\"%s\"/>\r\n\t</hotspot>\r\n", i, t(start)
      }
      printf "</EventStream>\r\n"
    }'
}

# Runs one job; prints "peak_kb user_seconds".
run_job() {
  local n=$1 run="$dir/run-$1"
  mkdir -p "$run/home" "$run/tmp" "$run/out"
  cp "$dir/in.mov" "$run/in.mov"
  [ "$n" -gt 0 ] && make_events "$n" > "$run/in.kxes"
  (cd "$run" && env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen \
     ZENTREL_HOME=home TMPDIR="$run/tmp" /usr/bin/time -f "%M %U" -o "$run/time.txt" \
     "$build/bin/zentrel" file in.mov Untitled -d out > "$run/log.txt" 2>&1) || { echo "job with $n hotspots failed" >&2; tail -3 "$run/log.txt" >&2; exit 1; }
  if [ "$n" -gt 0 ] && ! ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 "$run/out/in.mov" | grep -q sprt; then
    echo "job with $n hotspots wrote no sprite track" >&2; exit 1
  fi
  cat "$run/time.txt"
  rm -rf "$run"
}

read -r base_kb base_user < <(run_job 0)
printf 'event tracks: no hotspots: peak %.1f MB, %.1f s user\n' "$(echo "$base_kb / 1024" | bc -l)" "$base_user"
first_per=""
last_per=""
for n in "${counts[@]}"; do
  read -r kb user < <(run_job "$n")
  per=$(echo "($kb - $base_kb) / $n" | bc -l)
  printf 'event tracks: %d hotspots: peak %.1f MB, %.1f s user, %.2f KB and %.2f ms user per hotspot above none\n' \
    "$n" "$(echo "$kb / 1024" | bc -l)" "$user" "$per" "$(echo "($user - $base_user) * 1000 / $n" | bc -l)"
  [ -n "$first_per" ] || first_per=$per
  last_per=$per
done
printf 'event tracks: peak memory per hotspot, ratio of %d to %d hotspots: %.2f\n' "${counts[-1]}" "${counts[0]}" \
  "$(echo "$last_per / $first_per" | bc -l)"
