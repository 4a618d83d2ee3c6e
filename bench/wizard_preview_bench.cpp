// The wizard's still preview: the frame at one second of a 640 × 480 movie rendered at 100 %
// with JPEG quality 50 (`video_render_temp_frame`: the source set up, the video path, the
// Photo-JPEG compressor, the picture decompressed, the path closed), beside
// `ffmpeg -ss 1 -i clip -frames:v 1 -q:v 5 out.jpg` on the same frame. Both sides are whole
// processes (this program runs itself with --once: it opens the movie, renders the frame and
// writes the compressed picture as out.jpg); the best of five runs each, and the ratio. The
// render alone inside one process (the movie opened once) is printed too, without a ratio.
// Then the outline the scale slider draws while it moves: one step takes the last outline
// away and draws the new one, both in XOR, on a buffer of the wizard window's size.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "base/error_hook.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/engine_wiring.h"
#include "engine/file_source_standin.h"
#include "engine/media_out.h"
#include "engine/source/media_in.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_backend.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/still/still.h"
#include "engine/video_render_temp.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "video/gdi_pictures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void set_up_engine()
{
    error_hook_install([](int16_t code, const char* text) { std::fprintf(stderr, "error %d: %s\n", code, text); },
                       [](int16_t code, int16_t id) { std::fprintf(stderr, "error %d (%d)\n", code, id); });
    engine_ui().command_line_mode = [] { return true; };
    set_curr_deflt(g_settings_current);
    settings_record& s = g_settings_current;
    s.output_format = format_jpeg;
    s.video_encode_display_size_width = s.video_encode_image_size_width = 640;
    s.video_encode_display_size_height = s.video_encode_image_size_height = 480;
    s.video_encode_quicktime_spatial_quality_value = 50 * 1024 / 100;
    s.option_set(3, 8, 0);  // ffmpeg's command has no noise reduction
    media_init();
    compress_init();
    qt_backend_install();
    still_backend_install();
    engine_audio_chain_install();
    engine_video_path_install();
    engine_event_output_install();
    process_init();
    // The input window stands on the frame `ffmpeg -ss 1` gives (frame 30 at 29.97).
    still_environment().input_time = [](int32_t* time, int32_t* scale) {
        *time = 1001;
        *scale = 1000;
        return true;
    };
}

bool render_once(qt_gworld dest)
{
    return video_render_temp_frame(dest) == 0 && video_render_temp_frame_bytes() > 0;
}

qt_gworld new_picture(int16_t width, int16_t height)
{
    const qt_rect box{0, 0, height, width};
    qt_gworld world = nullptr;
    return qt_new_gworld(&world, 32, &box, nullptr, 0) == 0 ? world : nullptr;
}

// The whole process of our side: open, render, write the compressed picture.
int once(const std::string& movie, const std::string& out)
{
    set_up_engine();
    if (!standin::open(movie))
        return 2;
    qt_gworld dest = new_picture(640, 480);
    if (!dest || !render_once(dest))
        return 3;
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(g_qt_vcompress.data_buffer.data()), g_qt_vcompress.frame_size);
    qt_dispose_gworld(dest);
    standin::close();
    return 0;
}

std::string stream_of(const fs::path& picture)
{
    std::string text = bench::picture_stream_of(picture);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

bench::usage best_of(int runs, const std::string& command)
{
    bench::usage best;
    for (int i = 0; i < runs; ++i) {
        const bench::usage u = bench::measure_command(command);
        if (!u.ok)
            return u;
        if (i == 0 || u.wall < best.wall)
            best = u;
    }
    return best;
}

void outline_steps()
{
    qt_gworld window = new_picture(602, 420);
    if (!window)
        return;
    constexpr int steps = 2000;
    const auto start = bench::clock_type::now();
    std::vector<gdi_point> last;
    for (int i = 0; i < steps; ++i) {
        // The slider sweeping 1 % to 200 % of 640 × 480, cut to the 400 × 326 preview area.
        const int32_t scale = 1 + i % 200;
        const int16_t w = int16_t(std::min(640 * scale / 100, 400)), h = int16_t(std::min(480 * scale / 100, 326));
        const int16_t top = int16_t(14 + (326 - h) / 2), left = int16_t(188 + (400 - w) / 2);
        const std::vector<gdi_point> now{{top, left}, {int16_t(top + h), int16_t(left + w)}};
        if (!last.empty())
            gdi_xor_frame_shape(window, shape_rect, last, 0);
        gdi_xor_frame_shape(window, shape_rect, now, 0);
        last = now;
    }
    const double each = bench::seconds_since(start) / steps;
    std::printf("outline step (XOR off and on, 602 x 420 buffer): %.4f ms a step (limit 16 ms)\n", each * 1000);
    qt_dispose_gworld(window);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return once(argv[2], argv[3]);
    const bench_temp_dir temp("zentrel-preview-bench");
    const fs::path& dir = temp.path();
    const fs::path movie = dir / "clip.mov";
    if (!bench::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30000/1001:duration=3 -c:v mjpeg "
                    "-q:v 3 " + bench::quoted_path(movie))) {
        std::fprintf(stderr, "could not make the movie\n");
        return 1;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path ours_jpg = dir / "ours.jpg", theirs_jpg = dir / "out.jpg";
    const bench::usage ours = best_of(5, bench::quoted_path(self) + " --once " + bench::quoted_path(movie) + " " +
                                             bench::quoted_path(ours_jpg));
    const bench::usage theirs = best_of(5, "ffmpeg -v error -y -ss 1 -i " + bench::quoted_path(movie) +
                                               " -frames:v 1 -q:v 5 " + bench::quoted_path(theirs_jpg));
    if (!ours.ok || !theirs.ok)
        return 1;
    // Both pictures are the same frame at the same size: ffprobe reads them, and their PSNR
    // against each other is printed beside the times.
    const std::string psnr = bench::output_of("ffmpeg -v info -i " + bench::quoted_path(ours_jpg) + " -i " +
                                              bench::quoted_path(theirs_jpg) +
                                              " -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
    std::printf("ours:   %s  %ld bytes\n", stream_of(ours_jpg).c_str(), long(fs::file_size(ours_jpg)));
    std::printf("ffmpeg: %s  %ld bytes\n", stream_of(theirs_jpg).c_str(),
                long(fs::file_size(theirs_jpg)));
    std::printf("the two pictures against each other: PSNR %s", psnr.c_str());
    std::printf("whole process, best of 5: ours %.1f ms (cpu %.1f ms), ffmpeg %.1f ms (cpu %.1f ms), ratio %.2f "
                "(limit 2)\n",
                ours.wall * 1000, ours.cpu * 1000, theirs.wall * 1000, theirs.cpu * 1000, ours.wall / theirs.wall);

    // The render alone, the movie opened once.
    set_up_engine();
    if (standin::open(movie.string())) {
        qt_gworld dest = new_picture(640, 480);
        constexpr int renders = 20;
        const auto start = bench::clock_type::now();
        int done = 0;
        for (int i = 0; i < renders; ++i)
            done += render_once(dest) ? 1 : 0;
        std::printf("render alone in one process: %.1f ms a render (%d of %d rendered), %d bytes compressed\n",
                    bench::seconds_since(start) / renders * 1000, done, renders, video_render_temp_frame_bytes());
        qt_dispose_gworld(dest);
        standin::close();
    }
    outline_steps();
    return 0;
}
