#!/usr/bin/env bash
# Makes a short real movie with the ffmpeg command line and runs the video path bench on it:
# scaler and converter ratios against libswscale, then the whole per-frame path against
# `ffmpeg -vf crop=...,scale=320:240:flags=lanczos -f null -`.
set -euo pipefail
build=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 100 -c:v mjpeg -q:v 3 "$dir/movie.mov"
"$build/bin/bench_video_scale" "$dir/movie.mov"
