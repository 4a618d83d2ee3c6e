// Reading a movie through the picture path (every frame in order, drawn into a 32-bit
// buffer and split into an 'RGBA' frame) and opening it, each beside the ffmpeg tool doing
// the same work in the same run; the ratio (ours / ffmpeg's) is printed as a counter. Ours runs
// inside this process, so the tools' side is their run less their own start-up: a one-frame
// decode for ffmpeg, `ffprobe -version` for ffprobe. ffmpeg decodes on one thread
// (-threads 1 -filter_threads 1 -filter_complex_threads 1); its CPU seconds are printed.
//
// The movie is a Photo-JPEG MOV of 640 x 480 at 30 fps made once per run with the ffmpeg
// CLI; ZENTREL_BENCH_SECONDS sets its length (default 20).
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/qt_image_util.h"
#include "framework/space_frame.h"
#include "platform/quicktime/quicktime.h"
#include "bench/bench_timing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Photo-JPEG at 640 x 480, 30 fps, made once per run; the AVI also carries 16-bit PCM.
fs::path make_bench_movie(const std::string& extension)
{
    const char* env = std::getenv("ZENTREL_BENCH_SECONDS");
    std::string seconds = env && *env ? env : "20";
    fs::path path = fs::temp_directory_path() / ("zentrel_bench_jpeg_" + seconds + extension);
    if (!fs::exists(path)) {
        std::string sound = extension == ".avi" ? " -f lavfi -i sine=frequency=440:sample_rate=44100 -c:a pcm_s16le" : "";
        std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30" + sound + " -t " + seconds +
                          " -c:v mjpeg -q:v 3 '" + path.string() + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot make %s\n", path.c_str());
    }
    return path;
}

const fs::path& bench_movie()
{
    static const fs::path path = make_bench_movie(".mov");
    return path;
}

const fs::path& bench_avi()
{
    static const fs::path path = make_bench_movie(".avi");
    return path;
}

// Wall-clock seconds of a shell command.
double run_seconds(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    int result = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    if (result != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(end - start).count();
}

// Every frame of the movie through the picture path.
double read_all_frames(int64_t* frames)
{
    auto start = std::chrono::steady_clock::now();
    qt_movie movie = nullptr;
    if (qt_open_movie(bench_movie().c_str(), &movie) != 0) return 0;
    qt_track video = qt_movie_ind_track_type(movie, 1, qt_video_type);
    qt_media media = qt_track_media(video);
    qt_rect box = qt_movie_box(movie);
    qt_gworld world = nullptr;
    qt_new_gworld(&world, 32, &box, nullptr, 0);
    std::unique_ptr<space_frame> frame(
        frame_format::create_frame(tb_fourcc("RGBA"), qt_rect_width(box), qt_rect_height(box), frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    int32_t count = qt_media_sample_count(media);
    for (int32_t n = 1; n <= count; ++n) {
        int32_t t = 0, d = 0;
        qt_media_sample_num_to_time(media, n, &t, &d);
        qt_picture picture = qt_get_movie_pict(movie, qt_media_time_to_track_time(video, t, d));
        qt_gworld saved = qt_get_gworld();
        qt_set_gworld(world);
        if (!qt_picture_covers(picture)) qt_erase_rect(box);
        qt_draw_picture(picture, box);
        qt_set_gworld(saved);
        qt_kill_picture(picture);
        qt_image_copy_gworld_to_frame(*frame, world);
    }
    *frames = count;
    qt_dispose_gworld(world);
    qt_dispose_movie(movie);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opening a file the layer has not seen unchanged before: its modification time is moved
// first, so the samples are learnt again rather than taken from the last scan.
double open_movie_once(const fs::path& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now());
    auto start = std::chrono::steady_clock::now();
    qt_movie movie = nullptr;
    qt_open_movie(path.c_str(), &movie);
    qt_dispose_movie(movie);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_read_every_frame(benchmark::State& state)
{
    const std::string decode = "ffmpeg -v error -threads 1 -filter_threads 1 -filter_complex_threads 1 -i " +
                               bench::quoted_path(bench_movie()) + " -pix_fmt argb ";
    double ours = 0, theirs = 0, theirs_cpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        double s = read_all_frames(&frames);
        state.SetIterationTime(s);
        ours += s;
        const bench::usage whole = bench::measure_command(decode + "-f null -");
        const bench::usage start_up = bench::measure_command(decode + "-frames:v 1 -f null -");
        theirs += whole.wall - start_up.wall;
        theirs_cpu += whole.cpu - start_up.cpu;
    }
    state.counters["frames"] = double(frames);
    state.counters["ffmpeg_s"] = theirs / double(state.iterations());
    state.counters["ffmpeg_cpu_s"] = theirs_cpu / double(state.iterations());
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_read_every_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void open_beside_ffprobe(benchmark::State& state, const fs::path& path)
{
    std::string quoted = "'" + path.string() + "'";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double s = open_movie_once(path);
        state.SetIterationTime(s);
        ours += s;
        theirs += run_seconds("ffprobe -v error -show_streams " + quoted + " > /dev/null") -
                  run_seconds("ffprobe -v error -version > /dev/null");
    }
    state.counters["ffprobe_s"] = theirs / double(state.iterations());
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

void BM_open_movie(benchmark::State& state) { open_beside_ffprobe(state, bench_movie()); }
BENCHMARK(BM_open_movie)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_open_avi(benchmark::State& state) { open_beside_ffprobe(state, bench_avi()); }
BENCHMARK(BM_open_avi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
