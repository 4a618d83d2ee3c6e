#!/usr/bin/python3
"""Every stock setting through the real program, on one made-up movie with stereo sound.

The movie lasts 2 seconds (60 pictures at 29.97 fps): every setting's outcome is the same as
from 5 seconds, for 70 % of the processor time.

Each setting runs as a user runs it (`zentrel file SOURCE SETTING -d FOLDER`, with streaming
server addresses given, in a data folder of its own) and comes out one of two ways:
- it encodes: every file it makes is read by ffprobe, mediainfo and gst-discoverer; its streams
  (codec, size, rate, channels) are the ones the expected table lists; the video lasts as long
  as the source within one of its frames; its pictures are within 3 dB of ffmpeg's own encoder
  of the same codec at the same size, rate and data rate; its sound is at the source's level;
- it cannot encode here: it exits 1 and says what is missing (the expected table holds the
  message).

  stock_settings.py ZENTREL EXPECTED [--seconds S] [--size WxH] [--jobs N]   check
  stock_settings.py ZENTREL EXPECTED --write                                 rewrite EXPECTED
  stock_settings.py ZENTREL EXPECTED --markdown                              the README's table
  (--only TEXT runs the settings whose names hold TEXT; another source than the default is
  checked for faults but not against the table)
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

# The streaming settings need their server's address. (The command line holds ten words, so
# the Windows Media server, which no stock setting needs, is left out.)
SERVERS = ["-qtserver", "rtsp://127.0.0.1/media/", "-realserver", "rtsp://127.0.0.1/real/"]
# Lines every headless run prints that say nothing about the setting.
NOISE = re.compile(r"XDG_RUNTIME_DIR|session bus|was not encoded$")
SOUND_TOLERANCE_DB = 3.0
PICTURE_TOLERANCE_DB = 3.0
# ffprobe's codec names whose ffmpeg encoder takes a data rate (-b:v); the others are run at
# their default quality, or are lossless and checked against the source alone.
RATE_CONTROLLED = {"mpeg1video", "mpeg2video", "msmpeg4v2", "msmpeg4", "msmpeg4v3", "wmv1", "wmv2",
                   "rv10", "rv20", "mpeg4", "h263", "flv1"}
# Files a reader cannot read whatever made them (ffmpeg's own files of the kind fail alike):
# GStreamer's AIFF reader takes PCM only and its BMP decoding makes no frame; neither GStreamer
# nor mediainfo knows PICT.
READER_GAPS = {("gst-discoverer", ".aif", "adpcm_ima_qt"), ("gst-discoverer", ".bmp", "bmp"),
               ("gst-discoverer", ".pct", "qdraw"), ("mediainfo", ".pct", "qdraw")}
LOSSLESS = {"rawvideo", "png", "bmp", "qtrle", "targa", "tiff", "gif"}
ENCODER_OF = {"msmpeg4v3": "msmpeg4", "mjpegb": None, "cinepak": "cinepak", "svq1": "svq1",
              "mjpeg": "mjpeg", "dvvideo": "dvvideo"}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def probe(path):
    r = run(["ffprobe", "-v", "error", "-show_entries",
             "stream=codec_type,codec_name,width,height,avg_frame_rate,sample_rate,channels,duration,nb_frames:format=duration",
             "-of", "json", path])
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)


def rate_text(rate):
    num, _, den = rate.partition("/")
    if not den or int(den) == 0:
        return rate
    return f"{int(num) / int(den):.3g}"


def stream_text(s):
    if s["codec_type"] == "video":
        return f"{s['codec_name']} {s['width']}x{s['height']} {rate_text(s.get('avg_frame_rate', '0/0'))} fps"
    if s["codec_type"] == "audio":
        return f"{s['codec_name']} {s.get('sample_rate')} Hz {s.get('channels')} ch"
    return f"{s['codec_type']} {s.get('codec_name', '')}".strip()


def make_source(folder, seconds, size):
    source = os.path.join(folder, "source.mov")
    subprocess.run(["ffmpeg", "-v", "error", "-y",
                    "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=30000/1001:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={seconds}",
                    "-c:v", "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le", "-ac", "2", source], check=True)
    return source


def mean_volume(path, stream="a:0"):
    r = run(["ffmpeg", "-v", "info", "-nostats", "-i", path, "-map", f"0:{stream}", "-af", "volumedetect",
             "-f", "null", "-"])
    m = re.search(r"mean_volume: (-?[\d.]+) dB", r.stderr)
    return float(m.group(1)) if m else None


class Sweep:
    def __init__(self, zentrel, work, source, seconds):
        self.zentrel = zentrel
        self.work = work
        self.source = source
        self.seconds = seconds
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        self.source_volume = mean_volume(source)
        # ffmpeg's encodes to compare with, by command: settings that ask for the same encode
        # (five make Cinepak at one size and rate) share one run.
        self.references = {}
        self.references_lock = threading.Lock()

    def env(self, home):
        env = dict(os.environ, ZENTREL_HOME=home, HOME=home, QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def settings(self):
        r = run([self.zentrel, "summary"], env=self.env(self.home), timeout=600)
        return re.findall(r"^\[(.*)\]$", r.stdout, re.M)

    def encode(self, index, setting):
        home = os.path.join(self.work, f"home{index}")
        shutil.copytree(self.home, home)
        out = os.path.join(self.work, f"out{index}")
        os.makedirs(out)
        r = run([self.zentrel, "file", self.source, setting, "-d", out] + SERVERS, env=self.env(home),
                timeout=1800)
        files = sorted(os.path.join(d, f) for d, _, fs in os.walk(out) for f in fs if not f.startswith("QVR"))
        return r.returncode, r.stderr, files

    def outcome(self, index, setting):
        """(summary line for the table, list of faults found)."""
        code, err, files = self.encode(index, setting)
        if not files:
            said = [line.removeprefix("zentrel: ").replace(self.work + "/", "")
                    for line in err.splitlines() if line and not NOISE.search(line)]
            return f"exit {code}: {' '.join(said) or 'nothing said'}", ([] if code != 0 else ["exit 0, no file"])
        faults = [] if code == 0 else [f"exit {code} with files made: {err.strip()}"]
        parts = []
        for path in files:
            name = os.path.basename(path)
            suffix = os.path.splitext(name)[1] or name
            info = probe(path)
            streams = [s for s in (info or {}).get("streams", []) if s["codec_type"] in ("video", "audio")]
            if not streams:
                parts.append(f"{suffix}: not media")
                continue
            parts.append(f"{suffix}: " + ", ".join(stream_text(s) for s in streams))
            faults += self.check_file(path, info, streams)
        return "; ".join(parts), faults

    def check_file(self, path, info, streams):
        name = os.path.basename(path)
        suffix = os.path.splitext(name)[1]
        gaps = {tool for tool, kind, codec in READER_GAPS if kind == suffix and codec == streams[0]["codec_name"]}
        faults = []
        if "mediainfo" not in gaps and run(["mediainfo", "--Output=General;%Format%", path]).stdout.strip() == "":
            faults.append(f"{name}: mediainfo finds no format")
        if "gst-discoverer" not in gaps:
            g = run(["gst-discoverer-1.0", path], timeout=300)
            if g.returncode != 0 or "error" in g.stdout.lower():
                faults.append(f"{name}: gst-discoverer: {g.stdout.strip().splitlines()[-1:]}")
        for s in streams:
            if s["codec_type"] == "video":
                faults += self.check_video(path, name, s, info)
            else:
                faults += self.check_sound(path, name, s)
        return faults

    def check_video(self, path, name, s, info):
        faults = []
        num, _, den = s.get("avg_frame_rate", "0/1").partition("/")
        fps = int(num) / int(den) if den and int(den) else 0
        duration = float(s.get("duration") or info["format"].get("duration") or 0)
        frames = int(s.get("nb_frames") or 0)
        if frames > 1 and fps > 0 and abs(duration - self.seconds) > 1.0 / fps + 1e-3:
            faults.append(f"{name}: video lasts {duration:.3f} s for a {self.seconds} s source")
        if frames <= 1:
            return faults  # a still: its size is checked by the stream text
        w, h = s["width"], s["height"]
        # The source brought to the output's size and rate by ffmpeg, then our pictures
        # measured against it; ffmpeg's encoder of the same codec is measured the same way.
        ours = self.psnr_against_source(path, w, h, s["avg_frame_rate"])
        codec = s["codec_name"]
        if codec in LOSSLESS:
            if ours is None or ours < 30:
                faults.append(f"{name}: {codec} pictures at {ours} dB against the source")
            return faults
        encoder = ENCODER_OF.get(codec, codec)
        if encoder is None:
            return faults
        bits = os.path.getsize(path) * 8 / max(duration, 1e-3)
        args = ["ffmpeg", "-v", "error", "-y", "-i", self.source, "-an",
                "-vf", f"fps={s['avg_frame_rate']},scale={w}:{h}:flags=bicubic", "-c:v", encoder]
        if codec in RATE_CONTROLLED:
            args += ["-b:v", str(int(bits))]
        if codec == "dvvideo":
            args += ["-pix_fmt", "yuv411p" if h == 480 else "yuv420p"]
        theirs = self.reference_psnr(args, w, h, s["avg_frame_rate"])
        if theirs is False:
            return faults  # ffmpeg has no encoder for it here: nothing to compare with
        if ours is None or theirs is None or ours < theirs - PICTURE_TOLERANCE_DB:
            faults.append(f"{name}: {codec} pictures at {ours} dB, ffmpeg's at {theirs} dB")
        return faults

    def reference_psnr(self, args, w, h, rate):
        """The PSNR of ffmpeg's encode that ARGS (less its output) describe, or False when ffmpeg
        cannot make it; each different encode runs once."""
        with self.references_lock:
            future = self.references.get(tuple(args))
            first = future is None
            if first:
                future = self.references[tuple(args)] = concurrent.futures.Future()
                reference = os.path.join(self.work, f"reference{len(self.references)}.mkv")
        if first:
            try:
                r = run(args + ["-f", "matroska", reference])
                theirs = False if r.returncode != 0 else self.psnr_against_source(reference, w, h, rate)
                if os.path.exists(reference):
                    os.remove(reference)
                future.set_result(theirs)
            except BaseException as error:
                future.set_exception(error)
                raise
        return future.result()

    def psnr_against_source(self, path, w, h, rate):
        r = run(["ffmpeg", "-v", "info", "-nostats", "-i", path, "-i", self.source, "-lavfi",
                 f"[1:v]fps={rate},scale={w}:{h}:flags=bicubic,format=yuv420p,setpts=PTS-STARTPTS[ref];"
                 f"[0:v]scale={w}:{h},format=yuv420p,setpts=PTS-STARTPTS[out];[out][ref]psnr=shortest=1",
                 "-f", "null", "-"])
        m = re.search(r"PSNR y:([\d.]+|inf)", r.stderr)
        if not m:
            return None
        return 99.0 if m.group(1) == "inf" else float(m.group(1))

    def check_sound(self, path, name, s):
        level = mean_volume(path)
        if level is None or self.source_volume is None or abs(level - self.source_volume) > SOUND_TOLERANCE_DB:
            return [f"{name}: sound at {level} dB, the source at {self.source_volume} dB"]
        return []


def read_expected(path):
    expected = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    setting, _, outcome = line.rstrip("\n").partition("\t")
                    expected[setting] = outcome
    return expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zentrel")
    parser.add_argument("expected")
    parser.add_argument("--seconds", type=float, default=2)
    parser.add_argument("--size", default="640x480")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--write", action="store_true")
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--only", default="")
    a = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        source = make_source(work, a.seconds, a.size)
        sweep = Sweep(os.path.abspath(a.zentrel), work, source, a.seconds)
        settings = [s for s in sweep.settings() if a.only in s]
        if not settings:
            print("the program lists no stock settings")
            return 1
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            results = list(pool.map(lambda pair: sweep.outcome(*pair), enumerate(settings)))

    expected = read_expected(a.expected)
    if a.write:
        with open(a.expected, "w", encoding="utf-8") as f:
            f.write("# Setting <TAB> what it makes (file suffix: streams) or how it exits and why.\n"
                    "# Written by tests/stock/stock_settings.py --write; reviewed by hand.\n")
            for setting, (outcome, _) in zip(settings, results):
                f.write(f"{setting}\t{outcome}\n")
    if a.markdown:
        print("| Setting | Makes here |\n|---|---|")
        for setting, (outcome, _) in zip(settings, results):
            print(f"| {setting} | {outcome.replace('|', '/')} |")

    # The expected table is the default movie's: sizes and messages follow the source.
    compare = not a.write and not a.only and (a.seconds, a.size) == (2, "640x480")
    failed = 0
    for setting, (outcome, faults) in zip(settings, results):
        if compare and expected.get(setting) != outcome:
            faults = [f"expected: {expected.get(setting)}", f"made:     {outcome}"] + faults
        if faults:
            failed += 1
            print(f"FAIL {setting}")
            for fault in faults:
                print(f"     {fault}")
    if compare:
        for missing in sorted(set(expected) - set(settings)):
            failed += 1
            print(f"FAIL {missing}: expected but not listed by the program")
    print(f"{len(settings) - failed} of {len(settings)} stock settings as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
