// The Adjust tab as the window shows it for a batch item's own setting, on a real X display
// with a window manager: its seven tone groups (two of them switched on) and no effects group,
// as reviewed.
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_image.h"
#include "controls/ctl_subclass.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "platform/win/controls.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

#include "support/desktop_session.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Each message goes first to the pane's scrolling, then to the dialog items, and to the default
// procedure only when neither takes it. A scroll message answers 0; a dialog-item message answers
// whatever ditem_window_message left in `result`.
w32_lresult adjust_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    if (win_set_panes_scroll_message(message, wparam, lparam))
        return 0;
    if (ditem_window_message(hwnd, message, wparam, lparam, &result))
        return result;
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

}  // namespace

// The window the test below looks at (run by it in a process of its own on the display).
TEST(adjust_tab_window, DISABLED_for_a_batch_items_own_setting)
{
    // The script passes the log's full path; the log's folder is also where the loop below looks
    // for the `stop` file.
    const char* log = std::getenv("ZENTREL_ADJUST_LOG");
    ASSERT_NE(log, nullptr);
    const std::string folder = zt::fs::path(log).parent_path().string();
    // Qt reads this variable when its application object is made, so it is set ahead of the
    // start-up calls.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    w32_init();
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text the same whatever resolution the display reports, which the
    // picture comparison needs.
    font.setPixelSize(12);
    QApplication::setFont(font);
    ASSERT_EQ(ditem_table_init(), 0);
    ctl_subclass_init();
    g_process.state = process_idle_state;
    settings_record& item = settings_copy_by_selector(settings_sel_item);
    set_curr_deflt(item);
    item.option_set(4, 2, 1);  // brightness
    item.video_process_brightness_amount = 30;
    item.option_set(4, 4, 1);  // black restore
    item.video_process_black_restore_amount = 20;
    item.video_process_black_restore_smoothness = 60;
    item.option_set(4, 8, 1);  // the effects stay hidden all the same
    w32_wndclass wc{};
    wc.proc = adjust_proc;
    wc.class_name = "AdjustTab";
    wc.has_background = true;
    wc.background_rgb = 0xD9D9D9;
    w32_register_class(&wc);
    w32_hwnd window = w32_create_window(0, "AdjustTab", "Adjust", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480, nullptr, 0,
                                        nullptr, nullptr);
    const gdi_rect pane{8, 292, 440, 628};
    // The bar takes the rightmost 16 pixels of the pane over its full height.
    const ditem_rect bar_rect{int16_t(pane.top), int16_t(pane.right - 16), int16_t(pane.bottom), int16_t(pane.right)};
    int32_t bar = 0;
    ASSERT_EQ(ditem_create(&bar, window, ditem_scroll_bar, &bar_rect, "", 0, 0, 0, nullptr, 0, 1, true), 0);
    win_set_panes_init();
    win_set_picture_tabs_install();
    win_set_pane_host host;
    // The panes are given the address of this local, which stays in scope until after they are
    // freed. The bar is created earlier because its index is needed here.
    host.window = window;
    host.pane = pane;
    // Target 2 stands for a batch item's own setting, the case in which the effects group is
    // hidden.
    host.target = 2;
    host.scroll_bar = bar;
    win_set_panes_attach(&host);
    win_set_panes_use_layouts(0);
    win_set_build_tab_panes(4);
    w32_show_window(window, SW_SHOWNORMAL);
    std::string groups;
    // Groups count from 1, and each visible one adds a space and its number, so groups 1 and 2
    // alone would give " 1 2".
    for (int16_t g = 1; g <= win_set_group_count(); ++g)
        if (win_set_group_at(g)->visible)
            groups += " " + std::to_string(g);
    // The script waits for this file to be non-empty before it looks for the window. The temporary
    // stream closes at the end of the statement, so the line is on disk at once.
    std::ofstream(log, std::ios::app) << "groups shown" << groups << "\n";
    // Without a regular timer message the wait below could block with nothing to wake it, and
    // neither the stop file nor the deadline would be checked.
    w32_set_timer(window, 1, 100);
    const std::string stop = folder + "/stop";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    w32_msg msg{};
    while (!zt::fs::exists(stop) && std::chrono::steady_clock::now() < deadline) {
        w32_wait_message();
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    // The panes go before the dialog-item table they are built in, and the window goes last.
    win_set_dispose_tab_panes();
    win_set_panes_free();
    ditem_table_free();
    w32_destroy_window(window);
}

TEST(adjust_tab_on_a_display, a_batch_items_own_setting_shows_the_tone_groups_as_reviewed)
{
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "xprop", "compare", "import"})
        if (!zt::have_program(tool))
            GTEST_SKIP() << tool << " is not installed";
    zt::temp_dir dir;
    // Only the DejaVu folder is listed and the cache stays in the temporary folder, so the
    // machine's other fonts cannot change the picture.
    zt::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu"
                                       "</dir><cachedir>" + (dir / "fontcache").string() +
                                           "</cachedir></fontconfig>\n");
    // The script runs the disabled test in the background and waits up to 300 seconds (6000 times
    // 0.05) for its log, then about 60 for the window. It takes the picture before making `stop`,
    // since that file ends the window's loop; a process still running about a minute later is
    // killed.
    const std::string script = zt::shell_desktop() + R"sh(unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export FONTCONFIG_FILE="$PWD/fonts.conf"
LOG="$PWD/log.txt"
start_display 800x600x24
start_window_manager
ZENTREL_ADJUST_LOG="$LOG" "$RUNNER" --gtest_also_run_disabled_tests --gtest_filter=adjust_tab_window.* >window.txt 2>&1 & shown=$!
for i in $(seq 6000); do [ -s "$LOG" ] && break; sleep 0.05; done
for i in $(seq 600); do wid=$(xdotool search --onlyvisible --name '^Adjust$' | head -1); [ -n "$wid" ] && break; sleep 0.1; done
sleep 1
import -window $wid -crop 340x440+290+0 +repage -colorspace Gray shot.png
touch stop
for i in $(seq 600); do kill -0 $shown 2>/dev/null || break; sleep 0.1; done
kill $shown 2>/dev/null; stop_desktop
)sh";
    zt::write_text(dir / "run.sh", script);
    std::string out;
    zt::run("cd '" + dir.path().string() + "' && RUNNER='" + (zt::bin_dir() / "app_windows_settings_tests").string() +
                "' bash run.sh 2>&1",
            &out);
    // The script's error stream is merged in, so a stray message from it fails the test too.
    EXPECT_EQ(out, "");
    // Group 8, the effects, must be missing although the setting has it switched on.
    EXPECT_EQ(zt::read_text(dir / "log.txt"), "groups shown 1 2 3 4 5 6 7\n") << zt::read_text(dir / "window.txt");
    const zt::fs::path golden = zt::fixture("settings_window/adjust_batch_item.png");
    // With this variable set the new picture replaces the reviewed one first, and the comparison
    // below then reads the replacement.
    if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
        zt::run("convert '" + (dir / "shot.png").string() + "' -depth 8 '" + golden.string() + "'");
    std::string differing;
    // compare prints its count of differing pixels on the error stream, hence the redirection;
    // `null:` discards the difference image.
    zt::run("compare -metric AE -fuzz 12% '" + golden.string() + "' '" + (dir / "shot.png").string() +
                "' null: 2>&1",
            &differing);
    // The crop holds 340 x 440 = 149600 pixels, so the limit allows under 0.7 % of them to differ
    // by more than the 12 % fuzz.
    EXPECT_LT(std::atoi(differing.c_str()), 1000) << differing;
}

}  // namespace TEST_FILE_NAMESPACE
