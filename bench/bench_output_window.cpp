// The output window's per-frame redraw (movie, rate and performance panels, the encoding step's
// 0x32 request) of a 640 x 480 output with its before-and-after divider, beside a plain QPainter
// copy of the same 640 x 480 frame into a QImage. The window is made in the program's frame
// (offscreen unless a display is given) with the job's figures of a final pass; the frame is a
// moving gradient redrawn into the engine's buffer before each redraw on both sides. Prints the
// time of one redraw on each side, the ratio, and the window's redraw against 4 ms.
#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/output/win_out.h"
#include "app/windows/output/win_out_view.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/time_stats.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/w32_internal.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int width = 640, height = 480, frames = 300, runs = 5;

double now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A gradient that moves with the frame number, into 32-bit pixels (pad, red, green, blue).
void paint_frame(uint8_t* base, int32_t row_bytes, int n)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* p = base + int64_t(y) * row_bytes;
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = 0xFF;
            p[1] = uint8_t(x + n);
            p[2] = uint8_t(y + 2 * n);
            p[3] = uint8_t(x + y + n);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/zentrel-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("ZENTREL_HOME", home, 1);
    w32_init();
    app_res_open();
    prefs_init(nullptr);
    batch_init();
    win_mdi_init(w32_get_module_handle());
    win_layer_init();
    if (win_mdi_create_frame() != 0)
        return 1;
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    ditem_table_init();
    (void)argc;
    (void)argv;

    // A job in its final pass with a 640 x 480 output and every panel open.
    video_set_crop_rect({0, 0, int16_t(height), int16_t(width)});
    g_settings_current.output_format = format_quicktime;
    g_settings_process.output_format = format_quicktime;
    g_media_out.video_on = true;
    g_media_out.audio_on = true;
    g_process.state = process_compressing;
    g_process.pass_count = 1;
    g_process.pass_kind = pass_final;
    g_process.passes[0] = {pass_final, frames, 0};
    for (int p = 0; p < 4; ++p)
        g_prefs.set_u8(size_t(prefs_at_movie_pane) + size_t(p), 1);
    g_prefs.set_u8(prefs_at_minimize_preview, 0);
    qt_gworld frame = nullptr;
    const qt_rect bounds{0, 0, int16_t(height), int16_t(width)};
    if (qt_new_gworld(&frame, 32, &bounds, nullptr, 0) != 0)
        return 1;
    video_state.final_buffer = frame;
    video_state.frame_shown = 1;
    win_out_install();
    if (win_out_show() != 0)
        return 1;
    win_out_compression_started();
    QApplication::processEvents();

    std::vector<double> window_times, plain_times;
    QImage target(width, height, QImage::Format_RGB32);
    for (int run = 0; run < runs; ++run) {
        double spent = 0;
        for (int i = 0; i < frames; ++i) {
            paint_frame(qt_gworld_base(frame), qt_gworld_row_bytes(frame), i);
            g_process.passes[0].done = i;
            g_time_stats.pass_done = i;
            g_time_stats.pass_total = frames;
            g_time_stats.steps = i + 1;
            const double t0 = now_ms();
            win_out_invalidate(0x32, true, true);
            spent += now_ms() - t0;
            QApplication::processEvents();
        }
        window_times.push_back(spent / frames);
        // The plain side: the same frame into a QImage through QPainter.
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        spent = 0;
        for (int i = 0; i < frames; ++i) {
            paint_frame(pixels.data(), width * 4, i);
            const QImage source(pixels.data(), width, height, width * 4, QImage::Format_ARGB32);
            const double t0 = now_ms();
            QPainter painter(&target);
            painter.drawImage(0, 0, source);
            painter.end();
            spent += now_ms() - t0;
        }
        plain_times.push_back(spent / frames);
    }
    const double window = median(window_times), plain = median(plain_times);
    std::printf("output window redraw (0x32, 640x480, divider): %.3f ms a frame\n", window);
    std::printf("plain QPainter copy of the frame:               %.3f ms a frame\n", plain);
    std::printf("ratio window / plain: %.2f; under 4 ms: %s\n", window / std::max(plain, 1e-6), window < 4.0 ? "yes" : "no");
    win_out_dispose();
    return 0;
}
