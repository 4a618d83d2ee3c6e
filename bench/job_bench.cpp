// A whole encoding job through the driver beside the ffmpeg command that does the same work,
// in the same run: a 10-second 640 × 480 movie (Photo-JPEG pictures, 22,050 Hz stereo sound,
// made by ffmpeg at run time) encoded with the default setting's stages (noise reduction off)
// and Photo-JPEG output.
// Our side runs the driver's turns from the job's start to its finished file, inside this
// process: the program's start-up is not in it. ffmpeg's side is a whole process, so the two
// are not the same work and no ratio is printed: bench/compare sets the whole program beside
// ffmpeg. Both use the setting's size and rate, the same two-lobe sinc kernel (lanczos,
// window 2) and JPEG quantiser; ffprobe must find the two outputs alike before the times are
// printed: ours, and ffmpeg's whole and one-frame runs with its default threading and on one
// thread.
#include "bench/bench_temp_dir.h"
#include "audio/audio_chain.h"
#include "bench/bench_timing.h"
#include "base/error_hook.h"
#include "engine/compress.h"
#include "engine/file_source_standin.h"
#include "engine/engine_hooks.h"
#include "engine/engine_wiring.h"
#include "engine/quicktime/qt_backend.h"
#include "engine/source/media_in.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/source/qt_input.h"
#include "engine/time_stats.h"
#include "framework/audio_prep.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string g_dest;
int16_t g_result = 1;

using bench::seconds_since;

int run(const std::string& command)
{
    return std::system(command.c_str());
}

bench::usage run_ours(const fs::path& movie, const fs::path& dest)
{
    g_dest = dest.string();
    error_hook_install([](int16_t code, const char* text) { std::fprintf(stderr, "error %d: %s\n", code, text); },
                       [](int16_t code, int16_t id) { std::fprintf(stderr, "error %d (%d)\n", code, id); });
    engine_ui().command_line_mode = [] { return true; };
    engine_batch().default_dest = [](char* out, int32_t size, bool) {
        std::snprintf(out, size_t(size), "%s", g_dest.c_str());
        return int16_t(0);
    };
    engine_batch().item_done = [](int16_t result) { g_result = result; };
    set_curr_deflt(g_settings_current);
    g_settings_current.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
    // ffmpeg's command has no noise reduction: the default setting's is turned off.
    g_settings_current.option_set(3, 8, 0);
    audio_init();
    media_init();
    compress_init();
    qt_backend_install();
    engine_audio_chain_install();
    engine_video_path_install();
    engine_event_output_install();
    process_init();
    bench::usage u;
    if (!standin::open(movie.string()))
        return u;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    if (process_start() != 0)
        return u;
    while (g_process.state != process_idle_state) {
        process_idle();
        comp_process1();
        time_phase_begin(10);
    }
    u.wall = seconds_since(start);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    u.cpu = bench::cpu_seconds(after) - bench::cpu_seconds(before);
    u.ok = g_result == 0;
    standin::close();
    return u;
}

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel-job-bench");
    const fs::path& dir = temp.path();
    fs::create_directories(dir / "ours");
    const fs::path movie = dir / "Clip.mov";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=10 -f lavfi -i "
                             "\"sine=frequency=440:sample_rate=22050:duration=10\" -ac 2 -c:v mjpeg -q:v 3 "
                             "-c:a pcm_s16le '" + movie.string() + "'";
    if (run(make) != 0) {
        std::fprintf(stderr, "could not make the movie\n");
        return 1;
    }
    const bench::usage ours = run_ours(movie, dir / "ours");
    if (!ours.ok) {
        std::fprintf(stderr, "our job failed\n");
        return 1;
    }
    // The same work as one ffmpeg command: the job setting's picture size, frame rate, sound
    // rate and channels, scaling kernel, Photo-JPEG at its quantiser, IMA 4:1 sound.
    const settings_record& job = g_settings_process;
    const bool sized = job.option_is_on(3, 3);
    const int width = sized ? job.video_encode_image_size_width : 640;
    const int height = sized ? job.video_encode_image_size_height : 480;
    const bool sinc = sized && job.video_encode_image_size_scale_quality == 2;
    const int32_t quality = std::clamp<int32_t>(int32_t(job.video_encode_quicktime_spatial_quality_value), 0, 1024);
    char filters[200];
    std::snprintf(filters, sizeof filters, "-vf fps=%.4f,scale=%d:%d:flags=%s -c:v mjpeg -q:v %d",
                  job.video_encode_frame_rate_value / 10000.0, width, height, sinc ? "lanczos:param0=2" : "bilinear",
                  2 + (1024 - quality) * 29 / 1024);
    const std::string sound = " -c:a adpcm_ima_qt -ar " + std::to_string(job.audio_encode_sample_rate_hz) + " -ac " +
                              (job.audio_encode_stereo_on ? "2" : "1");
    const fs::path theirs_out = dir / "theirs.mov";
    // One thread: before the input for decoding and filtering, before the output for the encoder.
    auto ffmpeg = [&](const char* threads, const char* length) {
        const std::string encoder_threads = *threads ? " -threads 1" : "";
        return std::string("ffmpeg -v error -y ") + threads + " -i '" + movie.string() + "' " + length + filters +
               sound + encoder_threads + " '" + theirs_out.string() + "'";
    };
    const char* one_thread = "-threads 1 -filter_threads 1 -filter_complex_threads 1";
    const bench::usage start_default = bench::measure_command(ffmpeg("", "-frames:v 1 -t 0.04 "));
    const bench::usage start_one = bench::measure_command(ffmpeg(one_thread, "-frames:v 1 -t 0.04 "));
    const bench::usage one = bench::measure_command(ffmpeg(one_thread, ""));
    const bench::usage whole = bench::measure_command(ffmpeg("", ""));
    if (!whole.ok || !one.ok || !start_default.ok || !start_one.ok)
        return 1;
    const std::string ours_probe = bench::picture_stream_of(dir / "ours" / "Clip.mov");
    const std::string theirs_probe = bench::picture_stream_of(theirs_out);
    std::printf("ours:   %sffmpeg: %s", ours_probe.c_str(), theirs_probe.c_str());
    std::printf("ffmpeg: %s\n", ffmpeg("", "").c_str());
    if (ours_probe.empty() || ours_probe != theirs_probe) {
        std::printf("the outputs differ: no ratio\n");
        return 1;
    }
    std::printf("job 10 s 640x480 -> %dx%d Photo-JPEG, the driver alone: wall %.3f s, cpu %.3f s\n", width, height,
                ours.wall, ours.cpu);
    // No ratio: ours is the driver within this process, ffmpeg's a whole process, and its
    // one-frame run is no measure of its start-up to take away (it can take longer than the
    // whole run). bench/compare sets the whole program beside ffmpeg, process for process.
    for (const auto& [name, run, start_up] :
         {std::tuple{"ffmpeg default", whole, start_default}, std::tuple{"ffmpeg one thread", one, start_one}})
        std::printf("%-18s wall %.3f s, cpu %.3f s; one frame: wall %.3f s, cpu %.3f s\n", name, run.wall, run.cpu,
                    start_up.wall, start_up.cpu);
    return 0;
}
