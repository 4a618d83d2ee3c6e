// One of each control in a program window on a real X display with a window manager, driven
// by xdotool as a person would: the items' values follow, and the window looks as reviewed.
#include "controls/ctl_subclass.h"
#include "controls/ditem.h"
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include "support/desktop_session.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string g_log_path;
bool g_done = false;

void log_line(const std::string& line)
{
    std::ofstream(g_log_path, std::ios::app) << line << "\n";
}

// Every action writes the items' values as the model holds them.
void action(w32_hwnd, int32_t id, int32_t value, int32_t index)
{
    char text[255] = "";
    ditem_edit_get_text(ditem_find_by_id(4), text);
    log_line("item " + std::to_string(id) + " value " + std::to_string(value) + " | box " +
             std::to_string(ditem_get_value(ditem_find_by_id(1))) + " popup " +
             std::to_string(ditem_get_value(ditem_find_by_id(2))) + " slider " +
             std::to_string(ditem_get_value(ditem_find_by_id(3))) + " text " + text);
    if (id == 5)
        g_done = true;
    (void)index;
}

w32_lresult child_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    if (ditem_window_message(hwnd, message, wparam, lparam, &result)) {
        if (message == ditem_msg_focus_next || message == ditem_msg_focus_previous) {
            for (int32_t i = 1; i <= ditem_count(); ++i)
                if (ditem_get(i) && ditem_get(i)->control == w32_get_focus())
                    log_line("focus " + std::to_string(ditem_get(i)->id));
        }
        return result;
    }
    return w32_def_mdi_child_proc(hwnd, message, wparam, lparam);
}

w32_lresult frame_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

}  // namespace

// The window the test below drives (run by it in a process of its own on the display).
TEST(controls_demo, DISABLED_a_window_with_one_of_each_control)
{
    const char* log = std::getenv("ZENTREL_CONTROLS_LOG");
    ASSERT_NE(log, nullptr);
    g_log_path = log;
    // This process shows its window on the display the test started (the runner's own
    // environment says offscreen).
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    w32_init();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    ASSERT_EQ(ditem_table_init(), 0);
    ctl_subclass_init();
    w32_wndclass frame_class{};
    frame_class.proc = frame_proc;
    frame_class.class_name = "ControlsFrame";
    w32_register_class(&frame_class);
    w32_wndclass child_class{};
    child_class.proc = child_proc;
    child_class.class_name = "ControlsChild";
    child_class.has_background = true;
    child_class.background_rgb = 0xD9D9D9;
    w32_register_class(&child_class);
    w32_hwnd frame = w32_create_window(0, "ControlsFrame", "Controls", WS_OVERLAPPEDWINDOW, 0, 0, 420, 300, nullptr, 0,
                                       nullptr, nullptr);
    w32_clientcreatestruct ccs{0, 0};
    w32_hwnd client = w32_create_window(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 420, 300, frame, 0,
                                        nullptr, &ccs);
    w32_hwnd window = w32_create_window(0, "ControlsChild", "Items", WS_CHILD | WS_VISIBLE, 0, 0, 400, 260, client, 0,
                                        nullptr, nullptr);
    w32_show_window(frame, SW_SHOWNORMAL);
    w32_show_window(window, SW_SHOWMAXIMIZED);
    auto make = [window](int16_t kind, ditem_rect r, const char* title, uint32_t f1, uint32_t f2, int32_t id) {
        int32_t index = 0;
        ditem_create(&index, window, kind, &r, title, 0, f1, f2, action, 0, id, true);
        return index;
    };
    make(ditem_check_box, {10, 10, 30, 200}, "Deinterlace", 0, 0, 1);
    const int32_t popup = make(ditem_popup, {40, 10, 58, 200}, "", 0, 0, 2);
    const char entries[3][33] = {"Cinepak", "-", "Animation"};
    ditem_set_menu_items(popup, 3, entries);
    make(ditem_slider_1, {70, 10, 100, 242}, "", 0, 100, 3);
    const int32_t field = make(ditem_text_field, {110, 80, 130, 160}, "Width", ditem_style_label_left, 0, 4);
    make(ditem_push_button, {150, 10, 175, 100}, "Done", 0, 0, 5);
    ditem_set_value(ditem_find_by_id(3), 50);
    ditem_edit_set_int(field, 240);
    log_line("ready");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    w32_msg msg{};
    while (!g_done && std::chrono::steady_clock::now() < deadline) {
        w32_wait_message();
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    ditem_table_free();
    w32_destroy_window(frame);
}

TEST(controls_on_a_display, a_person_clicks_types_tabs_and_steps_through_the_controls)
{
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "xprop", "compare", "import"})
        if (!zt::have_program(tool))
            GTEST_SKIP() << tool << " is not installed";
    zt::temp_dir dir;
    // Every wait is on a condition with a deadline: the display, the window manager, the
    // window, the log's next line. A failed start prints Xvfb's and openbox's own output.
    const std::string script = zt::shell_desktop() + R"sh(unset QT_QPA_PLATFORM WAYLAND_DISPLAY
LOG="$PWD/log.txt"
start_display 640x480x24
start_window_manager
ZENTREL_CONTROLS_LOG="$LOG" "$RUNNER" --gtest_also_run_disabled_tests --gtest_filter=controls_demo.* >demo.txt 2>&1 & demo=$!
lines() { [ -f "$LOG" ] && wc -l < "$LOG" || echo 0; }
await() { for i in $(seq 6000); do [ "$(lines)" -ge "$1" ] && return 0; sleep 0.05; done; echo "no line $1"; }
await 1
for i in $(seq 600); do wid=$(xdotool search --onlyvisible --name 'Controls' | head -1); [ -n "$wid" ] && break; sleep 0.1; done
at() { xdotool mousemove --sync --window $wid $1 $2 click 1; }
at 40 43; await 2
xdotool key space; await 3
at 100 71; xdotool key Down Return; await 4
at 130 101; await 5
xdotool key Right; await 6
xdotool key End; await 7
at 123 143; xdotool key ctrl+a; xdotool type --delay 20 320; await 10
import -window $wid shot.png
xdotool key Tab; await 12
xdotool key space; await 13
for i in $(seq 600); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
kill $demo 2>/dev/null; stop_desktop
)sh";
    zt::write_text(dir / "run.sh", script);
    std::string out;
    zt::run("cd '" + dir.path().string() + "' && RUNNER='" + (zt::bin_dir() / "controls_tests").string() +
                "' bash run.sh 2>&1",
            &out);
    EXPECT_EQ(out, "");
    auto line = [](int id, int value, int box, int popup, int slider, const char* text) {
        return "item " + std::to_string(id) + " value " + std::to_string(value) + " | box " + std::to_string(box) +
               " popup " + std::to_string(popup) + " slider " + std::to_string(slider) + " text " + text + "\n";
    };
    EXPECT_EQ(zt::read_text(dir / "log.txt"),
              "ready\n" + line(1, 1, 1, 1, 50, "240") +  // a click checks the box
                  line(1, 0, 0, 1, 50, "240") +          // space on it unchecks it
                  line(2, 3, 0, 3, 50, "240") +          // Down skips the separator
                  line(3, 50, 0, 3, 50, "240") +         // a click on the thumb
                  line(3, 51, 0, 3, 51, "240") + line(3, 100, 0, 3, 100, "240") +  // Right, End
                  line(4, 0, 0, 3, 100, "3") + line(4, 0, 0, 3, 100, "32") + line(4, 0, 0, 3, 100, "320") +
                  line(4, 0, 0, 3, 100, "320") + "focus 5\n" +  // Tab: a typed character, then the button
                  line(5, 2, 0, 3, 100, "320"))
        << zt::read_text(dir / "demo.txt");
    // The window as reviewed (fonts pinned to DejaVu Sans); the caret may blink.
    std::string differing;
    zt::run("compare -metric AE -fuzz 10% '" + zt::fixture("controls_window.png").string() + "' '" +
                (dir / "shot.png").string() + "' null: 2>&1",
            &differing);
    EXPECT_LT(std::atoi(differing.c_str()), 300) << differing;
}

}  // namespace TEST_FILE_NAMESPACE
