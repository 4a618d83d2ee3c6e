#include "platform/win/win.h"

#include "support/test_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

int32_t g_boxes = 0;
std::string g_last_text;

int32_t answer_no(const w32_modal_request& r, void*)
{
    ++g_boxes;
    g_last_text = std::string(r.caption) + "|" + r.text;
    return IDNO;
}

w32_lresult frame_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

}  // namespace

TEST(w32_message_boxes, a_test_hook_answers_every_box)
{
    w32_set_modal_hook(answer_no, nullptr);
    EXPECT_EQ(w32_message_box(nullptr, "Go on?", "Zentrel VO", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(g_last_text, "Zentrel VO|Go on?");
    w32_set_modal_hook(nullptr, nullptr);

    // Unattended runs answer with the default button and say so on standard error.
    setenv("ZENTREL_ANSWER_DIALOGS", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(w32_message_box(nullptr, "Sure?", "Title", MB_YESNO), IDYES);
    EXPECT_EQ(w32_message_box(nullptr, "Note", "Title", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message box [Title]: Sure?\nmessage box [Title]: Note\n");
    unsetenv("ZENTREL_ANSWER_DIALOGS");
}

TEST(w32_status_bar, texts_by_part_and_by_message)
{
    w32_wndclass wc{};
    wc.proc = frame_proc;
    wc.class_name = "StatusHost";
    w32_register_class(&wc);
    w32_hwnd top = w32_create_window(0, "StatusHost", "S", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, 0, nullptr,
                                     nullptr);
    w32_hwnd bar = w32_create_status_window(WS_CHILD | WS_VISIBLE, "Ready", top, 12);
    ASSERT_NE(bar, nullptr);
    char text[64];
    EXPECT_EQ(w32_status_get_text(bar, 0, text, sizeof text), 5);
    EXPECT_STREQ(text, "Ready");
    w32_send_message(bar, SB_SETTEXT, 1, reinterpret_cast<w32_lparam>("Encoding"));
    EXPECT_EQ(w32_status_get_text(bar, 1, text, sizeof text), 8);
    EXPECT_STREQ(text, "Encoding");
    EXPECT_EQ(w32_status_get_text(bar, 5, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    w32_rect r{};
    ASSERT_TRUE(w32_get_client_rect(bar, &r));
    EXPECT_EQ(r.bottom, 30);
    w32_destroy_window(top);
}

TEST(w32_windows, a_grab_shows_the_top_level_window_at_its_size)
{
    w32_wndclass wc{};
    wc.proc = frame_proc;
    wc.class_name = "GrabHost";
    w32_register_class(&wc);
    w32_hwnd top = w32_create_window(0, "GrabHost", "Grab", WS_OVERLAPPEDWINDOW, 10, 10, 320, 240, nullptr, 0, nullptr,
                                     nullptr);
    w32_show_window(top, SW_SHOWNORMAL);
    zt::temp_dir dir;
    const std::string path = (dir / "grab.png").string();
    ASSERT_TRUE(w32_grab_window_png(top, path.c_str()));
    QImage image(QString::fromStdString(path));
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 240);
    w32_rect client{};
    ASSERT_TRUE(w32_get_client_rect(top, &client));
    EXPECT_EQ(client.right, 320);
    w32_destroy_window(top);
}

}  // namespace TEST_FILE_NAMESPACE
