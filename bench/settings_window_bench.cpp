// The advanced settings window in a real frame:
// - the list filled with 5,000 settings in 50 folders (the model and its check-mark tree, shown
//   and painted) beside a plain QTreeWidget filled with the same names the same way; the ratio
//   (goal: at most 1.5);
// - the window opened on the summary page of a QuickTime setting, from nothing to painted
//   (goal: at most 100 ms);
// - the summary page drawn again (goal: at most 16 ms).
// Each figure is the median of several runs. Run it on a display (xvfb-run -a
// build/bin/bench_settings_window); ZENTREL_HOME and TMPDIR point into a fresh folder.
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/settings/win_set.h"
#include "app/windows/settings/win_set_view.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "platform/win/win.h"
#include "settings/settings_current.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int runs = 9;
constexpr int folders = 50;
constexpr int per_folder = 100;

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

// Qt's events, then the program's own queue (where a paint waits for the window's update
// routine), then Qt's again to show what was drawn.
void settle()
{
    for (int pass = 0; pass < 2; ++pass) {
        QApplication::processEvents();
        for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
            w32_dispatch_message(&msg);
    }
    QApplication::processEvents();
}

std::string folder_name(int f)
{
    return "Folder " + std::to_string(f);
}

std::string setting_name(int f, int i)
{
    return "Setting " + std::to_string(f) + "-" + std::to_string(i);
}

// The model's entries: each folder followed by its settings, in tree order.
std::vector<win_set_list_entry> entries()
{
    std::vector<win_set_list_entry> out;
    out.reserve(folders * (per_folder + 1));
    for (int f = 0; f < folders; ++f) {
        out.push_back({folder_name(f), true, 0, false});
        for (int i = 0; i < per_folder; ++i)
            out.push_back({setting_name(f, i), false, 1, false});
    }
    return out;
}

// The whole fill up to the painted window; `filled` receives the part before the window's
// events (the model and its tree), without the repaint of the window the tree's change asks for.
double fill_ours(const std::vector<win_set_list_entry>& list, double* filled)
{
    const double start = now_ms();
    win_set_now().list.fill_from(list);
    win_set_view_fill_list();
    *filled = now_ms() - start;
    settle();
    return now_ms() - start;
}

// The same names into a plain tree of the same size, folders at the root, the root sorted.
double fill_plain(QTreeWidget* tree)
{
    const double start = now_ms();
    tree->clear();
    for (int f = 0; f < folders; ++f) {
        auto* folder = new QTreeWidgetItem(tree, QStringList(QString::fromStdString(folder_name(f))));
        for (int i = 0; i < per_folder; ++i)
            new QTreeWidgetItem(folder, QStringList(QString::fromStdString(setting_name(f, i))));
    }
    tree->sortItems(0, Qt::AscendingOrder);
    settle();
    return now_ms() - start;
}

double open_on_summary()
{
    const double start = now_ms();
    win_set_select(win_set_summary_tab);
    settle();
    return now_ms() - start;
}

// The window's update routine runs from the paint message the invalidation queues.
double redraw_summary()
{
    const double start = now_ms();
    win_set_view_invalidate_all();
    settle();
    return now_ms() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/zentrel-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("ZENTREL_HOME", folder, 1);
    setenv("TMPDIR", folder, 1);
    w32_init();
    if (app_res_open() != 0 || prefs_init(nullptr) != 0) {
        std::fprintf(stderr, "the resources or the preferences did not open\n");
        return 1;
    }
    app_set_quiet();
    if (win_mdi_init(w32_get_module_handle()) != 0)
        return 1;
    win_layer_init();
    if (win_mdi_create_frame() != 0 || ditem_table_init() != 0)
        return 1;
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    win_set_init();
    settle();
    (void)argc;
    (void)argv;

    // Opening on the summary of a QuickTime setting, from no window to the painted window.
    if (!settings_stock_apply("QT 2X CD-ROM, Cinepak", settings_copy_by_selector(settings_sel_current)))
        return 1;
    std::vector<double> open;
    for (int r = 0; r < runs; ++r) {
        open.push_back(open_on_summary());
        win_set_dispose();
        settle();
    }
    win_set_select(win_set_summary_tab);
    settle();
    std::vector<double> redraw;
    for (int r = 0; r < 4 * runs; ++r)
        redraw.push_back(redraw_summary());

    // The list beside a plain tree of the same size in the same frame.
    const std::vector<win_set_list_entry> list = entries();
    QTreeWidget plain;
    plain.resize(172, 400);
    plain.show();
    std::vector<double> ours;
    std::vector<double> ours_filled;
    std::vector<double> theirs;
    for (int r = 0; r < runs; ++r) {
        double filled = 0;
        ours.push_back(fill_ours(list, &filled));
        ours_filled.push_back(filled);
        theirs.push_back(fill_plain(&plain));
    }
    std::printf("list fill, %d settings in %d folders: %.1f ms to the painted window (%.1f ms of it the model and "
                "its tree), plain QTreeWidget %.1f ms; ratio %.2f (goal <= 1.5), tree alone %.2f\n",
                folders * per_folder, folders, median(ours), median(ours_filled), median(theirs),
                median(ours) / median(theirs), median(ours_filled) / median(theirs));
    std::printf("open on the summary of a QuickTime setting: %.1f ms (goal <= 100)\n", median(open));
    std::printf("summary page redraw: %.2f ms (goal <= 16)\n", median(redraw));
    win_set_shutdown();
    return 0;
}
