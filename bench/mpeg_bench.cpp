// MPEG output beside ffmpeg doing the same work in one run:
//   30 s of decoded 720 x 480 frames through the kit's video encoder beside ffmpeg's
//     mpeg2video from raw frames (same GOP, B pictures, rate and buffer, one thread);
//   the multiplex of the two streams beside ffmpeg -c copy -f vob;
//   the whole program's "MPEG-1 Video CD (NTSC)" on a 30 s 640 x 480 Photo-JPEG + PCM movie
//     beside ffmpeg -vf scale=352:240:flags=lanczos -target ntsc-vcd;
//   every picture of a 30 s 720 x 480 MPEG-2 program stream through the MPEG source's video
//     track beside ffmpeg -threads 1 -f null, and its sound through the sound track beside
//     ffmpeg's 16-bit decode.
// Each line prints both times and no ratio: ffmpeg's side is a whole process (its start, its
// reading and writing of files), ours work within this one, and the whole job beside ffmpeg
// has no noise reduction on ffmpeg's side; bench/compare gives the whole-job ratios, from
// outputs checked alike. Usage: bench_mpeg [build folder].
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/frame_time.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/time_audio.h"
#include "mpeg/pixeltools_file_source.h"
#include "platform/mpegkit/mpegkit.h"

#include <memory>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

void report(const char* what, double ours, double ffmpeg)
{
    std::printf("%-44s ours %8.3f s   ffmpeg %8.3f s\n", what, ours, ffmpeg);
    std::fflush(stdout);
}

std::string q(const fs::path& p)
{
    return "'" + p.string() + "'";
}

double encode_frames(const std::vector<uint8_t>& frames, const fs::path& out)
{
    const size_t frame = 720 * 480 * 3 / 2;
    const auto start = clock_type::now();
    std::FILE* f = std::fopen(out.c_str(), "wb");
    mpeg_video_params params{};
    pt_enc_video_create(3, &params, f, kit_pass_constant, nullptr, nullptr, nullptr);
    params.mpeg1 = 0;
    pt_enc_video_start(&params);
    for (size_t at = 0; at + frame <= frames.size(); at += frame) {
        uint8_t* base = const_cast<uint8_t*>(frames.data()) + at;
        uint8_t* planes[3] = {base, base + 720 * 480, base + 720 * 480 * 5 / 4};
        int32_t value = 0;
        pt_enc_video_frame(planes, planes, &value, 0, 0);
    }
    pt_enc_video_close();
    std::fclose(f);
    return seconds_since(start);
}

double multiplex(const fs::path& video, const fs::path& audio, const fs::path& out)
{
    const auto start = clock_type::now();
    std::FILE* v = std::fopen(video.c_str(), "rb");
    std::FILE* a = std::fopen(audio.c_str(), "rb");
    std::FILE* o = std::fopen(out.c_str(), "wb");
    mpeg_mux_options options{3, {}, -1, -1, 1, {}, 0, 0};
    if (pt_mux(a, v, o, 3, &options, nullptr, 0, nullptr) != 0)
        std::fprintf(stderr, "multiplex failed\n");
    std::fclose(v);
    std::fclose(a);
    std::fclose(o);
    return seconds_since(start);
}

// The MPEG source of a file, ready for reading.
std::unique_ptr<pixeltools_file_source> open_source(const fs::path& file)
{
    tb_fsspec location{};
    tb_make_fsspec_path(file.c_str(), &location);
    auto source = std::make_unique<pixeltools_file_source>(location);
    source->analyze(kx_source::mixdown_mode);
    source->init();
    return source;
}

// Every picture of the source's video track, in order; the pictures read.
double read_pictures(const fs::path& file, int* count)
{
    const auto start = clock_type::now();
    const std::unique_ptr<pixeltools_file_source> source = open_source(file);
    auto* video = dynamic_cast<space_video*>(source->get_track_of_type(kx_track::video, true, 0));
    const space_frame_info& info = video->get_frame_info();
    std::unique_ptr<space_frame> frame(frame_format::create_frame(info.type, info.width, info.height, frame_insets(0)));
    const int32_t step = video->get_frame_duration();
    *count = 0;
    for (int32_t t = 0; t < video->get_duration(); t += step, ++*count) {
        frame->set_frame_time(frame_time(-1, t, 0, video->get_timescale()));
        video->get_frame(*frame);
    }
    return seconds_since(start);
}

// The whole sound of the source's sound track, every channel, a second at a time.
double read_sound(const fs::path& file)
{
    const auto start = clock_type::now();
    const std::unique_ptr<pixeltools_file_source> source = open_source(file);
    auto* audio = dynamic_cast<time_audio*>(source->get_track_of_type(kx_track::audio, true, 0));
    const int32_t total = audio->get_num_samples(0), block = audio->get_limit();
    for (int32_t at = 0; at < total; at += block)
        for (int16_t c = 0; c < audio->get_num_channels(); ++c)
            audio->get_data(at, std::min(block, total - at), c);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path build = argc > 1 ? fs::absolute(argv[1]) : fs::current_path();
    const bench_temp_dir temp("zentrel_bench_mpeg");
    const fs::path& dir = temp.path();
    pt_enc_setup(1, 9, 1);

    const fs::path raw = dir / "frames.yuv";
    if (!fs::exists(raw))
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=30 -pix_fmt yuv420p -f rawvideo " +
            q(raw));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path ours_m2v = dir / "ours.m2v";
    const double ours = best_of_three([&] { return encode_frames(frames, ours_m2v); });
    const double theirs = best_of_three([&] {
        return time_command("ffmpeg -v error -y -f rawvideo -s 720x480 -r 30000/1001 -pix_fmt yuv420p -i " + q(raw) +
                            " -c:v mpeg2video -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000 -b:v 6000000"
                            " -minrate 6000000 -maxrate 6000000 -bufsize 1835008 -threads 1 " + q(dir / "theirs.m2v"));
    });
    report("30 s 720x480 frames, mpeg2video", ours, theirs);

    const fs::path mp2 = dir / "sound.mp2";
    run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=30 -ac 2 -ar 48000 -c:a mp2 -b:a 224k " + q(mp2));
    const double ours_mux = best_of_three([&] { return multiplex(ours_m2v, mp2, dir / "ours.vob"); });
    const double theirs_mux = best_of_three([&] {
        return time_command("ffmpeg -v error -y -i " + q(ours_m2v) + " -i " + q(mp2) + " -c copy -f vob " +
                            q(dir / "theirs.vob"));
    });
    report("multiplex 30 s into a VOB", ours_mux, theirs_mux);

    const fs::path movie = dir / "photo_jpeg_30s.mov";
    if (!fs::exists(movie))
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=30000/1001:duration=30 -f lavfi -i "
            "sine=frequency=440:sample_rate=44100:duration=30 -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le " + q(movie));
    const fs::path home = dir / "home", out = dir / "out";
    fs::create_directories(home);
    fs::create_directories(out);
    const double ours_job = best_of_three([&] {
        fs::remove(out / "photo_jpeg_30s.mpg");
        return time_command("cd " + q(dir) + " && QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" + q(home) + " " +
                            q(build / "bin" / "zentrel") + " file " + q(movie) +
                            " 'MPEG-1 Video CD (NTSC)' -d " + q(out) + " 2>/dev/null");
    });
    const double theirs_job = best_of_three([&] {
        return time_command("ffmpeg -v error -y -i " + q(movie) +
                            " -vf scale=352:240:flags=lanczos -target ntsc-vcd " + q(dir / "theirs_vcd.mpg"));
    });
    report("\"MPEG-1 Video CD (NTSC)\", 30 s 640x480", ours_job, theirs_job);

    const fs::path program = dir / "program_30s.mpg";
    if (!fs::exists(program))
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=30 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000:duration=30 -ac 2 -c:v mpeg2video -b:v 6M -c:a mp2 -b:a 224k -f vob " +
            q(program));
    int pictures = 0;
    const double ours_read = best_of_three([&] { return read_pictures(program, &pictures); });
    const double theirs_read = best_of_three([&] {
        return time_command("ffmpeg -v error -threads 1 -i " + q(program) + " -map 0:v -threads 1 -f null -");
    });
    std::printf("(%d pictures read)\n", pictures);
    report("source video track, 30 s 720x480 MPEG-2", ours_read, theirs_read);
    const double ours_sound = best_of_three([&] { return read_sound(program); });
    const double theirs_sound = best_of_three([&] {
        return time_command("ffmpeg -v error -i " + q(program) + " -map 0:a -f s16le -y /dev/null");
    });
    report("source sound track, 30 s mp2 48 kHz", ours_sound, theirs_sound);
    return 0;
}
