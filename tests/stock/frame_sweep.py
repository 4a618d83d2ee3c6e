#!/usr/bin/python3
"""Every stock setting on four sources, each output picture matched to the source picture it shows.

The sources are made by ffmpeg: a 640x480 movie at 29.97 fps, a 321x241 one at 29.97 fps, an
interlaced NTSC DV file (each with 48 kHz stereo sound) and a sound-only 48 kHz WAVE file. Every
picture carries its frame number as eight bars in the top sixth, so each output picture names the
source picture it shows. For each setting that makes files, each file is read by ffprobe,
mediainfo and gst-discoverer-1.0 and the table gives:
- the pictures: how many, the first and last source picture shown, the repeats and skips, and how
  many differ from the rule (output frame n shows the source picture begun by its time,
  floor(n / out_rate x source_rate)): 0 means every repeat and skip is the rate change's own;
- PSNR (luma, both sides in ffmpeg's 4:2:0 video range) of the pictures against ffmpeg's decode of the source pictures they show, brought
  to the output's size;
- the sound: its start against the pictures' start, and its samples against the source's samples
  at the output's rate;
- each reader's durations (video/sound, seconds), or what it could not read.

  frame_sweep.py ZENTREL [--seconds S] [--jobs N] [--only TEXT] [--sources a,b]
"""

import argparse
import concurrent.futures
import fractions
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SERVERS = ["-qtserver", "rtsp://127.0.0.1/media/", "-realserver", "rtsp://127.0.0.1/real/"]
NOISE = re.compile(r"XDG_RUNTIME_DIR|session bus|was not encoded")
BAND = "crop=iw:ih*2/15:0:ih/60,scale=8:1:flags=area,format=gray"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def coded_pattern(size, rate, seconds):
    return (f"testsrc2=size={size}:rate={rate}:duration={seconds},format=yuv420p,"
            r"geq=lum=if(lt(Y\,H/6)\,if(gt(mod(floor(N/pow(2\,floor(X*8/W)))\,2)\,0.5)\,235\,16)"
            r"\,lum(X\,Y)):cb=cb(X\,Y):cr=cr(X\,Y)")


def make_sources(folder, seconds):
    tone = f"sine=frequency=440:sample_rate=48000:duration={seconds}"
    made = {}

    def ffmpeg(name, inputs, codecs):
        path = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-v", "error", "-y"] + inputs + codecs + [path], check=True)
        made[name] = path

    ntsc = "30000/1001"
    ffmpeg("vga.mov", ["-f", "lavfi", "-i", coded_pattern("640x480", ntsc, seconds), "-f", "lavfi", "-i", tone],
           ["-c:v", "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le", "-ac", "2"])
    ffmpeg("odd.mov", ["-f", "lavfi", "-i", coded_pattern("321x241", ntsc, seconds), "-f", "lavfi", "-i", tone],
           ["-c:v", "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le", "-ac", "2"])
    ffmpeg("ntsc.dv", ["-f", "lavfi", "-i", coded_pattern("720x480", ntsc, seconds), "-f", "lavfi", "-i", tone],
           ["-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-flags", "+ilme+ildct", "-top", "0", "-c:a", "pcm_s16le",
            "-ac", "2", "-f", "dv"])
    ffmpeg("sound.wav", ["-f", "lavfi", "-i", tone], ["-c:a", "pcm_s16le", "-ac", "2"])
    return made


def probe(path):
    r = run(["ffprobe", "-v", "error", "-show_entries",
             "stream=index,codec_type,codec_name,width,height,avg_frame_rate,r_frame_rate,sample_rate,channels,"
             "start_time,duration:format=duration,start_time", "-of", "json", path])
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)


def frame_codes(path):
    r = run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-vf", BAND, "-f", "rawvideo", "-"])
    d = r.stdout
    return [sum(1 << b for b in range(8) if d[k + b] > 126) for k in range(0, len(d) - 7, 8)]


def sound_samples(path):
    r = run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-f", "s16le", "-"])
    return len(r.stdout) // 2 if r.returncode == 0 else None


def rate_of(text):
    num, _, den = (text or "0/0").partition("/")
    if not den or int(den) == 0 or int(num) == 0:
        return None
    return fractions.Fraction(int(num), int(den))


def as_float(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


class Source:
    def __init__(self, name, path):
        self.name = name
        self.path = path
        info = probe(path)
        streams = info["streams"]
        video = next((s for s in streams if s["codec_type"] == "video"), None)
        audio = next((s for s in streams if s["codec_type"] == "audio"), None)
        self.rate = rate_of(video["r_frame_rate"]) if video else None
        self.codes = frame_codes(path) if video else []
        self.sound_rate = int(audio["sample_rate"]) if audio else None
        self.samples = sound_samples(path) if audio else None
        self.gray = {}  # decoded luma of every picture, by output size

    def pictures(self, w, h):
        """The source's pictures as ffmpeg decodes them, brought to w x h in 4:2:0."""
        if (w, h) not in self.gray:
            r = run(["ffmpeg", "-v", "error", "-i", self.path, "-map", "0:v:0", "-vf",
                     f"scale={w}:{h}:flags=bicubic,format=yuv420p", "-f", "rawvideo", "-"])
            size = w * h + 2 * (((w + 1) // 2) * ((h + 1) // 2))
            self.gray[(w, h)] = [r.stdout[k:k + size] for k in range(0, len(r.stdout) - size + 1, size)]
        return self.gray[(w, h)]


def psnr_against(source, made, codes, w, h, work):
    pictures = source.pictures(w, h)
    if not codes or any(c >= len(pictures) for c in codes):
        return None
    reference = os.path.join(work, f"ref-{os.getpid()}-{abs(hash(made))}.yuv")
    with open(reference, "wb") as f:
        for c in codes:
            f.write(pictures[c])
    # Both sides through ffmpeg's own conversion to 4:2:0 video range, each by its own range.
    r = run(["ffmpeg", "-v", "info", "-nostats", "-i", made, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f"{w}x{h}",
             "-i", reference, "-lavfi",
             "[0:v]format=yuv420p,settb=1/25,setpts=N[a];[1:v]settb=1/25,setpts=N[b];[a][b]psnr=shortest=1",
             "-f", "null", "-"], text=False)
    os.remove(reference)
    m = re.search(rb"PSNR y:([\d.]+|inf)", r.stderr)
    if not m:
        return None
    return 99.0 if m.group(1) == b"inf" else float(m.group(1))


def readers(path):
    parts = []
    info = probe(path)
    if info is None:
        parts.append("ffprobe: unread")
    else:
        durs = [f"{as_float(s.get('duration') or info['format'].get('duration')) or 0:.3f}"
                for s in info["streams"] if s["codec_type"] in ("video", "audio")]
        parts.append("ffprobe " + "/".join(durs))
    m = run(["mediainfo", "--Output=JSON", path])
    try:
        tracks = json.loads(m.stdout)["media"]["track"]
        durs = [f"{float(t.get('Duration', 0)):.3f}" for t in tracks if t["@type"] in ("Video", "Audio", "Image")]
        parts.append("mediainfo " + ("/".join(durs) if durs else "no stream"))
    except (ValueError, KeyError, TypeError):
        parts.append("mediainfo: unread")
    g = run(["gst-discoverer-1.0", path], timeout=300)
    out = g.stdout.decode(errors="replace")
    d = re.search(r"Duration: (\d+):(\d+):([\d.]+)", out)
    if g.returncode != 0 or "error" in out.lower() or not d:
        last = out.strip().splitlines()[-1:] if out.strip() else ["no answer"]
        parts.append("gst: " + last[0][:60])
    else:
        parts.append(f"gst {int(d.group(1)) * 3600 + int(d.group(2)) * 60 + float(d.group(3)):.3f}")
    return "; ".join(parts)


def runs_of(codes):
    repeats = sum(1 for a, b in zip(codes, codes[1:]) if b == a)
    skips = sum(b - a - 1 for a, b in zip(codes, codes[1:]) if b > a + 1)
    backwards = sum(1 for a, b in zip(codes, codes[1:]) if b < a)
    return repeats, skips, backwards


class Sweep:
    def __init__(self, zentrel, work):
        self.zentrel = zentrel
        self.work = work
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)

    def env(self, home):
        env = dict(os.environ, ZENTREL_HOME=home, HOME=home, QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def settings(self):
        r = run([self.zentrel, "summary"], env=self.env(self.home), timeout=600)
        return re.findall(r"^\[(.*)\]$", r.stdout.decode(), re.M)

    def encode(self, key, source, setting):
        home = os.path.join(self.work, f"home-{key}")
        shutil.copytree(self.home, home)
        out = os.path.join(self.work, f"out-{key}")
        os.makedirs(out)
        leaf = setting.rsplit("/", 1)[-1]
        r = run([self.zentrel, "file", source.path, leaf, "-d", out] + SERVERS, env=self.env(home), timeout=1800)
        files = sorted(os.path.join(d, f) for d, _, fs in os.walk(out) for f in fs if not f.startswith("QVR"))
        shutil.rmtree(home, ignore_errors=True)
        said = [line.removeprefix("zentrel: ") for line in r.stderr.decode(errors="replace").splitlines()
                if line and not NOISE.search(line)]
        return r.returncode, " ".join(said).replace(self.work + "/", ""), files

    def rows(self, key, source, setting):
        code, said, files = self.encode(key, source, setting)
        if not files:
            return [], f"exit {code}: {said or 'nothing said'}"
        rows = []
        for path in files:
            info = probe(path)
            streams = [s for s in (info or {}).get("streams", []) if s["codec_type"] in ("video", "audio")]
            if not streams:
                continue
            rows.append(self.row(source, setting, path, info, streams))
        return rows, None

    def row(self, source, setting, path, info, streams):
        name = os.path.basename(path)
        video = next((s for s in streams if s["codec_type"] == "video"), None)
        audio = next((s for s in streams if s["codec_type"] == "audio"), None)
        cells = {"source": source.name, "setting": setting.rsplit("/", 1)[-1], "file": os.path.splitext(name)[1]}
        if video:
            rate = rate_of(video.get("r_frame_rate")) or rate_of(video.get("avg_frame_rate"))
            codes = frame_codes(path)
            cells["video"] = f"{video['codec_name']} {video['width']}x{video['height']} " + \
                (f"{float(rate):.3f}" if rate else "-")
            repeats, skips, backwards = runs_of(codes)
            if len(codes) > 1 and rate and source.rate:
                expected = [int(n * source.rate / rate) for n in range(len(codes))]
                unexplained = sum(1 for a, b in zip(codes, expected) if a != b)
            else:
                unexplained = "still" if len(codes) == 1 else "-"
            cells["frames"] = (f"{len(codes)}: {codes[0]}–{codes[-1]}, {repeats} rep, {skips} skip"
                               + (f", {backwards} back" if backwards else "")) if codes else "0"
            cells["rule"] = str(unexplained)
            if source.codes and codes:
                p = psnr_against(source, path, codes, int(video["width"]), int(video["height"]), self.work)
                cells["psnr"] = f"{p:.1f}" if p is not None else "-"
            else:
                cells["psnr"] = "-"
        else:
            cells["video"] = cells["frames"] = cells["rule"] = cells["psnr"] = "-"
        if audio:
            rate = int(audio["sample_rate"])
            samples = sound_samples(path)
            start = as_float(audio.get("start_time")) or 0.0
            vstart = as_float(video.get("start_time")) if video else None
            cells["sound"] = f"{audio['codec_name']} {rate} {audio.get('channels')}ch"
            cells["start"] = f"{(start - vstart) * 1000:+.1f} ms" if vstart is not None else f"{start * 1000:.1f} ms"
            if source.samples is not None and samples is not None:
                wanted = source.samples * rate // source.sound_rate
                cells["samples"] = f"{samples} ({samples - wanted:+d})"
            else:
                cells["samples"] = str(samples)
        else:
            cells["sound"] = cells["start"] = cells["samples"] = "-"
        cells["readers"] = readers(path)
        return cells


COLUMNS = [("source", "Source"), ("setting", "Setting"), ("file", "File"), ("video", "Pictures"),
           ("frames", "Frames: first–last, repeats, skips"), ("rule", "Off the rule"), ("psnr", "PSNR dB"),
           ("sound", "Sound"), ("start", "Sound start vs pictures"), ("samples", "Samples (vs source)"),
           ("readers", "Readers: durations s")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zentrel")
    parser.add_argument("--seconds", default="2")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--only", default="")
    parser.add_argument("--sources", default="vga.mov,odd.mov,ntsc.dv,sound.wav")
    a = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        made = make_sources(work, a.seconds)
        sources = [Source(n, made[n]) for n in a.sources.split(",")]
        sweep = Sweep(os.path.abspath(a.zentrel), work)
        settings = [s for s in sweep.settings() if a.only in s]
        jobs = [(f"{i}-{j}", src, s) for j, src in enumerate(sources) for i, s in enumerate(settings)]
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            results = list(pool.map(lambda job: sweep.rows(*job), jobs))
        for src in sources:
            extra = ""
            if src.codes:
                extra = f", {len(src.codes)} pictures at {float(src.rate):.3f} fps"
            if src.samples is not None:
                extra += f", {src.samples} samples at {src.sound_rate} Hz"
            print(f"- {src.name}{extra}")
    print()
    print("| " + " | ".join(title for _, title in COLUMNS) + " |")
    print("|" + "---|" * len(COLUMNS))
    refused = {}
    off = 0
    for (key, src, setting), (rows, why) in zip(jobs, results):
        if why:
            refused.setdefault(src.name, []).append((setting.rsplit("/", 1)[-1], why))
            continue
        for cells in rows:
            if cells["rule"] not in ("0", "-", "still"):
                off += 1
            print("| " + " | ".join(cells.get(k, "").replace("|", "/") for k, _ in COLUMNS) + " |")
    print()
    for name, items in refused.items():
        print(f"{name}: {len(items)} settings make nothing here:")
        for setting, why in items:
            print(f"  - {setting}: {why[:160]}")
    print(f"\nfiles off the picture rule: {off}")
    return 1 if off else 0


if __name__ == "__main__":
    sys.exit(main())
