// The settings window's output tab built from the application's own layouts for the stock
// setting "QT big progressive", its format changed QuickTime -> AVI -> MPEG-1 -> Windows Media
// -> QuickTime through the format pop-up as a click changes it (the format's codecs and sizes
// made consistent, items 2 to 22 refreshed, the groups re-stacked, the tab column worked out
// again, the window painted). Beside each change: the same tab for the same setting rebuilt
// from scratch (every widget made again, shown and painted). Medians of several runs, and their
// ratio.
// Run it on a display (xvfb-run -a build/bin/bench_settings_tab_output), or offscreen.
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab.h"
#include "app/windows/settings/win_set_tab_output.h"
#include "controls/ditem.h"
#include "engine/aiff/aiff_backend.h"
#include "engine/asf/asf_wiring.h"
#include "engine/avi/avi_backend.h"
#include "engine/avi/avi_codecs.h"
#include "engine/export/qtx.h"
#include "engine/export/qtx_format_list.h"
#include "engine/media_out.h"
#include "engine/mpeg/mpeg_backend.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_backend.h"
#include "engine/real/real_out.h"
#include "engine/source/media_in.h"
#include "engine/still/still.h"
#include "engine/wm/wm_backend.h"
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"
#include "settings/settings_tabs.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/settings_tab_bench.h"

namespace {

// Sets up the window, the format backends and the tab services, then drives the live output tab
// through a closed cycle of four format changes. The current settings record links the parts: the
// stock setting fills it, the pop-up's change is expected to write its output_format, and main
// reads that back before it trusts a timing. Each change is followed by a rebuild for the format
// just reached, so both figures describe the same resulting tab.
constexpr int runs = 15;
constexpr int16_t output_tab = 1;
// Compared with each step's median, not with single runs. Missing it changes only the printed
// verdict; the exit code stays 0.
constexpr double limit_ms = 30;
const gdi_rect pane{8, 292, 440, 628};

using tab_bench::median;
using tab_bench::now_ms;
using tab_bench::pump;
using tab_bench::window_proc;

bool format_info(uint8_t selector, settings_format_flags* out)
{
    // Must run before the flags are read, since they are taken from g_media_out for this selector.
    media_update_format_info(selector);
    *out = settings_format_flags{g_media_out.format_video, g_media_out.format_audio, g_media_out.format_still};
    return true;
}

// What the settings window does when the setting's tabs may have changed.
void update_tabs()
{
    // Recompute comes first, so that placing works from the new set of tabs.
    win_set_tabs_recompute(0);
    win_set_tabs_place(0);
}

// Turns a format code into its place in the pop-up, counted from 1: a match at list index 2 gives
// 3. A format that is not listed gives 0, which is no entry's position.
int16_t position_of(int16_t format)
{
    const win_set_format_entry* list = win_set_format_menu();
    for (int16_t i = 0; i < win_set_format_count(); ++i)
        if (list[i].format == format)
            return int16_t(i + 1);
    return 0;
}

// One format change with its samples. Both vectors gain one value per measured run, so they stay
// equally long.
struct step {
    const char* name;
    int16_t format;
    std::vector<double> change, rebuild;
};

}  // namespace

int main()
{
    w32_init();
    if (ditem_table_init() != 0)
        return 1;
    qt_backend_install();
    avi_backend_install();
    asf_backend_install();
    wm_backend_install();
    real_backend_install();
    aiff_backend_install();
    still_backend_install();
    qtx_backend_install();
    mpeg_backend_install();
    avi_init();
    // Only the format query is supplied; the other four services are left null.
    static const settings_tab_services services{format_info, nullptr, nullptr, nullptr, nullptr};
    settings_tab_services_install(&services);
    win_set_tabs_init();
    win_set_tab_output_install();
    qtx_list_build();
    settings_record& current = settings_copy_by_selector(settings_sel_current);
    if (!settings_stock_apply("QT big progressive", current)) {
        std::fprintf(stderr, "bench_settings_tab_output: no stock setting \"QT big progressive\"\n");
        return 1;
    }
    g_process.state = process_idle_state;
    w32_wndclass wc{};
    wc.proc = window_proc;
    wc.class_name = "OutputTabBenchWindow";
    w32_register_class(&wc);
    w32_hwnd window = w32_create_window(0, "OutputTabBenchWindow", "Output", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480,
                                        nullptr, 0, nullptr, nullptr);
    w32_show_window(window, SW_SHOWNORMAL);
    // The bar spans the pane's full height and its rightmost 16 pixels.
    const ditem_rect bar_rect{int16_t(pane.top), int16_t(pane.right - 16), int16_t(pane.bottom), int16_t(pane.right)};
    int32_t bar = 0;
    ditem_create(&bar, window, ditem_scroll_bar, &bar_rect, "", 0, 0, 0, nullptr, 0, 1, true);
    win_set_panes_init();
    win_set_pane_host host;
    host.window = window;
    host.pane = pane;
    host.scroll_bar = bar;
    // Set before the host is attached, so the panes can have the tab column worked out again when
    // a format change alters it; that work then counts in the measured time.
    host.update_tabs = update_tabs;
    win_set_panes_attach(&host);
    win_set_panes_use_layouts(0);
    win_set_build_tab_panes(output_tab);
    pump();
    // With no groups there is nothing to measure, so stop before timing an empty pane.
    if (win_set_group_count() == 0) {
        std::fprintf(stderr, "bench_settings_tab_output: the output tab's layouts were not found\n");
        return 1;
    }

    // The order matters: each step starts from the format the one before it left, and the last
    // returns to QuickTime. Reordering them would make the names wrong.
    std::vector<step> steps = {{"QuickTime -> AVI", format_avi, {}, {}},
                               {"AVI -> MPEG-1", format_mpeg1, {}, {}},
                               {"MPEG-1 -> Windows Media", format_windows_media, {}, {}},
                               {"Windows Media -> QuickTime", format_quicktime, {}, {}}};
    for (int run = -1; run < runs; ++run) {  // run -1 warms fonts and styles up
        // Every run starts again from the stock setting, and the rebuild below makes the controls
        // match the record before the first step.
        settings_stock_apply("QT big progressive", current);
        win_set_build_tab_panes(output_tab);
        pump();
        for (step& s : steps) {
            const double t0 = now_ms();
            // The control id works out as 10101 for tab 1, and the entry passed is the pop-up
            // position counted from 1.
            win_set_control_changed(window, output_tab * 10000 + 101, position_of(s.format));
            pump();
            // The grab renders the widget tree, so painting is inside the measured time.
            window->widget->grab();
            const double changed = now_ms() - t0;
            // A refused change would leave little to refresh and give a falsely quick sample, so
            // the bench ends instead. The clock was read above, which keeps this check out of the
            // figure.
            if (current.output_format != s.format) {
                std::fprintf(stderr, "bench_settings_tab_output: %s did not take\n", s.name);
                return 1;
            }
            const double t1 = now_ms();
            // Also leaves freshly made panes for the next step, so no change starts from widgets
            // reused by an earlier one.
            win_set_build_tab_panes(output_tab);
            pump();
            window->widget->grab();
            const double rebuilt = now_ms() - t1;
            if (run >= 0) {
                s.change.push_back(changed);
                s.rebuild.push_back(rebuilt);
            }
        }
    }
    // The count is taken after the last rebuild, so it describes the tab as it stands for
    // QuickTime.
    std::printf("output tab, \"QT big progressive\", %d dialog items with the window's scroll bar; medians of %d runs\n",
                ditem_count(), runs);
    std::printf("  %-28s %10s %10s %7s\n", "format change", "change ms", "rebuild ms", "ratio");
    bool met = true;
    for (const step& s : steps) {
        const double a = median(s.change), b = median(s.rebuild);
        // One median above the limit settles the verdict for all steps; exactly 30 ms still
        // passes. A ratio below 1 means the change costs less than a rebuild, as 12 ms against 48
        // ms gives 0.25.
        met = met && a <= limit_ms;
        std::printf("  %-28s %10.2f %10.2f %7.2f\n", s.name, a, b, a / b);
    }
    std::printf("each change within %.0f ms: %s\n", limit_ms, met ? "met" : "NOT met");
    win_set_panes_free();
    ditem_table_free();
    return 0;
}
