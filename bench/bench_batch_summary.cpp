// The batch window's settings summary beside plain Qt text drawing: the summaries of a stock
// setting computed once, then the expanded summary box painted again and again (its header,
// preset bar and the lines it holds), and the 17 title-and-text lines of every tab drawn by the
// input window's variant; against QPainter drawText of the same title-and-text pairs on a
// QImage of the same size. Prints both times, the ratios, and how often the summaries were
// worked out while painting (a counter on the summary's format query: none is expected while
// the box paints, since the box draws the texts computed at the setting's change).
// Run it offscreen (QT_QPA_PLATFORM=offscreen) or on a display.
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_layout.h"
#include "app/windows/batch/win_process_presets.h"
#include "app/windows/batch/win_process_summary.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/w32_internal.h"
#include "settings/settings_current.h"
#include "settings/settings_summary.h"
#include "settings/settings_tabs.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int paints = 2000;
constexpr int runs = 5;
long long g_format_queries = 0;  // the summaries' format queries
long long g_tab_queries = 0;     // the tab choice's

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

bool counted_format(uint8_t, settings_format_flags* out)
{
    ++g_format_queries;
    *out = settings_format_flags{true, true, false};
    return true;
}

bool counted_tabs(uint8_t, settings_format_flags* out)
{
    ++g_tab_queries;
    *out = settings_format_flags{true, true, false};
    return true;
}

struct pair_text {
    std::string title;
    std::string text;
};

// QPainter drawing the pairs as the box lays them out: title bold at 25, text at 110, 17 apart.
double qpainter_ms(const std::vector<pair_text>& pairs, int width, int height, int top)
{
    QImage image(width, height, QImage::Format_RGB32);
    QFont plain("DejaVu Sans");
    plain.setPixelSize(11);
    QFont bold = plain;
    bold.setBold(true);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double t0 = now_ms();
        for (int i = 0; i < paints; ++i) {
            QPainter p(&image);
            p.fillRect(0, 0, width, height, QColor(0xDD, 0xDD, 0xDD));
            int y = top;
            for (const pair_text& pair : pairs) {
                p.setFont(bold);
                p.drawText(25, y + 11, QString::fromStdString(pair.title));
                p.setFont(plain);
                p.drawText(110, y + 11, QString::fromStdString(pair.text));
                y += 17;
            }
        }
        times.push_back(now_ms() - t0);
    }
    return median(times);
}

}  // namespace

int main()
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
    win_process_batch_install();
    win_mdi_init(w32_get_module_handle());
    win_layer_init();
    if (win_mdi_create_frame() != 0)
        return 1;
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    ditem_table_init();
    win_process_window_install();
    settings_init();
    if (win_process_create() != 0 || !win_process_window())
        return 1;
    static settings_summary_services summary{};
    summary.format_info = counted_format;
    settings_summary_services_install(&summary);
    static const settings_tab_services tabs{counted_tabs, nullptr, nullptr, nullptr, nullptr};
    settings_tab_services_install(&tabs);
    // One entry with a stock setting, the box expanded.
    batch_entry entry{};
    std::snprintf(entry.source_path, sizeof entry.source_path, "%s/clip.mov", home);
    std::snprintf(entry.setting_name, sizeof entry.setting_name, "%s", "QT big progressive");
    g_batch.entries.push_back(entry);
    if (settings_load_named("QT big progressive") != 0)
        return 1;
    win_process_toggle_summary();
    QApplication::processEvents();

    // The setting changes once: its summaries are worked out, then the box paints.
    const long long before_compute = g_format_queries;
    const double c0 = now_ms();
    win_process_compute_summaries();
    const double compute_ms = now_ms() - c0;
    const long long compute_queries = g_format_queries - before_compute;
    const long long before_paints = g_format_queries;
    std::vector<double> box_times;
    for (int run = 0; run < runs; ++run) {
        const double t0 = now_ms();
        for (int i = 0; i < paints; ++i)
            win_process_draw_summary_box();
        box_times.push_back(now_ms() - t0);
    }
    // The lines alone, as the box draws them after its header.
    std::vector<double> only_lines;
    for (int run = 0; run < runs; ++run) {
        const double t0 = now_ms();
        for (int i = 0; i < paints; ++i)
            win_process_draw_summary(0, 0);
        only_lines.push_back(now_ms() - t0);
    }
    const long long box_queries = g_format_queries - before_paints;
    const long long box_tab_queries = g_tab_queries;
    // The pairs the box shows, and all 17.
    std::vector<pair_text> shown;
    std::vector<pair_text> all;
    char title[text_res_buffer_size];
    for (int tab = 1; tab <= settings_tab_count; ++tab) {
        text_res_list_item(3000, int16_t(tab), title);
        all.push_back({title, win_process_summary_text(tab)});
    }
    const qt_rect box = win_process_current_geometry().summary;
    const int box_lines = std::max(0, (box.bottom - box.top - 44) / 17);
    bool visible[settings_tab_count];
    winset_tabs_vis(settings_sel_current, visible);
    for (int tab = 1; tab <= settings_tab_count && int(shown.size()) < box_lines; ++tab)
        if (visible[tab - 1])
            shown.push_back(all[size_t(tab - 1)]);
    const double box_ours = median(box_times);
    const double box_theirs = qpainter_ms(shown, box.right - box.left, box.bottom - box.top, 44);

    // The 17 lines of the input window's variant, each paint working its texts out.
    settings_tab_services_install(nullptr);
    qt_gworld port = nullptr;
    const qt_rect bounds{0, 0, int16_t(44 + 17 * 17 + 10), 450};
    qt_new_gworld(&port, 32, &bounds, nullptr, 0);
    window_record panel;
    panel.port = port;
    std::vector<double> lines_times;
    const long long before_lines = g_format_queries;
    for (int run = 0; run < runs; ++run) {
        const double t0 = now_ms();
        for (int i = 0; i < paints; ++i)
            win_process_summary_draw(nullptr, &panel, bounds, true, qt_rgb_color{0, 0, 0});
        lines_times.push_back(now_ms() - t0);
    }
    const long long lines_queries = g_format_queries - before_lines;
    const double lines_ours = median(lines_times);
    const double lines_theirs = qpainter_ms(all, 450, bounds.bottom, 44);

    std::printf("paints: %d, median of %d runs; setting: QT big progressive\n", paints, runs);
    std::printf("summaries worked out once: %.3f ms (%lld format queries)\n", compute_ms, compute_queries);
    std::printf("expanded batch box (%zu lines shown): %.1f ms (%.1f us a paint); format queries while painting: "
                "%lld (tab choices %lld)\n", shown.size(), box_ours, box_ours * 1000 / paints, box_queries, box_tab_queries);
    std::printf("QPainter drawText of the same %zu pairs: %.1f ms (%.1f us a paint)\n", shown.size(), box_theirs,
                box_theirs * 1000 / paints);
    std::printf("ratio (box / QPainter): %.2f\n", box_ours / box_theirs);
    std::printf("the box's lines alone: %.1f ms (%.1f us a paint); ratio (lines / QPainter): %.2f\n",
                median(only_lines), median(only_lines) * 1000 / paints, median(only_lines) / box_theirs);
    std::printf("17 lines of the input window's variant (texts worked out each paint): %.1f ms (%.1f us a paint); "
                "format queries: %lld\n", lines_ours, lines_ours * 1000 / paints, lines_queries);
    std::printf("QPainter drawText of the 17 pairs: %.1f ms (%.1f us a paint)\n", lines_theirs,
                lines_theirs * 1000 / paints);
    std::printf("ratio (17 lines / QPainter): %.2f\n", lines_ours / lines_theirs);
    qt_dispose_gworld(port);
    g_batch.entries.clear();
    win_process_dispose();
    return 0;
}
