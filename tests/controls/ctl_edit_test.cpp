// The Edit menu's services on a real text field: select all, cut, copy, paste and clear go
// through the system clipboard, and a deactivated field stays enabled.
#include "controls/ctl_edit.h"
#include "platform/win/controls.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

w32_lresult host_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

std::string text_of(w32_hwnd control)
{
    char text[256] = "";
    w32_send_message(control, WM_GETTEXT, sizeof text, reinterpret_cast<w32_lparam>(text));
    return text;
}

class edit_field : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w32_controls_init());
        w32_wndclass host{};
        host.proc = host_proc;
        host.class_name = "EditServicesHost";
        w32_register_class(&host);
        top = w32_create_window(0, "EditServicesHost", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0,
                                nullptr, nullptr);
        field = w32_create_window(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 150, 24, top, 7, nullptr, nullptr);
        ASSERT_NE(field, nullptr);
        w32_send_message(field, WM_SETTEXT, 0, reinterpret_cast<w32_lparam>("clip one.mov"));
    }
    void TearDown() override
    {
        w32_destroy_window(top);
        w32_unregister_class("EditServicesHost");
    }
    w32_hwnd top = nullptr;
    w32_hwnd field = nullptr;
};

}  // namespace

TEST_F(edit_field, cut_copy_paste_and_clear_act_on_the_selection_through_the_clipboard)
{
    edit_set_selection(5, 8, field);
    edit_copy_selection(field);
    EXPECT_EQ(text_of(field), "clip one.mov");
    edit_set_selection(0, 4, field);
    edit_paste(field);  // "one" replaces "clip"
    EXPECT_EQ(text_of(field), "one one.mov");
    edit_set_selection(0, 32767, field);  // everything, however long the text
    edit_move_to_clipboard(field);
    EXPECT_EQ(text_of(field), "");
    edit_paste(field);
    EXPECT_EQ(text_of(field), "one one.mov");
    edit_set_selection(3, 7, field);
    edit_clear_selection(field);
    EXPECT_EQ(text_of(field), "one.mov");
    // A clear does not touch the clipboard: the cut text is still there.
    edit_set_selection(0, 32767, field);
    edit_paste(field);
    EXPECT_EQ(text_of(field), "one one.mov");
}

TEST_F(edit_field, activating_and_deactivating_both_leave_the_field_enabled)
{
    for (void (*service)(w32_hwnd) : {edit_activate, edit_deactivate}) {
        w32_enable_window(field, false);
        ASSERT_FALSE(w32_is_window_enabled(field));
        service(field);
        EXPECT_TRUE(w32_is_window_enabled(field));
    }
}

}  // namespace TEST_FILE_NAMESPACE
