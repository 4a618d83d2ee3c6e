#!/usr/bin/env bash
# One encoding job of a 320 x 240, 15 fps movie with a stock QuickTime setting, twice: with the
# output window shown (the program on an Xvfb display, the job started through the automation
# server and timed from Start until the program is idle) and with no window (the same job as a
# command-line "file" job, timed whole). Prints both times and the ratio (the target is 1.10 or
# less). The shown side's time also holds what the program's main loop and its other windows do
# during a job.
#   bench/bench_output_window_job.sh [build folder] [seconds of movie]   (default 60)
set -euo pipefail
build=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../build}" && pwd)
seconds=${2:-60}
setting=${ZENTREL_BENCH_SETTING:-QT 2X CD-ROM, Cinepak}
dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
export HOME=$dir/home ZENTREL_HOME=$dir/zhome TMPDIR=$dir/tmp
mkdir -p "$HOME" "$ZENTREL_HOME" "$TMPDIR" "$dir/out_cli" "$dir/out_gui"
unset QT_QPA_PLATFORM
ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=15" -f lavfi -i "sine=frequency=440:sample_rate=22050" \
    -t "$seconds" -c:v mjpeg -q:v 3 -c:a pcm_s16le "$dir/a.mov"
now() { date +%s.%N; }

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
sleep 1
export DISPLAY=$display

# No window: the command-line job.
start=$(now)
"$build/bin/zentrel" file "$dir/a.mov" "$setting" -d "$dir/out_cli" >"$dir/cli.log" 2>&1
cli=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

# The window shown: the program on the display, driven through its automation server.
dbus-run-session -- bash -c '
  set -e
  "$0/bin/zentrel" >"$1/gui.log" 2>&1 & pid=$!
  gdbus wait --session --timeout 60 ZentrelLib.Zentrel
  call() { gdbus call --session --timeout 60 --dest ZentrelLib.Zentrel --object-path /ZentrelLib/Zentrel \
    --method ZentrelLib.IZentrel.$1 "${@:2}" >/dev/null 2>&1; }
  idle() { [ "$(gdbus call --session --dest ZentrelLib.Zentrel --object-path /ZentrelLib/Zentrel \
    --method ZentrelLib.IZentrel.IsIdle 2>/dev/null)" = "(1,)" ]; }
  call AddFile "'"'"'$1/a.mov'"'"'"; call SelectAll; call ApplySettings "'"'"'$2'"'"'"
  call SetDefaultDestination "'"'"'$1/out_gui'"'"'"
  start=$(date +%s.%N); call Start "'"''"'" 0; sleep 0.2
  until idle && [ -n "$(ls -A "$1/out_gui")" ]; do sleep 0.05; done
  echo "$start $(date +%s.%N)" > "$1/gui.time"
  call Quit || true; wait $pid || true' "$build" "$dir" "$setting"
gui=$(awk '{ print $2 - $1 }' "$dir/gui.time")

printf 'job of %s s, 320x240, 15 fps, "%s"\n' "$seconds" "$setting"
printf 'window shown (Xvfb):  %8.2f s\n' "$gui"
printf 'no window (file job): %8.2f s\n' "$cli"
awk -v a="$gui" -v b="$cli" 'BEGIN { printf "ratio shown / none: %.3f (target 1.10 or less)\n", a / b }'
