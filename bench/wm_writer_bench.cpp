// The Windows Media writer beside ffmpeg doing the same work in one run, best of three each:
//  1. 60 s of 320 x 240 at 15 frames a second and 44.1 kHz stereo, from decoded frames and
//     samples, to WMV1 at 300 kbit/s and Windows Media Audio at 64 kbit/s
//     (ffmpeg -c:v wmv1 -b:v 300k -c:a wmav2 -b:a 64k -f asf on the same frames);
//  2. the same picture at three video rates in one file, beside one ffmpeg command encoding the
//     same three;
//  3. metadata and 20 markers saved into a file of about 80 MB (a minute of noise at the
//     highest rate WMV1 reaches), beside ffmpeg -c copy -f asf remuxing it.
// Each output is checked (streams and duration); a failed check is said on stderr. Prints the
// times and no ratio: ffmpeg's time holds its start and the reading and conversion of the raw
// frames from a file, ours frames already decoded in memory (bench/compare gives the whole job
// "WMV big download" beside ffmpeg, each as a whole process).
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "output/asf_real/winmedia.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int32_t width = 320, height = 240, fps = 15, seconds = 60, rate = 44100;

std::string q(const fs::path& p) { return quoted_path(p); }

bool check(const fs::path& file, const std::string& streams, double duration)
{
    const std::string got = output_of("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + q(file));
    const double length = std::atof(output_of("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q(file)).c_str());
    if (got != streams || length < duration - 0.5 || length > duration + 0.5) {
        std::fprintf(stderr, "%s: streams %s, %.2f s\n", file.c_str(), got.c_str(), length);
        return false;
    }
    return true;
}

constexpr int32_t fourcc_wmv1 = 0x31564D57;

// One file from the frames (bottom-up B, G, R, A) and samples, at the given video rates.
bool write_ours(const fs::path& out, const std::vector<uint8_t>& frames, const std::vector<int16_t>& pcm,
                const std::vector<int32_t>& rates, int32_t frame_count)
{
    const wm_audio_profile audio{64000, 353, rate, 2, 16};
    std::vector<wm_video_stream> video;
    for (int32_t r : rates)
        video.push_back({fourcc_wmv1, r, height, width, fps * 10000, 0, 10, 4, 3000});
    winmedia_init_session();
    winmedia_set_num_bitrates(int32_t(video.size()));
    winmedia_set_has_video(1);
    bool ok = winmedia_GenerateProfile(&audio, nullptr, video.data(), int32_t(video.size())) == 0 &&
              winmedia_create_writer() == 0 && winmedia_set_profile() == 0 && winmedia_get_media_props() == 0 &&
              winmedia_set_filename(out.c_str()) == 0 && winmedia_config_audio(&audio) == 0 &&
              winmedia_audio_start() == 0 && winmedia_config_video(video.data()) == 0 && winmedia_video_start() == 0 &&
              winmedia_begin_writing() == 0;
    const size_t frame_bytes = size_t(width) * height * 4;
    for (int32_t n = 0; ok && n < frame_count; ++n) {
        ok = winmedia_write_video_sample(frames.data() + frame_bytes * size_t(n), int32_t(frame_bytes), fps * 10000) == 0;
        // A second of sound after each second of pictures, as the engine gives it.
        if (ok && (n + 1) % fps == 0) {
            const size_t second = size_t((n + 1) / fps - 1);
            ok = winmedia_write_audio_sample(pcm.data() + second * rate * 2, rate * 2 * 2) == 0;
        }
    }
    ok = ok && winmedia_end_writing() == 0 && winmedia_add_indexer() == 0;
    if (!ok)
        std::fprintf(stderr, "writer: %s\n", winmedia_last_error().c_str());
    return ok;
}

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_wm_bench");
    const fs::path& dir = temp.path();
    const fs::path raw = dir / "frames.bgra", raw_flipped = dir / "frames_up.bgra", sound = dir / "sound.pcm";
    const std::string picture = "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=15 -t 60 -pix_fmt bgra ";
    run(picture + "-f rawvideo " + q(raw));
    run(picture + "-vf vflip -f rawvideo " + q(raw_flipped));
    run("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100' -t 60 -ac 2 -f s16le " + q(sound));
    const std::vector<uint8_t> frames = read_all(raw_flipped);
    const std::vector<uint8_t> sound_bytes = read_all(sound);
    std::vector<int16_t> pcm(sound_bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(sound_bytes[2 * i] | sound_bytes[2 * i + 1] << 8);
    const int32_t frame_count = fps * seconds;
    const std::string inputs = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 320x240 -r 15 -i " + q(raw) +
                               " -f s16le -ar 44100 -ac 2 -i " + q(sound) + " ";

    // 1. One rate.
    const fs::path ours1 = dir / "ours.wmv", theirs1 = dir / "ffmpeg.wmv";
    const double ours_one = best_of_three([&] {
        const auto start = clock_type::now();
        write_ours(ours1, frames, pcm, {300000}, frame_count);
        return seconds_since(start);
    });
    const double theirs_one = best_of_three([&] {
        return time_command(inputs + "-c:v wmv1 -b:v 300k -g 150 -c:a wmav2 -b:a 64k -f asf " + q(theirs1));
    });
    check(ours1, "wmav2\nwmv1\n", 60) && check(theirs1, "wmv1\nwmav2\n", 60);

    // 2. Three rates.
    const fs::path ours3 = dir / "ours3.wmv", theirs3 = dir / "ffmpeg3.wmv";
    const double ours_three = best_of_three([&] {
        const auto start = clock_type::now();
        write_ours(ours3, frames, pcm, {100000, 300000, 600000}, frame_count);
        return seconds_since(start);
    });
    const double theirs_three = best_of_three([&] {
        return time_command(inputs + "-map 0:v -map 0:v -map 0:v -map 1:a -c:v wmv1 -b:v:0 100k -b:v:1 300k "
                                     "-b:v:2 600k -g 150 -c:a wmav2 -b:a 64k -f asf " + q(theirs3));
    });
    check(ours3, "wmav2\nwmv1\nwmv1\nwmv1\n", 60) && check(theirs3, "wmv1\nwmv1\nwmv1\nwmav2\n", 60);

    // 3. Metadata and markers into about 80 MB: noise at the highest rate WMV1 reaches.
    const fs::path big = dir / "big.wmv", remuxed = dir / "remuxed.wmv";
    const fs::path noise = dir / "noise.bgra";
    run("ffmpeg -v error -y -f lavfi -i 'nullsrc=s=320x240:r=15,geq=random(1)*255:128:128' -t 60 -vf vflip "
        "-pix_fmt bgra -f rawvideo " + q(noise));
    const std::vector<uint8_t> noisy = read_all(noise);
    double ours_edit = 0;
    if (write_ours(big, noisy, pcm, {15000000}, frame_count)) {
        // Once: a second save would add its markers to the first's.
        ours_edit = [&] {
            const auto start = clock_type::now();
            winmedia_get_editor();
            const std::u16string title = u"Caf\u00e9 \u2605";
            winmedia_write_metadata(2, title.c_str(), int32_t(2 * (title.size() + 1)));
            winmedia_write_metadata(6, u"Album", 12);
            for (int m = 0; m < 20; ++m) {
                const std::u16string name = u"Marker " + std::u16string(1, char16_t(u'A' + m));
                winmedia_add_marker(name.c_str(), int64_t(m) * 3 * 10000000);
            }
            if (winmedia_release_editor() != 0)
                std::fprintf(stderr, "editor: %s\n", winmedia_last_error().c_str());
            return seconds_since(start);
        }();
    }
    winmedia_close_session();
    const double theirs_edit = best_of_three([&] {
        return time_command("ffmpeg -v error -y -i " + q(big) + " -map 0 -c copy -f asf " + q(remuxed));
    });
    check(big, "wmav2\nwmv1\n", 60);
    const std::string chapters = output_of("ffprobe -v error -show_entries chapter=start_time -of csv=p=0 " + q(big));
    std::printf("file of %.1f MB, %zu chapters read back\n", double(fs::file_size(big)) / 1e6,
                size_t(std::count(chapters.begin(), chapters.end(), '\n')));

    std::printf("WMV1 300k + WMA 64k, 60 s 320x240: ours %.2f s, ffmpeg %.2f s\n", ours_one, theirs_one);
    std::printf("three video rates: ours %.2f s, ffmpeg %.2f s\n", ours_three, theirs_three);
    std::printf("metadata and 20 markers into the file: ours %.4f s, ffmpeg remux %.2f s\n", ours_edit, theirs_edit);
    return 0;
}
