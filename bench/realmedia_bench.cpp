// The RealMedia engine beside ffmpeg doing the same work in one run, best of three each: 60 s
// of 320 x 240 at 15 frames a second and 44.1 kHz stereo, from decoded frames and samples,
// packed as the RealMedia output hands them over (bottom-up packed 24-bit rows, 8,192-byte
// sound buffers), to RealVideo 2 at 300 kbit/s and AC-3 at 64 kbit/s, beside
// ffmpeg -c:v rv20 -b:v 300k -c:a ac3 -b:a 64k -f rm on the same frames; then the engine's
// two passes (analysis, final) beside that one command. Each output is checked (streams and
// duration) before the times count. Prints the times and no ratio: ffmpeg's time holds its
// start and its reading of the raw frames from a file, ours frames already in memory
// (bench/compare gives a whole RealMedia job beside ffmpeg, each as a whole process).
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "platform/realmedia/rm_ffmpeg_engine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int32_t width = 320, height = 240, fps = 15, seconds = 60, rate = 44100;

std::string q(const fs::path& p) { return quoted_path(p); }

bool check(const fs::path& file)
{
    const std::string got =
        output_of("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + q(file) + " | sort | tr '\\n' ' '");
    const double length =
        std::atof(output_of("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q(file)).c_str());
    if (got != "ac3 rv20 " || length < seconds - 0.5 || length > seconds + 0.5) {
        std::fprintf(stderr, "%s: streams %s, %.2f s\n", file.c_str(), got.c_str(), length);
        return false;
    }
    return true;
}

// One pass over the frames (top-down B, G, R rows) and samples, read from the files as they
// are wanted, the way the output receives them one at a time (and ffmpeg reads its input):
// each frame's rows bottom-up into one buffer, the sound in the engine's buffers.
bool pass(rm_ffmpeg_engine& e, const fs::path& out, int32_t mode, const fs::path& frames_file,
          const fs::path& sound_file)
{
    rm_clip_properties clip;
    clip.path = out.string();
    clip.write_file = true;
    e.set_clip_properties(clip);
    e.enable_mime_type(rm_mime_audio, true);
    e.enable_mime_type(rm_mime_video, true);
    rm_audience& a = *e.audience(0);
    a.kbps = 300 + 65;  // the picture's 300 and AC-3's 64 + 1
    a.audio_set = true;
    a.audio_code = rm_engine_order(rm_fourcc("dnet"));
    a.audio_flavor = 1;
    a.video_set = true;
    a.video_code = rm_fourcc("RV20");
    a.max_fps = fps;
    e.target_settings()->audiences = {0};
    e.apply_target_settings();
    e.set_audio_format(rate, 16, 2);
    e.set_video_format(width, height, float(fps));
    e.set_two_pass_mode(mode);
    if (e.prepare() != rm_ok)
        return false;
    std::ifstream frames(frames_file, std::ios::binary), sound(sound_file, std::ios::binary);
    const size_t sound_bytes = size_t(fs::file_size(sound_file));
    const size_t frame_bytes = size_t(width) * height * 3, row = size_t(width) * 3;
    std::vector<uint8_t> frame(frame_bytes), packed(frame_bytes);
    int32_t buffer = 0;
    e.audio_buffer_size(&buffer);
    std::vector<uint8_t> block(static_cast<size_t>(buffer));
    size_t sent = 0;
    const size_t second = size_t(rate) * 4;
    for (int32_t n = 0; n < fps * seconds; ++n) {
        if (!frames.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame_bytes)))
            return false;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(height - 1 - y) * row, frame.data() + size_t(y) * row, row);
        const rm_sample s{packed.data(), int32_t(frame_bytes), uint32_t(int64_t(n) * 1000 / fps),
                          n == fps * seconds - 1 ? rm_flag_last : 0u};
        if (e.encode_video(s) != rm_ok || e.after_frame() != rm_ok)
            return false;
        // The sound up to the pictures' time, in whole buffers (not in an analysis).
        const size_t due = std::min(sound_bytes, (size_t(n) + 1) * second / fps);
        while (mode != 1 && sent + size_t(buffer) <= due) {
            if (!sound.read(reinterpret_cast<char*>(block.data()), buffer))
                return false;
            const rm_sample a_s{block.data(), buffer, uint32_t(double(sent) / double(second) * 1000), 0};
            if (e.encode_audio(a_s) != rm_ok)
                return false;
            sent += size_t(buffer);
        }
    }
    return e.end_encoding() == rm_ok;
}

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_rm_bench");
    const fs::path& dir = temp.path();
    const fs::path raw = dir / "frames.bgr", sound_file = dir / "sound.pcm";
    run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=15 -t 60 -pix_fmt bgr24 -f rawvideo " + q(raw));
    run("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100' -t 60 -ac 2 -f s16le " + q(sound_file));
    const std::string inputs = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 320x240 -r 15 -i " + q(raw) +
                               " -f s16le -ar 44100 -ac 2 -i " + q(sound_file) + " ";
    const fs::path ours1 = dir / "ours.rm", ours2 = dir / "ours2.rm", theirs = dir / "ffmpeg.rm";
    rm_ffmpeg_engine engine;
    bool ok = pass(engine, ours1, 0, raw, sound_file) && check(ours1);
    ok = ok && pass(engine, ours2, 1, raw, sound_file) && pass(engine, ours2, 2, raw, sound_file) && check(ours2);
    run(inputs + "-c:v rv20 -b:v 300k -c:a ac3 -b:a 64k -f rm " + q(theirs));
    ok = ok && check(theirs);
    if (!ok) {
        std::fprintf(stderr, "an output failed its check: no times\n");
        return 1;
    }
    // Ours reads the decoded frames and samples from the same files as ffmpeg does.
    const double ours_one = best_of_three([&] {
        const auto start = clock_type::now();
        ok = pass(engine, ours1, 0, raw, sound_file) && ok;
        return seconds_since(start);
    });
    const double ours_two = best_of_three([&] {
        const auto start = clock_type::now();
        ok = pass(engine, ours2, 1, raw, sound_file) && pass(engine, ours2, 2, raw, sound_file) && ok;
        return seconds_since(start);
    });
    const double ffmpeg_one =
        best_of_three([&] { return time_command(inputs + "-c:v rv20 -b:v 300k -c:a ac3 -b:a 64k -f rm " + q(theirs)); });
    if (!ok || !check(ours1) || !check(ours2)) {
        std::fprintf(stderr, "a timed pass failed: no times\n");
        return 1;
    }
    const double size_one = double(fs::file_size(ours1)), size_two = double(fs::file_size(ours2));
    std::printf("RealVideo 2 300k + AC-3 64k, 60 s 320x240: ours %.2f s, ffmpeg %.2f s\n", ours_one, ffmpeg_one);
    std::printf("two passes: ours %.2f s\n", ours_two);
    std::printf("video+audio bit rate: one pass %.0f kbit/s, two passes %.0f kbit/s (target 364)\n",
                size_one * 8 / seconds / 1000, size_two * 8 / seconds / 1000);
    return 0;
}
