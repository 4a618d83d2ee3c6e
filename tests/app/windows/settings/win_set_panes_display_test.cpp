// A test tab of pane groups, one of each control kind, in a window on a real X display with a
// window manager, driven by xdotool as a person would: the tab's change handler hears (window,
// id, value), a group's check box re-stacks the tab, the wheel on the scroll bar moves the
// groups by one, and the window looks as reviewed.
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "controls/ctl_subclass.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/controls.h"
#include "settings/settings_option.h"

#include "support/desktop_session.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int16_t demo_tab = 13;
std::string g_log_path;
w32_hwnd g_window = nullptr;

void log_line(const std::string& line)
{
    std::ofstream(g_log_path, std::ios::app) << line << "\n";
}

// The tab's refresh shows every group and control; the pop-up gets its entries once.
void demo_refresh(int16_t item)
{
    win_set_group_show(item, true);
    win_set_controls_show(item, 1, 20, true);
    const int32_t popup = win_set_find_control(item, 2);
    char first[128] = {};
    if (item == 2 && ditem_popup_get_item_text(popup, 1, first) == 0 && first[0] == '\0') {
        const char entries[3][33] = {"Cinepak", "-", "Animation"};
        ditem_set_menu_items(popup, 3, entries);
    }
}

void demo_changed(w32_hwnd window, int32_t id, int32_t value)
{
    log_line(std::string("change ") + (window == g_window ? "" : "(another window) ") + std::to_string(id) + " " +
             std::to_string(value));
}

w32_lresult demo_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    if (win_set_panes_scroll_message(message, wparam, lparam)) {
        if ((wparam & 0xFFFF) == SB_ENDSCROLL)
            log_line("scrolled: first shown " + std::to_string(win_set_first_shown()));
        return 0;
    }
    if (ditem_window_message(hwnd, message, wparam, lparam, &result))
        return result;
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

const char* demo_layouts =
    "PANl 1301 \"Buttons\" fixed=0 help=\"A push button and two radio buttons\"\n"
    "  button \"Go\" 0 20 80 40 0 0\n"
    "  radio \"One\" 90 20 160 36 0 0\n"
    "  radio \"Two\" 170 20 240 36 0 0\n"
    "PANl 1302 \"Choices\" fixed=1\n"
    "  check \"Fast\" 0 20 100 36 0 0\n"
    "  popup \"\" 110 20 290 38 0 0\n"
    "PANl 1303 \"Numbers\" fixed=1\n"
    "  edit \"Width\" 60 20 120 40 16 0\n"
    "  text \"pixels & more\" 126 22 250 38 0 0\n"
    "PANl 1304 \"Amount\" fixed=1\n"
    "  slider \"\" 0 20 250 44 0 100\n";

int16_t open_layouts(const std::string& folder)
{
    std::string source = demo_layouts;
    for (int i = 5; i <= 20; ++i)
        source += "PANl " + std::to_string(1300 + i) + " \"Extra " + std::to_string(i) +
                  "\" fixed=0\n  check \"Option\" 0 20 150 36 0 0\n";
    std::ofstream(folder + "/layouts.src") << source;
    const std::string command = "'" + (zt::bin_dir() / "rescomp").string() + "' -o '" + folder + "/layouts.#res' '" +
                                folder + "/layouts.src'";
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

}  // namespace

// The window the test below drives (run by it in a process of its own on the display).
TEST(panes_demo, DISABLED_a_tab_with_one_group_of_each_control)
{
    const char* log = std::getenv("ZENTREL_PANES_LOG");
    ASSERT_NE(log, nullptr);
    g_log_path = log;
    const std::string folder = zt::fs::path(log).parent_path().string();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    w32_init();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    ASSERT_EQ(ditem_table_init(), 0);
    ctl_subclass_init();
    g_process.state = process_idle_state;
    for (int16_t item = 1; item <= 20; ++item)
        settings_option_set(0, demo_tab, uint8_t(item), 1);
    w32_wndclass wc{};
    wc.proc = demo_proc;
    wc.class_name = "PanesDemo";
    wc.has_background = true;
    wc.background_rgb = 0xD9D9D9;
    w32_register_class(&wc);
    g_window = w32_create_window(0, "PanesDemo", "Panes", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480, nullptr, 0, nullptr,
                                 nullptr);
    const gdi_rect pane{8, 292, 440, 628};
    const ditem_rect bar_rect{int16_t(pane.top), int16_t(pane.right - 16), int16_t(pane.bottom), int16_t(pane.right)};
    int32_t bar = 0;
    ASSERT_EQ(ditem_create(&bar, g_window, ditem_scroll_bar, &bar_rect, "", 0, 0, 0, nullptr, 0, 1, true), 0);
    const int16_t layouts = open_layouts(folder);
    ASSERT_GT(layouts, 0);
    win_set_panes_init();
    win_set_pane_host host;
    host.window = g_window;
    host.pane = pane;
    host.scroll_bar = bar;
    win_set_panes_attach(&host);
    win_set_panes_use_layouts(layouts);
    win_set_tab_handlers_replace(demo_tab, {demo_refresh, demo_changed});
    win_set_build_tab_panes(demo_tab);
    w32_show_window(g_window, SW_SHOWNORMAL);
    w32_set_timer(g_window, 1, 100);
    log_line("ready");
    const std::string stop = folder + "/stop";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    w32_msg msg{};
    while (!zt::fs::exists(stop) && std::chrono::steady_clock::now() < deadline) {
        w32_wait_message();
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    std::string groups;
    for (int16_t item = 1; item <= win_set_group_count(); ++item) {
        const ditem_rec* title = ditem_get(win_set_find_control(item, 0));
        if (title && title->visible)
            groups += " " + std::to_string(item);
    }
    log_line("groups shown" + groups);
    char width[255] = {};
    ditem_edit_get_text(win_set_find_control(3, 1), width);
    log_line("state first shown " + std::to_string(win_set_first_shown()) + ", group 1 on " +
             std::to_string(settings_option_is_on(0, demo_tab, 1)) + " height " +
             std::to_string(win_set_group_at(1)->height) + ", pop-up " +
             std::to_string(ditem_get_value(win_set_find_control(2, 2))) + ", width " + width);
    win_set_panes_free();
    tb_res_close(layouts);
    ditem_table_free();
    w32_destroy_window(g_window);
}

TEST(panes_on_a_display, a_person_clicks_types_and_scrolls_a_tab_of_pane_groups)
{
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "xprop", "compare", "import"})
        if (!zt::have_program(tool))
            GTEST_SKIP() << tool << " is not installed";
    zt::temp_dir dir;
    // Every wait is on a condition with a deadline: the display, the window manager, the
    // window, the log's next line. A failed start prints Xvfb's and openbox's own output.
    const std::string script = zt::shell_desktop() + R"sh(unset QT_QPA_PLATFORM WAYLAND_DISPLAY
LOG="$PWD/log.txt"
start_display 800x600x24
start_window_manager
ZENTREL_PANES_LOG="$LOG" "$RUNNER" --gtest_also_run_disabled_tests --gtest_filter=panes_demo.* >demo.txt 2>&1 & demo=$!
lines() { [ -f "$LOG" ] && wc -l < "$LOG" || echo 0; }
await() { for i in $(seq 6000); do [ "$(lines)" -ge "$1" ] && return 0; sleep 0.05; done; echo "no line $1"; }
await 1
for i in $(seq 600); do wid=$(xdotool search --onlyvisible --name '^Panes$' | head -1); [ -n "$wid" ] && break; sleep 0.1; done
at() { xdotool mousemove --sync --window $wid $1 $2 click 1; }
at 348 42; await 2
at 488 40; await 3
at 318 88; await 4
at 458 88; sleep 0.3; xdotool key Down Return; await 5
at 398 136; xdotool key ctrl+a; xdotool type --delay 20 12; await 7
at 330 186; await 8
xdotool key End; await 9
at 300 20; sleep 0.5
xdotool mousemove --sync --window $wid 620 300 click 5; await 10
sleep 0.3
import -window $wid shot.png
touch stop; await 12
for i in $(seq 600); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
kill $demo 2>/dev/null; stop_desktop
)sh";
    zt::write_text(dir / "run.sh", script);
    std::string out;
    zt::run("cd '" + dir.path().string() + "' && RUNNER='" + (zt::bin_dir() / "app_windows_settings_tests").string() +
                "' bash run.sh 2>&1",
            &out);
    EXPECT_EQ(out, "");
    std::string log = zt::read_text(dir / "log.txt");
    // The click on the slider lands where it lands: its value is not checked.
    const size_t slider = log.find("change 130401 ");
    if (slider != std::string::npos)
        log.replace(slider, log.find('\n', slider) - slider, "change 130401 <where clicked>");
    EXPECT_EQ(log,
              "ready\n"
              "change 130101 2\n"  // the push button
              "change 130103 1\n"  // the second radio button
              "change 130201 1\n"  // the check box
              "change 130202 3\n"  // the pop-up: Down skips the separator
              "change 130301 0\n"  // each character typed into the field
              "change 130301 0\n"
              "change 130401 <where clicked>\n"
              "change 130401 100\n"  // End on the slider
              "scrolled: first shown 2\n"
              // group 1 switched off (24 high), the wheel on the bar: one group down, and the
              // groups that fit below it
              "groups shown 2 3 4 5 6 7 8 9 10\n"
              "state first shown 2, group 1 on 0 height 24, pop-up 3, width 12\n")
        << zt::read_text(dir / "demo.txt");
    const zt::fs::path golden = zt::fixture("settings_panes_window.png");
    if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
        zt::fs::copy_file(dir / "shot.png", golden, zt::fs::copy_options::overwrite_existing);
    std::string differing;
    zt::run("compare -metric AE -fuzz 10% '" + golden.string() + "' '" + (dir / "shot.png").string() +
                "' null: 2>&1",
            &differing);
    EXPECT_LT(std::atoi(differing.c_str()), 300) << differing;
}

}  // namespace TEST_FILE_NAMESPACE
