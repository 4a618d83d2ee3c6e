#!/usr/bin/env bash
# One encoding job of a 320 x 240, 15 fps movie with a stock QuickTime setting, timed from Start
# until the program is idle, in one run:
#   - the program on an Xvfb display with the output window shown, every frame drawn (the
#     reduced-refresh preference off);
#   - the same with reduced refresh (the preference's default);
#   - the same program with the window closed: started offscreen (-noquit), where nobody sees
#     it, so it runs the same main loop and automation server but opens no output window;
#   - the same job as a command-line "file" job, for reference.
# Every run starts from an empty batch list, so each is a one-item job started by hand: such a job
# waits for the mouse to be still two seconds before it starts (a list of several items, or the
# command line, starts at once), and a list left by the run before would skip that wait in one
# run and not the other.
# Each shown run prints the drawing phase's share of the job's time (the program's own time
# statistics, through its trace). Prints the ratios shown / closed (targets: 1.10 or less with
# every frame drawn, 1.04 or less with reduced refresh).
#   bench/bench_output_window_job.sh [build folder] [seconds of movie]   (default 60)
set -euo pipefail
build=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../build}" && pwd)
seconds=${2:-60}
setting=${ZENTREL_BENCH_SETTING:-QT 2X CD-ROM, Cinepak}
dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
export HOME=$dir/home TMPDIR=$dir/tmp
mkdir -p "$HOME" "$TMPDIR"
unset QT_QPA_PLATFORM
ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=15" -f lavfi -i "sine=frequency=440:sample_rate=22050" \
    -t "$seconds" -c:v mjpeg -q:v 3 -c:a pcm_s16le "$dir/a.mov"
# A one-second movie for the run that makes the program's folder before the timed ones.
ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=15" -t 1 -c:v mjpeg "$dir/w.mov"
now() { date +%s.%N; }

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
sleep 1
export DISPLAY=$display

# One job through the automation server: $1 the run's name, $2 the platform ("" for the display),
# $3 extra options, $4 the movie (a.mov unless given). Writes <name>.time (seconds) and
# <name>.trace.
gui_job() {
  local name=$1 platform=$2 options=$3 movie=${4:-a.mov}
  mkdir -p "$dir/$name.out"
  ZENTREL_WIN_TRACE=$dir/$name.trace QT_QPA_PLATFORM=$platform dbus-run-session -- bash -c '
    set -e
    [ -n "$QT_QPA_PLATFORM" ] || unset QT_QPA_PLATFORM
    "$0/bin/zentrel" $3 >"$1/$4.log" 2>&1 & pid=$!
    gdbus wait --session --timeout 60 ZentrelLib.Zentrel
    call() { gdbus call --session --timeout 60 --dest ZentrelLib.Zentrel --object-path /ZentrelLib/Zentrel \
      --method ZentrelLib.IZentrel.$1 "${@:2}" >/dev/null 2>&1; }
    idle() { [ "$(gdbus call --session --dest ZentrelLib.Zentrel --object-path /ZentrelLib/Zentrel \
      --method ZentrelLib.IZentrel.IsIdle 2>/dev/null)" = "(1,)" ]; }
    call ClearBatch; call AddFile "'"'"'$1/$5'"'"'"; call SelectAll; call ApplySettings "'"'"'$2'"'"'"
    call SetDefaultDestination "'"'"'$1/$4.out'"'"'"
    sleep 1
    start=$(date +%s.%N); call Start "'"''"'" 0; sleep 0.2
    until [ -n "$(ls -A "$1/$4.out")" ] && idle; do sleep 0.25; done
    echo "$start $(date +%s.%N)" > "$1/$4.time"
    call Quit || true; wait $pid || true' "$build" "$dir" "$setting" "$options" "$name" "$movie"
  awk '{ print $2 - $1 }' "$dir/$name.time"
}

# The drawing phase's share of a shown run, from its trace.
drawing_share() {
  awk '/^output window drawing took/ { d = $5; t = $7 } END { if (t > 0) printf "%.1f %% (%d of %d ticks)", 100 * d / t, d, t; else print "not traced" }' "$dir/$1.trace"
}

prefs="Zentrel 5 VO Prefs"
# One folder for the program's runs, made by a short job first (a first start's work is not
# timed); the preference is on by default.
export ZENTREL_HOME=$dir/zhome
mkdir -p "$ZENTREL_HOME"
gui_job warmup offscreen -noquit w.mov >/dev/null
[ -f "$ZENTREL_HOME/$prefs" ] || { echo "no preferences were saved" >&2; exit 1; }
# The reduced-refresh preference is byte 574 of the saved preferences.
refresh() { printf "\\x0$1" | dd of="$ZENTREL_HOME/$prefs" bs=1 seek=574 conv=notrunc status=none; }
refresh 0
full=$(gui_job full "" "")
refresh 1
reduced=$(gui_job reduced "" "")
closed=$(gui_job closed offscreen -noquit)

export ZENTREL_HOME=$dir/zhome_cli
mkdir -p "$ZENTREL_HOME" "$dir/out_cli"
start=$(now)
"$build/bin/zentrel" file "$dir/a.mov" "$setting" -d "$dir/out_cli" >"$dir/cli.log" 2>&1
cli=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

printf 'job of %s s, 320x240, 15 fps, "%s"\n' "$seconds" "$setting"
printf 'window shown, every frame drawn:  %8.2f s, drawing phase %s\n' "$full" "$(drawing_share full)"
printf 'window shown, reduced refresh:    %8.2f s, drawing phase %s\n' "$reduced" "$(drawing_share reduced)"
printf 'window closed (offscreen program): %7.2f s\n' "$closed"
printf 'command-line file job:            %8.2f s\n' "$cli"
awk -v f="$full" -v r="$reduced" -v c="$closed" -v l="$cli" 'BEGIN {
  printf "ratio shown / closed, every frame: %.3f (target 1.10 or less)\n", f / c
  printf "ratio shown / closed, reduced:     %.3f (target 1.04 or less)\n", r / c
  printf "ratio shown / command line:        %.3f every frame, %.3f reduced\n", f / l, r / l }'
