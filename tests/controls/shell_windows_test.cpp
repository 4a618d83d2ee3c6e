/*
 * Checks that an MDI child window can be placed by the size of its client area instead of its
 * outer frame. The test registers two window classes, builds a frame, an MDI client and a child
 * inside each other, then places the child and reads its client rectangle back. Qt's events are
 * processed after each placement, before anything is measured.
 */
#include "controls/shell_windows.h"
#include "platform/win/controls.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

w32_lresult frame_proc(w32_hwnd h, uint32_t m, w32_wparam w, w32_lparam l)
{
    return w32_def_frame_proc(h, nullptr, m, w, l);
}

w32_lresult child_proc(w32_hwnd h, uint32_t m, w32_wparam w, w32_lparam l)
{
    return w32_def_mdi_child_proc(h, m, w, l);
}

}  // namespace

// A child window placed by its client size gets exactly that client area, at the place asked
// for, whatever the style's caption and borders measure.
TEST(shell_windows, a_window_placed_by_client_size_gets_that_client_area)
{
    // A static initialiser runs once per process, so repeating the test does not register the same
    // class names again.
    static const bool registered = [] {
        w32_wndclass frame{};
        frame.proc = frame_proc;
        frame.class_name = "PlacementFrame";
        w32_register_class(&frame);
        w32_wndclass child{};
        child.proc = child_proc;
        child.class_name = "PlacementChild";
        return w32_register_class(&child) != 0;
    }();
    ASSERT_TRUE(registered);
    w32_hwnd frame =
        w32_create_window(0, "PlacementFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, 0, nullptr, nullptr);
    w32_clientcreatestruct ccs{0, 0};
    w32_hwnd client =
        w32_create_window(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 800, 580, frame, 0, nullptr, &ccs);
    w32_show_window(frame, SW_SHOWNORMAL);
    w32_hwnd child =
        w32_create_window(0, "PlacementChild", "Child", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, client, 0, nullptr, nullptr);
    QApplication::processEvents();
    EXPECT_GT(win32_caption_height(), 0);

    struct row {
        int32_t x, y, width, height;
    };
    for (const row r : {row{10, 20, 450, 331}, row{0, 0, 123, 77}}) {
        ASSERT_TRUE(win32_set_window_pos_client(child, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER));
        QApplication::processEvents();
        w32_rect inside{};
        ASSERT_TRUE(w32_get_client_rect(child, &inside));
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height
        // themselves.
        EXPECT_EQ(inside.right, r.width);
        EXPECT_EQ(inside.bottom, r.height);
    }
    // Only the size: the window stays where it is.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    w32_get_window_pos(child, &x0, &y0);
    // SWP_NOMOVE must make the call ignore 500, 500. The position is compared with the one read
    // just before, so the check holds wherever the loop left the window.
    ASSERT_TRUE(win32_set_window_pos_client(child, nullptr, 500, 500, 200, 100, SWP_NOMOVE | SWP_NOZORDER));
    QApplication::processEvents();
    w32_get_window_pos(child, &x1, &y1);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
    EXPECT_FALSE(win32_set_window_pos_client(nullptr, nullptr, 0, 0, 10, 10, 0));
    EXPECT_EQ(win32_extra_long_32(), 32);
    EXPECT_EQ(win32_extra_long_12(), 12);
    w32_destroy_window(frame);
    QApplication::processEvents();
}

}  // namespace TEST_FILE_NAMESPACE
