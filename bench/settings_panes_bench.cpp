// The settings window's video tab (tab 5: 45 pane groups) for the stock setting "QT big
// progressive", built from its layouts with every group refreshed, beside a plain QWidget
// given the same widgets at the same places: the time from an empty pane to the painted
// window, each the median of several runs, and their ratio. Both windows hold the pane's
// scroll bar, and both turn the same message loop until it is idle (which paints the window
// on the screen) before the window is grabbed; each side's leftovers (the repaint of the
// emptied pane) are settled before the other side's timing starts. Then a change in a
// 28-group tab (group 20's check box off) and the share of the pane it invalidates.
// Run it on a display (xvfb-run -a build/bin/bench_settings_panes), or offscreen.
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int runs = 15;
constexpr int16_t video_tab = 5;
constexpr int16_t change_tab = 8;
const gdi_rect pane{8, 292, 440, 628};
constexpr int title_row = 20;  // a group's controls stand below its title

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

struct control {
    const char* kind;
    int16_t left, top, right, bottom;
};

// The controls of group i: a pop-up with a text field, or check boxes, a slider or a row of
// buttons, as the video tab's groups have (45 groups, 198 controls: the table holds them).
std::vector<control> controls_of(int i)
{
    switch (i % 5) {
    case 0: return {{"popup", 0, 0, 180, 18}, {"edit", 190, 0, 250, 18}, {"text", 256, 2, 310, 16}, {"check", 0, 24, 200, 40}};
    case 1: return {{"check", 0, 0, 140, 16}, {"check", 150, 0, 300, 16}, {"edit", 0, 22, 60, 40}, {"text", 66, 24, 160, 40},
                    {"slider", 0, 46, 250, 70}};
    case 2: return {{"popup", 0, 0, 220, 18}, {"text", 0, 24, 300, 40}, {"button", 226, 0, 300, 18}};
    case 3: return {{"radio", 0, 0, 90, 16}, {"radio", 100, 0, 190, 16}, {"radio", 200, 0, 290, 16},
                    {"edit", 0, 22, 60, 40}, {"text", 66, 24, 160, 40}, {"check", 0, 46, 200, 62}};
    default: return {{"popup", 0, 0, 150, 18}, {"popup", 160, 0, 300, 18}, {"check", 0, 24, 200, 40}, {"text", 0, 46, 300, 62}};
    }
}

std::string layout_source(int16_t tab, int groups)
{
    std::string s;
    for (int i = 1; i <= groups; ++i) {
        s += "PANl " + std::to_string(tab * 100 + i) + " \"Option group " + std::to_string(i) + "\" fixed=" +
             (i % 7 == 1 ? "1" : "0") + " help=\"What group " + std::to_string(i) + " sets\"\n";
        int k = 0;
        for (const control& c : controls_of(i)) {
            const bool slider = std::strcmp(c.kind, "slider") == 0;
            s += std::string("  ") + c.kind + " \"Label " + std::to_string(++k) + "\" " + std::to_string(c.left) + " " +
                 std::to_string(c.top + title_row) + " " + std::to_string(c.right) + " " +
                 std::to_string(c.bottom + title_row) +
                 (slider ? " 0 100" : " 0 4") + "\n";
        }
    }
    return s;
}

// The 28-group tab of the change: one check box a group, three in group 20.
std::string change_source()
{
    std::string s;
    for (int i = 1; i <= 28; ++i) {
        s += "PANl " + std::to_string(change_tab * 100 + i) + " \"Group " + std::to_string(i) + "\" fixed=0\n";
        for (int k = 0; k < (i == 20 ? 3 : 1); ++k)
            s += "  check \"c\" 0 " + std::to_string(20 * k) + " 120 " + std::to_string(20 * k + 16) + " 0 0\n";
    }
    return s;
}

void show_all(int16_t item)
{
    win_set_group_show(item, true);
    win_set_controls_show(item, 1, 20, true);
}

w32_lresult window_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    if (win_set_panes_scroll_message(message, wparam, lparam))
        return 0;
    if (ditem_window_message(hwnd, message, wparam, lparam, &result))
        return result;
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

void pump()
{
    w32_msg msg{};
    while (w32_peek_message(&msg, nullptr, true))
        w32_dispatch_message(&msg);
    QApplication::processEvents();
}

int16_t open_layouts(const std::string& folder, const std::string& source, const char* rescomp)
{
    std::ofstream(folder + "/layouts.src") << source;
    const std::string command = std::string("'") + rescomp + "' -o '" + folder + "/layouts.#res' '" + folder +
                                "/layouts.src'";
    if (std::system(command.c_str()) != 0)
        return -1;
    const std::string file = folder + "/layouts";
    tb_fsspec spec{};
    spec.name[0] = static_cast<unsigned char>(file.size());
    std::memcpy(spec.name + 1, file.data(), file.size());
    const int16_t previous = tb_res_current();
    const int16_t ref = tb_res_open(&spec, tb_perm_read);
    tb_res_use(previous);
    return ref;
}

QWidget* make_qt_widget(const char* kind, QWidget* parent)
{
    if (!std::strcmp(kind, "popup"))
        return new QComboBox(parent);
    if (!std::strcmp(kind, "edit"))
        return new QLineEdit(parent);
    if (!std::strcmp(kind, "text"))
        return new QLabel(parent);
    if (!std::strcmp(kind, "slider"))
        return new QScrollBar(Qt::Horizontal, parent);
    if (!std::strcmp(kind, "button"))
        return new QPushButton(parent);
    if (!std::strcmp(kind, "radio"))
        return new QCheckBox(parent);
    return new QCheckBox(parent);
}

// The plain side: the same widgets at the places the panes give them, created hidden, then
// shown, the window painted. Each takes the keyboard focus as the program's controls do (Tab
// walks every control, labels included).
double time_plain(QWidget* window)
{
    const double t0 = now_ms();
    std::vector<QWidget*> made;
    int32_t y = pane.top;
    for (int i = 1; i <= 45; ++i) {
        auto* title = new QCheckBox(QStringLiteral("Option group %1").arg(i), window);
        title->setFocusPolicy(Qt::StrongFocus);
        title->setGeometry(pane.left + 4, y + 4, 140, 16);
        made.push_back(title);
        int32_t lowest = y + 20;
        int k = 0;
        for (const control& c : controls_of(i)) {
            QWidget* w = make_qt_widget(c.kind, window);
            w->setFocusPolicy(Qt::StrongFocus);
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                b->setText(QStringLiteral("Label %1").arg(++k));
            else if (auto* l = qobject_cast<QLabel*>(w))
                l->setText(QStringLiteral("Label %1").arg(++k));
            w->setGeometry(pane.left + 16 + c.left, y + 4 + title_row + c.top, c.right - c.left, c.bottom - c.top);
            lowest = std::max<int32_t>(lowest, y + 4 + title_row + c.bottom);
            made.push_back(w);
        }
        y += 4 + std::max<int32_t>(20, lowest - y);
    }
    for (QWidget* w : made)
        if (w->geometry().bottom() <= pane.bottom)
            w->show();
    pump();
    window->grab();
    const double ms = now_ms() - t0;
    for (QWidget* w : made)
        delete w;
    pump();
    return ms;
}

double time_panes(w32_hwnd window)
{
    const double t0 = now_ms();
    win_set_build_tab_panes(video_tab);
    pump();
    window->widget->grab();
    const double ms = now_ms() - t0;
    win_set_dispose_tab_panes();
    pump();
    return ms;
}

// The invalidated pixels of the pane (a rectangle may be invalidated more than once).
std::vector<uint8_t> g_invalid;
constexpr int32_t tall_pane_bottom = 800;

void add_area(const gdi_rect& r)
{
    const int32_t width = pane.right - pane.left;
    for (int32_t y = std::max(r.top, pane.top); y < std::min(r.bottom, tall_pane_bottom); ++y)
        for (int32_t x = std::max(r.left, pane.left); x < std::min(r.right, pane.right); ++x)
            g_invalid[size_t((y - pane.top) * width + (x - pane.left))] = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    w32_init();
    if (ditem_table_init() != 0)
        return 1;
    char folder_template[] = "/tmp/zentrel-panes-bench-XXXXXX";
    const char* folder = mkdtemp(folder_template);
    const std::string rescomp = (std::filesystem::path(argv[0]).parent_path() / "rescomp").string();
    const int16_t layouts = folder ? open_layouts(folder, layout_source(video_tab, 45) + change_source(),
                                                  rescomp.c_str())
                                   : -1;
    if (argc < 1 || layouts <= 0) {
        std::fprintf(stderr, "bench_settings_panes: the layouts could not be compiled\n");
        return 1;
    }
    settings_record& current = settings_copy_by_selector(settings_sel_current);
    if (!settings_stock_apply("QT big progressive", current)) {
        std::fprintf(stderr, "bench_settings_panes: no stock setting \"QT big progressive\"\n");
        return 1;
    }
    g_process.state = process_idle_state;
    w32_wndclass wc{};
    wc.proc = window_proc;
    wc.class_name = "PaneBenchWindow";
    w32_register_class(&wc);
    w32_hwnd window = w32_create_window(0, "PaneBenchWindow", "Panes", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480, nullptr, 0,
                                        nullptr, nullptr);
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
    win_set_panes_use_layouts(layouts);
    win_set_tab_handlers_replace(video_tab, {show_all, nullptr});
    win_set_tab_handlers_replace(change_tab, {show_all, nullptr});
    pump();

    auto* plain = new QWidget();
    plain->resize(636, 480);
    auto* plain_bar = new QScrollBar(Qt::Vertical, plain);
    plain_bar->setGeometry(bar_rect.left, bar_rect.top, bar_rect.right - bar_rect.left, bar_rect.bottom - bar_rect.top);
    plain->show();
    QApplication::processEvents();

    std::vector<double> ours, theirs;
    time_panes(window);  // warm-up: fonts and styles
    time_plain(plain);
    for (int i = 0; i < runs; ++i) {
        ours.push_back(time_panes(window));
        theirs.push_back(time_plain(plain));
    }
    win_set_build_tab_panes(video_tab);
    std::printf("tab 5, 45 groups (%d built, %d dialog items), \"QT big progressive\":\n", win_set_group_count(),
                ditem_count());
    win_set_dispose_tab_panes();
    const double a = median(ours), b = median(theirs);
    std::printf("  panes from layouts  %8.2f ms\n  plain QWidget       %8.2f ms\n  ratio               %8.2f\n", a, b,
                a / b);

    // The partial redraw: a pane tall enough for all 28 groups, group 20 switched off.
    host.pane.bottom = tall_pane_bottom;
    host.invalidate = add_area;
    win_set_panes_attach(&host);
    for (int16_t item = 1; item <= 28; ++item)
        settings_option_set(0, change_tab, uint8_t(item), 1);
    win_set_build_tab_panes(change_tab);
    pump();
    g_invalid.assign(size_t((tall_pane_bottom - pane.top) * (pane.right - pane.left)), 0);
    const int32_t index = win_set_find_control(20, 0);
    const ditem_rec* title = ditem_get(index);
    if (title && title->kind == ditem_check_box)
        ditem_command(window, 0, title->control);
    pump();
    size_t invalid = 0;
    int32_t first_row = tall_pane_bottom;
    const int32_t width = pane.right - pane.left;
    for (size_t i = 0; i < g_invalid.size(); ++i)
        if (g_invalid[i]) {
            ++invalid;
            first_row = std::min<int32_t>(first_row, pane.top + int32_t(i) / width);
        }
    std::printf("28-group tab, group 20 switched off: %.1f%% of the pane invalidated, from y %d (group 20's top %d) "
                "to the bottom\n",
                100.0 * double(invalid) / double(g_invalid.size()), first_row, win_set_group_at(20)->top);
    win_set_dispose_tab_panes();
    delete plain;
    win_set_panes_free();
    ditem_table_free();
    tb_res_close(layouts);
    std::filesystem::remove_all(folder);
    return 0;
}
