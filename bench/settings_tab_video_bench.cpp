// The settings window's video tab (tab 5) built from the program's own layouts for the stock
// setting "QT big progressive", with its real refresh and change handlers:
// - a change of compressor (Cinepak and Sorenson Video in turn): the change handler's refresh
//   of 11 groups, the re-stack from group 2 and the Sorenson tab's visibility, to the painted
//   window; target 30 ms;
// - one step of the spatial-quality slider (the compressor's quality answer and the refresh of
//   group 3, to the painted window) beside a plain QSlider whose handler does nothing, stepped
//   and painted the same way; target 8 ms a step. Medians, and the ratio.
// Run it on a display (xvfb-run -a build/bin/bench_settings_tab_video), or offscreen.
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_video.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_vcodec.h"
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <QApplication>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/settings_tab_bench.h"

namespace {

constexpr int runs = 21;
constexpr int16_t video_tab = 5;
const gdi_rect pane{8, 292, 440, 628};

using tab_bench::median;
using tab_bench::now_ms;
using tab_bench::pump;
using tab_bench::window_proc;

// The compressor pop-up's entry of a compressor, 0 when it is not offered.
int32_t entry_of(const char* name)
{
    for (size_t i = 0; i < g_qt_vcodecs.menu_names.size(); ++i)
        if (g_qt_vcodecs.menu_names[i] == name)
            return int32_t(i) + 1;
    return 0;
}

}  // namespace

int main()
{
    w32_init();
    if (ditem_table_init() != 0)
        return 1;
    qt_codecs_init();
    settings_record& current = settings_copy_by_selector(settings_sel_current);
    if (!settings_stock_apply("QT big progressive", current)) {
        std::fprintf(stderr, "bench_settings_tab_video: no stock setting \"QT big progressive\"\n");
        return 1;
    }
    current.output_format = 1;
    current.tracks_video_tracks_action = 2;
    current.option_set(video_tab, 1, 1);
    current.option_set(video_tab, 3, 1);
    current.option_set(video_tab, 15, 0);
    g_process.state = process_idle_state;
    w32_wndclass wc{};
    wc.proc = window_proc;
    wc.class_name = "VideoTabBenchWindow";
    w32_register_class(&wc);
    w32_hwnd window = w32_create_window(0, "VideoTabBenchWindow", "Video", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480,
                                        nullptr, 0, nullptr, nullptr);
    w32_show_window(window, SW_SHOWNORMAL);
    const ditem_rect bar_rect{int16_t(pane.top), int16_t(pane.right - 16), int16_t(pane.bottom), int16_t(pane.right)};
    int32_t bar = 0;
    ditem_create(&bar, window, ditem_scroll_bar, &bar_rect, "", 0, 0, 0, nullptr, 0, 1, true);
    win_set_panes_init();
    win_set_tab_video_install();
    win_set_pane_host host;
    host.window = window;
    host.pane = pane;
    host.scroll_bar = bar;
    win_set_panes_attach(&host);
    win_set_panes_use_layouts(0);
    win_set_build_tab_panes(video_tab);
    pump();
    if (win_set_group_count() < 45) {
        std::fprintf(stderr, "bench_settings_tab_video: the video tab's layouts were not found (%d groups)\n",
                     win_set_group_count());
        return 1;
    }
    const int32_t cinepak = entry_of("Cinepak");
    const int32_t sorenson = entry_of("Sorenson Video");
    if (!cinepak || !sorenson) {
        std::fprintf(stderr, "bench_settings_tab_video: Cinepak or Sorenson Video is not offered\n");
        return 1;
    }

    std::vector<double> compressor;
    for (int i = 0; i <= runs; ++i) {
        const double t0 = now_ms();
        win_set_control_changed(window, win_set_item_id(1, 1), i % 2 ? cinepak : sorenson);
        pump();
        window->widget->grab();
        if (i > 0)  // the first is a warm-up
            compressor.push_back(now_ms() - t0);
    }

    // The slider steps on Sorenson Video (its quality group shows while no data rate is set).
    win_set_control_changed(window, win_set_item_id(1, 1), sorenson);
    pump();
    std::vector<double> ours;
    for (int i = 0; i <= runs * 2; ++i) {
        const double t0 = now_ms();
        win_set_control_changed(window, win_set_item_id(3, 1), 40 + i);
        pump();
        window->widget->grab();
        if (i > 0)
            ours.push_back(now_ms() - t0);
    }
    const uint32_t quality = current.video_encode_quicktime_spatial_quality_value;
    // The same steps without painting: the change as the panes handle it.
    std::vector<double> handled;
    for (int i = 0; i <= runs * 2; ++i) {
        const double t0 = now_ms();
        win_set_control_changed(window, win_set_item_id(3, 1), 40 + i);
        pump();
        if (i > 0)
            handled.push_back(now_ms() - t0);
    }

    auto* plain = new QWidget();
    plain->resize(636, 480);
    auto* slider = new QSlider(Qt::Horizontal, plain);
    slider->setRange(0, 100);
    slider->setGeometry(pane.left + 16, 60, 260, 24);
    QObject::connect(slider, &QSlider::valueChanged, [](int) {});
    plain->show();
    QApplication::processEvents();
    std::vector<double> theirs;
    for (int i = 0; i <= runs * 2; ++i) {
        const double t0 = now_ms();
        slider->setValue(40 + i);
        QApplication::processEvents();
        plain->grab();
        if (i > 0)
            theirs.push_back(now_ms() - t0);
    }

    const double change = median(compressor), step = median(ours), plain_step = median(theirs);
    std::printf("tab 5 of \"QT big progressive\" from the program's layouts: %d groups, %d dialog items\n",
                win_set_group_count(), ditem_count());
    std::printf("  compressor change (11 groups refreshed, re-stack from 2)  %7.2f ms   (target 30 ms)\n", change);
    std::printf("  quality slider step (quality %u at its last step)          %7.2f ms   (target 8 ms)\n", quality,
                step);
    std::printf("  the same step, not painted                                %7.2f ms\n", median(handled));
    std::printf("  plain QSlider step, empty handler                         %7.2f ms\n", plain_step);
    std::printf("  ratio                                                     %7.2f\n", step / plain_step);
    delete plain;
    win_set_dispose_tab_panes();
    win_set_panes_free();
    ditem_table_free();
    return 0;
}
