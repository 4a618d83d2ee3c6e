// A whole encoding job through the driver beside the ffmpeg command that does the same work,
// in the same run: a 10-second 640 × 480 movie (Photo-JPEG pictures, 22,050 Hz stereo sound,
// made by ffmpeg at run time) encoded with the default setting's stages and Photo-JPEG output.
// Our side runs the driver's turns from the job's start to its finished file; ffmpeg runs as
// its own process. Prints both times and the ratio.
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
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

double run_ours(const fs::path& movie, const fs::path& dest)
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
    audio_init();
    media_init();
    compress_init();
    qt_backend_install();
    engine_audio_chain_install();
    engine_video_path_install();
    engine_event_output_install();
    process_init();
    if (!standin::open(movie.string()))
        return -1;
    const auto start = std::chrono::steady_clock::now();
    if (process_start() != 0)
        return -1;
    while (g_process.state != process_idle_state) {
        process_idle();
        comp_process1();
        time_phase_begin(10);
    }
    const double seconds = seconds_since(start);
    standin::close();
    return g_result == 0 ? seconds : -1;
}

}  // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / ("zentrel-job-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "ours");
    const fs::path movie = dir / "Clip.mov";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=10 -f lavfi -i "
                             "\"sine=frequency=440:sample_rate=22050:duration=10\" -ac 2 -c:v mjpeg -q:v 3 "
                             "-c:a pcm_s16le '" + movie.string() + "'";
    if (run(make) != 0) {
        std::fprintf(stderr, "could not make the movie\n");
        return 1;
    }
    const double ours = run_ours(movie, dir / "ours");
    if (ours < 0) {
        std::fprintf(stderr, "our job failed\n");
        return 1;
    }
    // The same work as one ffmpeg command: the job setting's picture size, frame rate, sound
    // rate and channels, Photo-JPEG at its quality, IMA 4:1 sound, a QuickTime movie.
    const settings_record& job = g_settings_process;
    const bool sized = job.option_is_on(3, 3);
    const int width = sized ? job.video_encode_image_size_width : 640;
    const int height = sized ? job.video_encode_image_size_height : 480;
    char filters[160];
    std::snprintf(filters, sizeof filters, "-vf scale=%d:%d:flags=bilinear -r %.4f", width, height,
                  job.video_encode_frame_rate_value / 10000.0);
    const std::string theirs_cmd = "ffmpeg -v error -y -i '" + movie.string() + "' " + filters +
                                   " -c:v mjpeg -q:v 4 -c:a adpcm_ima_qt -ar " +
                                   std::to_string(job.audio_encode_sample_rate_hz) + " -ac " +
                                   (job.audio_encode_stereo_on ? "2" : "1") + " '" + (dir / "theirs.mov").string() + "'";
    const auto start = std::chrono::steady_clock::now();
    if (run(theirs_cmd) != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", theirs_cmd.c_str());
        return 1;
    }
    const double theirs = seconds_since(start);
    std::printf("job 10 s 640x480 -> %dx%d Photo-JPEG: ours %.3f s, ffmpeg %.3f s, ratio %.2f\n", width, height, ours,
                theirs, ours / theirs);
    std::printf("ffmpeg: %s\n", theirs_cmd.c_str());
    // Both outputs, as ffprobe sees them: codec, size and frame count of the pictures.
    for (const fs::path& out : {dir / "ours" / "Clip.mov", dir / "theirs.mov"}) {
        std::printf("%s: ", out.filename().c_str());
        std::fflush(stdout);
        run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,nb_frames,duration "
            "-of csv=p=0 '" + out.string() + "'");
    }
    fs::remove_all(dir);
    return 0;
}
