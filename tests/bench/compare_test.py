#!/usr/bin/python3
"""bench/compare prints a ratio only for outputs ffprobe finds alike.

Each case runs the real program and ffmpeg on a one-second movie: with ffmpeg told another
frame rate than the setting's, it names the frame count that differs, prints
no ratio and exits 1; with ffmpeg blurring the pictures, it names the two PSNRs against the
source, more than 1 dB apart, and prints no ratio; with the same work on both sides it times one round and prints the ratios,
and with --one-processor also the program's run held to one processor.

  compare_test.py ZENTREL
"""

import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
COMPARE = os.path.join(ROOT, "bench", "compare")

# (what, setting, ffmpeg arguments, exit status, texts that must be in the output, texts that must
# not[, options of the script])
CASES = [
    ("ffmpeg at 15 frames a second against the setting's 29.97", "QuickTime CD-ROM & Misc./QT archival",
     ["-vf", "fps=15", "-c:v", "mjpeg", "-c:a", "pcm_s16be", "{out}.mov"], 1,
     ["not alike, no ratio", ".mov video frames: ours 30, ffmpeg 15"], ["ratio /"]),
    ("ffmpeg blurring the pictures the setting keeps sharp", "QuickTime CD-ROM & Misc./QT archival",
     ["-vf", "boxblur=8", "-c:v", "mjpeg", "-c:a", "pcm_s16be", "{out}.mov"], 1,
     ["not alike, no ratio", ".mov video luma PSNR against the source: ours", "unlike work", "PSNR   .mov: ours Y"],
     ["ratio /"]),
    ("a suffix the program does not write", "MP3/MP3 standard 128k",
     ["-vn", "-c:a", "libmp3lame", "-b:a", "128k", "{out}.mka"], 1,
     ["not alike, no ratio", "files: ours ['.mp3'], ffmpeg ['.mka']"], ["ratio /"]),
    ("the same MP3 on both sides", "MP3/MP3 standard 128k",
     ["-vn", "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-ac", "2", "{out}.mp3"], 0,
     ["alike; 1 rounds", "ratio / ffmpeg default", "ratio / ffmpeg one thread", "goal ("],
     ["not alike", "1 proc."]),
    ("the same MP3, and the program on one processor", "MP3/MP3 standard 128k",
     ["-vn", "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-ac", "2", "{out}.mp3"], 0,
     ["alike; 1 rounds", "zentrel 1 proc.", "one processor / ffmpeg one thread  cpu",
      "ffmpeg default / ffmpeg one thread  cpu", "goal ("], ["not alike"], ["--one-processor"]),
]


def main():
    zentrel = os.path.realpath(sys.argv[1])
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "source.mov")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=1",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1",
                        "-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le", "-ac", "2", source], check=True)
        for what, setting, args, status, present, absent, *options in CASES:
            options = options[0] if options else []
            r = subprocess.run([COMPARE, "--runs", "1", *options, "--zentrel", zentrel, source, setting, "--", *args],
                               capture_output=True, text=True)
            out = r.stdout + r.stderr
            faults = [f"exit {r.returncode}, expected {status}"] if r.returncode != status else []
            faults += [f"lacks: {t}" for t in present if t not in out]
            faults += [f"holds: {t}" for t in absent if t in out]
            if faults:
                failed += 1
                print(f"FAIL {what}:\n  " + "\n  ".join(faults) + "\n" + out)
            else:
                print(f"ok   {what}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
