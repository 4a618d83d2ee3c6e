// The settings window's Audio tab (tab 8, 28 groups from the program's own layouts) over the
// stock setting "QT big progressive": the time a change of the sound compressor takes (the
// refresh of the 19 groups that depend on it, the re-stack and the painted window), and the
// time of a refresh of the resulting data-rate line beside a bare call of the data-rate
// computation it shows. Medians of several runs. Run it on a display
// (xvfb-run -a build/bin/bench_settings_tab_audio), or offscreen.
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_audio.h"
#include "controls/ditem.h"
#include "engine/avi/avi_codecs.h"
#include "engine/compress.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/source/audio_checks.h"
#include "engine/wm/wm_tables.h"
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/settings_tab_bench.h"

namespace {

constexpr int runs = 31;
constexpr int16_t audio_tab = win_set_audio_tab;
const gdi_rect pane{8, 292, 440, 628};

using tab_bench::median;
using tab_bench::now_ms;
using tab_bench::pump;
using tab_bench::window_proc;

// The compressor pop-up's entry e chosen, up to the painted window.
double time_compressor_change(w32_hwnd window, int32_t entry)
{
    const double t0 = now_ms();
    win_set_control_changed(window, int32_t(audio_tab) * 10000 + 101, entry);
    pump();
    window->widget->grab();
    return now_ms() - t0;
}

}  // namespace

int main()
{
    w32_init();
    if (ditem_table_init() != 0)
        return 1;
    compress_init();
    avi_init();
    wm_codec_table_init();
    settings_record& current = settings_copy_by_selector(settings_sel_current);
    if (!settings_stock_apply("QT big progressive", current)) {
        std::fprintf(stderr, "bench_settings_tab_audio: no stock setting \"QT big progressive\"\n");
        return 1;
    }
    for (int16_t item = 1; item <= 28; ++item)
        settings_option_set(0, audio_tab, uint8_t(item), 1);
    g_process.state = process_idle_state;
    w32_wndclass wc{};
    wc.proc = window_proc;
    wc.class_name = "AudioTabBenchWindow";
    w32_register_class(&wc);
    w32_hwnd window = w32_create_window(0, "AudioTabBenchWindow", "Audio", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480,
                                        nullptr, 0, nullptr, nullptr);
    w32_show_window(window, SW_SHOWNORMAL);
    const ditem_rect bar_rect{int16_t(pane.top), int16_t(pane.right - 16), int16_t(pane.bottom), int16_t(pane.right)};
    int32_t bar = 0;
    ditem_create(&bar, window, ditem_scroll_bar, &bar_rect, "", 0, 0, 0, nullptr, 0, 1, true);
    win_set_panes_init();
    win_set_pane_host host;
    host.window = window;
    host.pane = pane;
    host.scroll_bar = bar;
    win_set_panes_attach(&host);
    win_set_panes_use_layouts(0);
    win_set_build_tab_panes(audio_tab);
    pump();
    if (win_set_group_count() < 28) {
        std::fprintf(stderr, "bench_settings_tab_audio: the tab built %d groups (%s)\n", win_set_group_count(),
                     win_set_panes_stop_reason().c_str());
        return 1;
    }

    // Two compressors of the QuickTime list in turn (the first two entries of the pop-up).
    std::vector<double> change;
    time_compressor_change(window, 2);
    time_compressor_change(window, 3);
    for (int i = 0; i < runs; ++i)
        change.push_back(time_compressor_change(window, 2 + i % 2));

    // The data-rate line beside the computation it shows: with the compressor's ratio cached,
    // and with it marked stale before each (as after a change of rate, size or channels).
    constexpr int calls = 200;
    g_media_out.audio_on = g_media_out.format_audio = true;
    volatile int32_t sink = 0;
    struct pair {
        std::vector<double> line, bare;
    } cached, stale;
    for (int i = 0; i < runs; ++i)
        for (bool mark : {false, true}) {
            pair& p = mark ? stale : cached;
            double t0 = now_ms();
            for (int k = 0; k < calls; ++k) {
                if (mark)
                    qt_acomp_rate_changed();
                win_set_audio_refresh(28);
            }
            p.line.push_back((now_ms() - t0) / calls);
            t0 = now_ms();
            for (int k = 0; k < calls; ++k) {
                if (mark)
                    qt_acomp_rate_changed();
                sink = sink + audio_calc_datarate_out(0, current);
            }
            p.bare.push_back((now_ms() - t0) / calls);
        }
    const double c = median(change);
    std::printf("tab 8, %d groups (%d dialog items), \"QT big progressive\":\n", win_set_group_count(), ditem_count());
    std::printf("  compressor change (19 groups refreshed, re-stacked, painted)  %8.3f ms  (target 30 ms)\n", c);
    for (const auto& [name, p] : {std::pair<const char*, const pair&>{"ratio cached", cached}, {"ratio marked stale", stale}}) {
        const double l = median(p.line), b = median(p.bare);
        std::printf("  %s:\n    data-rate line refresh        %8.4f ms  (target 2 ms)\n"
                    "    bare audio_calc_datarate_out  %8.4f ms\n    ratio line / bare             %8.2f\n",
                    name, l, b, b > 0 ? l / b : 0.0);
    }
    win_set_dispose_tab_panes();
    win_set_panes_free();
    ditem_table_free();
    return 0;
}
