// The DirectShow sources and the QuickTime reader's fast paths beside ffmpeg doing the same
// work, in one run; each pair is checked to give the same pictures or samples before it is
// timed, and the best of three runs of each side is taken:
//   - every picture of a 60-second 640 x 480 Motion-JPEG AVI through ds_space_video beside
//     "ffmpeg -threads 1 -i f.avi -pix_fmt bgr24 -f null -";
//   - a ten-minute 44.1 kHz stereo WAVE file through ds_time_audio beside
//     "ffmpeg -i f.wav -f s16le -y /dev/null";
//   - a two-minute DV movie through the fast path (method 3) beside "ffmpeg -threads 1 -f
//     null -", at half size (method 4) beside "-lowres 1", and the picture path's time
//     beside the fast path's.
// Files are made with ffmpeg in a private temporary folder and removed at the end. With an
// argument ("video", "sound" or "dv") only that pair runs.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "framework/audio_prep.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_space_video.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/time_audio.h"
#include "sources/directshow/ds_file_source.h"
#include "sources/directshow/ds_space_video.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::best_of_three;
using bench::seconds_since;

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

tb_fsspec file_spec_of(const fs::path& path)
{
    tb_fsspec file_spec{};
    const std::string p = path.string();
    file_spec.name[0] = uint8_t(p.size());
    std::memcpy(file_spec.name + 1, p.data(), p.size());
    return file_spec;
}

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void print_pair(const char* what, double ours, double theirs, double limit)
{
    std::printf("%-44s ours %7.2f s  ffmpeg %7.2f s  ratio %.2f (at most %.2f)\n", what, ours, theirs, ours / theirs, limit);
}

// Every picture of the file through the DirectShow video track; the first `keep` pictures'
// blue, green, red bytes go to `kept`.
double read_pictures(const fs::path& file, int keep, std::vector<uint8_t>* kept)
{
    const auto start = bench::clock_type::now();
    ds_file_source source(file_spec_of(file));
    if (source.analyze(kx_source::mixdown_mode) != 0) return -1;
    source.init();
    auto* video = dynamic_cast<ds_space_video*>(source.get_track_of_type(kx_track::video, true, 0));
    const space_frame_info& info = video->get_frame_info();
    std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), info.width, info.height, frame_insets(0)));
    int n = 0;
    for (int32_t t = 0; t < video->get_duration(); ++n) {
        frame->set_time(t);
        video->get_frame(*frame);
        t = frame->get_time().get_time() + frame->get_time().get_duration();
        for (int32_t y = 0; kept && n < keep && y < info.height; ++y)
            for (int32_t x = 0; x < info.width; ++x)
                for (int layer : {2, 1, 0}) kept->push_back(frame->get_rows(layer)[y][x]);
    }
    source.uninit();
    source.unanalyze();
    return seconds_since(start);
}

// Every sample of both channels through the DirectShow sound track, in the pieces the audio
// path asks for; the first second of the left channel goes to `kept`.
double read_samples(const fs::path& file, std::vector<int16_t>* kept, int64_t* total)
{
    const auto start = bench::clock_type::now();
    ds_file_source source(file_spec_of(file));
    if (source.analyze(kx_source::mixdown_mode) != 0) return -1;
    source.init();
    auto* sound = dynamic_cast<time_audio*>(source.get_track_of_type(kx_track::audio, true, 0));
    const int32_t count = sound->get_num_samples(0), limit = sound->get_limit();
    int64_t sum = 0;
    for (int32_t at = 0; at < count; at += limit) {
        const int32_t n = std::min(limit, count - at);
        for (int16_t c = 0; c < sound->get_num_channels(); ++c) {
            const int16_t* p = sound->get_data(at, n, c);
            sum += p[0];
            if (kept && at == 0 && c == 0) kept->assign(p, p + n);
        }
    }
    *total = count;
    source.uninit();
    source.unanalyze();
    // The samples are used, so that reading them cannot be left out.
    if (sum == INT64_MIN) std::printf("%lld\n", static_cast<long long>(sum));
    return seconds_since(start);
}

int16_t g_preference = 3;
int16_t g_method = 2;

// Every picture of the DV movie through the QuickTime reader with a decode method; the first
// picture's planes go to `kept`.
double read_dv(const fs::path& file, int16_t method, std::vector<uint8_t>* kept)
{
    const auto start = bench::clock_type::now();
    g_preference = method;
    tb_fsspec file_spec = file_spec_of(file);
    qt_file_source source(file_spec);
    if (source.analyze(1) != 0 || qt_media_in_open(&file_spec, false, true, false) != 0) return -1;
    source.init();
    auto* video = dynamic_cast<qt_space_video*>(source.get_track_of_type(kx_track::video, true, 0));
    const space_frame_info& info = video->get_frame_info();
    std::unique_ptr<space_frame> frame(frame_format::create_frame(info.type, info.width, info.height, frame_insets(0)));
    for (int32_t n = 1; n <= video->get_frame_count(); ++n) {
        frame->set_time(video->sample_to_time(n));
        video->get_frame(*frame);
        if (kept && n == 1)
            for (int layer = 0; layer < 3; ++layer) {
                const auto& g = frame->get_info().layers[size_t(layer)];
                for (int32_t y = 0; y < space_frame::get_adj_height(info.height, g); ++y)
                    kept->insert(kept->end(), frame->get_rows(layer)[y], frame->get_rows(layer)[y] + space_frame::get_skip_adj_width(info.width, g));
            }
    }
    source.uninit();
    source.unanalyze();
    qt_media_in_dispose();
    return seconds_since(start);
}

bool make(const std::string& options, const fs::path& out)
{
    if (bench::run("ffmpeg -v error -y " + options + " " + q(out))) return true;
    std::fprintf(stderr, "ffmpeg could not make %s\n", out.c_str());
    return false;
}

// Every picture of a Motion-JPEG AVI; the first three must equal ffmpeg's BGR decode.
void bench_video(const fs::path& dir)
{
    const fs::path avi = dir / "f.avi";
    if (!make("-f lavfi -i testsrc2=size=640x480:rate=25:duration=60 -f lavfi -i sine=d=60:sample_rate=44100 "
              "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2",
              avi))
        return;
    std::vector<uint8_t> ours_bgr;
    read_pictures(avi, 3, &ours_bgr);
    bench::run("ffmpeg -v error -y -i " + q(avi) + " -frames:v 3 -f rawvideo -pix_fmt bgr24 " + q(dir / "f.bgr"));
    if (ours_bgr != read_file(dir / "f.bgr")) std::printf("PICTURES DIFFER from ffmpeg's decode\n");
    const double ours = best_of_three([&] { return read_pictures(avi, 0, nullptr); });
    const double theirs =
        best_of_three([&] { return bench::time_command("ffmpeg -v error -threads 1 -i " + q(avi) + " -pix_fmt bgr24 -f null -"); });
    print_pair("60 s 640x480 MJPEG AVI, every picture", ours, theirs, 1.3);
}

// Every sample of a WAVE file; the count and the first second must equal ffmpeg's.
void bench_sound(const fs::path& dir)
{
    const fs::path wav = dir / "f.wav";
    if (!make("-f lavfi -i sine=d=600:sample_rate=44100 -ac 2 -c:a pcm_s16le", wav)) return;
    std::vector<int16_t> ours_first;
    int64_t total = 0;
    read_samples(wav, &ours_first, &total);
    bench::run("ffmpeg -v error -y -i " + q(wav) + " -f s16le " + q(dir / "f.s16"));
    const std::vector<uint8_t> theirs_bytes = read_file(dir / "f.s16");
    bool same = int64_t(theirs_bytes.size()) == total * 4;
    for (size_t i = 0; same && i < ours_first.size(); ++i)
        same = ours_first[i] == int16_t(theirs_bytes[4 * i] | (theirs_bytes[4 * i + 1] << 8));
    if (!same) std::printf("SAMPLES DIFFER from ffmpeg's decode\n");
    fs::remove(dir / "f.s16");
    const double ours = best_of_three([&] {
        int64_t n = 0;
        return read_samples(wav, nullptr, &n);
    });
    const double theirs = best_of_three([&] { return bench::time_command("ffmpeg -v error -i " + q(wav) + " -f s16le -y /dev/null"); });
    print_pair("10 min 44.1 kHz stereo WAVE, every sample", ours, theirs, 1.2);
}

// A DV movie through the fast paths and the picture path; the first picture of each fast
// path must equal ffmpeg's 4:1:1 decode in full range.
void bench_dv(const fs::path& dir)
{
    const fs::path dv = dir / "dv.mov";
    if (!make("-f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=120 -pix_fmt yuv411p -c:v dvvideo", dv)) return;
    g_time = {};
    audio_init();
    qt_media_init();
    qt_engine_input& services = qt_engine_input_services();
    services.decode_preference = [] { return g_preference; };
    services.decode_method = [] { return g_method; };
    services.set_decode_method = [](int16_t m) { g_method = m; };
    for (int16_t method : {3, 4}) {
        std::vector<uint8_t> first;
        read_dv(dv, method, &first);
        const std::string lowres = method == 4 ? "-lowres 1 " : "";
        // The fast path gives full-range planes (the range of the framework's colour
        // conversion): ffmpeg's decode is brought to that range too.
        bench::run("ffmpeg -v error -y " + lowres + "-i " + q(dv) + " -frames:v 1 -f rawvideo -pix_fmt yuvj411p " + q(dir / "dv.yuv"));
        if (first != read_file(dir / "dv.yuv")) std::printf("DV PICTURES DIFFER from ffmpeg's decode (method %d)\n", method);
    }
    const double fast = best_of_three([&] { return read_dv(dv, 3, nullptr); });
    const double fast_theirs = best_of_three([&] { return bench::time_command("ffmpeg -v error -threads 1 -i " + q(dv) + " -f null -"); });
    print_pair("2 min DV, fast path (method 3)", fast, fast_theirs, 1.15);
    const double half = best_of_three([&] { return read_dv(dv, 4, nullptr); });
    const double half_theirs =
        best_of_three([&] { return bench::time_command("ffmpeg -v error -threads 1 -lowres 1 -i " + q(dv) + " -f null -"); });
    print_pair("2 min DV, half size (method 4)", half, half_theirs, 1.15);
    const double picture = read_dv(dv, 2, nullptr);
    std::printf("%-44s %7.2f s, %.2f x the fast path's\n", "2 min DV, picture path (method 2)", picture, picture / fast);
}

}  // namespace

int main(int argc, char** argv)
{
    error_hook_install([](int16_t code, const char* text) { std::fprintf(stderr, "error %d: %s\n", code, text); },
                       [](int16_t code, int16_t id) { std::fprintf(stderr, "error %d (%d)\n", code, id); });
    const std::string only = argc > 1 ? argv[1] : "";
    const bench_temp_dir temp("zentrel-bench-ds");
    const fs::path& dir = temp.path();
    if (only.empty() || only == "video") bench_video(dir);
    if (only.empty() || only == "sound") bench_sound(dir);
    if (only.empty() || only == "dv") bench_dv(dir);
    return 0;
}
