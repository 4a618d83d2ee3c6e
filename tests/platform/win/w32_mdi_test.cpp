/*
 * Builds an MDI frame, its MDICLIENT window and two children, then checks that Ctrl+F4 addressed
 * to the frame closes the active child and leaves the other alone. Each WM_SYSCOMMAND that reaches
 * child_proc is noted in g_child_messages, which the test reads once it has emptied the message
 * queue. The client has to exist before the children, because it is their parent.
 */
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<std::pair<w32_hwnd, uint32_t>> g_child_messages;

w32_lresult host_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

w32_lresult child_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    // Noted before the default handling, since the window may be gone after it; the test later
    // uses the handle only for comparing.
    if (message == WM_SYSCOMMAND)
        g_child_messages.push_back({hwnd, message});
    return w32_def_mdi_child_proc(hwnd, message, wparam, lparam);
}

}  // namespace

TEST(w32_mdi, children_live_in_the_client_and_its_system_keys_reach_the_active_one)
{
    w32_wndclass host{};
    host.proc = host_proc;
    host.class_name = "MdiHost";
    w32_register_class(&host);
    w32_wndclass child{};
    child.proc = child_proc;
    child.class_name = "MdiChild";
    child.has_background = true;
    child.background_rgb = 0xD9D9D9;
    child.window_extra = 40;
    w32_register_class(&child);

    w32_hwnd frame = w32_create_window(0, "MdiHost", "MDI", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, 0, nullptr,
                                       nullptr);
    w32_clientcreatestruct ccs{0, 0};
    w32_hwnd client = w32_create_window(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 600, 370, frame, 0,
                                        nullptr, &ccs);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(w32_create_window(0, "MDICLIENT", nullptr, WS_CHILD, 0, 0, 10, 10, client, 0, nullptr, nullptr),
              nullptr);  // a client lives only in a top-level window
    w32_show_window(frame, SW_SHOWNORMAL);
    w32_hwnd a = w32_create_window(0, "MdiChild", "Batch", WS_CHILD | WS_VISIBLE, 10, 10, 200, 150, client, 0,
                                   nullptr, nullptr);
    w32_hwnd b = w32_create_window(0, "MdiChild", "Source", WS_CHILD | WS_VISIBLE, 40, 40, 200, 150, client, 0,
                                   nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w32_get_parent(a), client);
    // b is created last, so activating a shows that the choice follows this call and not the order
    // of creation.
    EXPECT_TRUE(w32_mdi_activate(client, a));
    w32_peek_message(nullptr, nullptr, false);
    EXPECT_EQ(w32_mdi_get_active(client), a);

    // Both keys are addressed to the frame and differ only in the last field, FCONTROL against 0:
    // the first is translated, the second declined.
    w32_msg ctrl_f4{frame, WM_KEYDOWN, VK_F4, 1, 0, {0, 0}, FCONTROL};
    EXPECT_TRUE(w32_translate_mdi_sys_accel(client, &ctrl_f4));
    w32_msg plain_f4{frame, WM_KEYDOWN, VK_F4, 1, 0, {0, 0}, 0};
    EXPECT_FALSE(w32_translate_mdi_sys_accel(client, &plain_f4));
    w32_msg msg{};
    while (w32_peek_message(&msg, nullptr, true))
        w32_dispatch_message(&msg);
    ASSERT_EQ(g_child_messages.size(), 1u);
    EXPECT_EQ(g_child_messages[0].first, a);  // Ctrl+F4 closes the active child
    EXPECT_FALSE(w32_is_window(a));
    EXPECT_TRUE(w32_is_window(b));

    // a is already gone; destroying the frame must take the client and b with it.
    w32_destroy_window(frame);
    EXPECT_FALSE(w32_is_window(b));
    EXPECT_FALSE(w32_is_window(client));
}

}  // namespace TEST_FILE_NAMESPACE
