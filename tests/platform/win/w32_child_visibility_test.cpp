#include "platform/win/controls.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

// A child made without WS_VISIBLE stays hidden when its parent is shown afterwards (a window
// builds its controls hidden before it first shows); one made with it shows with the parent.
TEST(w32_children, a_child_made_hidden_stays_hidden_when_its_parent_shows)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "ChildVisibilityOwner";
    w32_register_class(&wc);
    w32_hwnd owner = w32_create_window(0, "ChildVisibilityOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                                       0, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    w32_hwnd hidden = w32_create_window(0, "BUTTON", "Hidden", uint32_t{WS_CHILD} | BS_CHECKBOX, 0, 0, 80, 20, owner, 1,
                                        nullptr, nullptr);
    w32_hwnd shown = w32_create_window(0, "STATIC", "Shown", WS_CHILD | WS_VISIBLE, 0, 30, 80, 20, owner, 2,
                                       nullptr, nullptr);
    w32_show_window(owner, SW_SHOWNORMAL);
    EXPECT_FALSE(w32_is_window_visible(hidden));
    EXPECT_TRUE(w32_is_window_visible(shown));
    w32_show_window(hidden, SW_SHOW);
    EXPECT_TRUE(w32_is_window_visible(hidden));
    w32_destroy_window(owner);
}

}  // namespace TEST_FILE_NAMESPACE

#include "platform/win/w32_internal.h"

#include <QPointer>

namespace TEST_FILE_NAMESPACE {

// A destroyed window's widget is gone after a turn of the program's own loop, not kept until
// Qt's own loop (which the program never runs) turns.
TEST(w32_children, a_destroyed_childs_widget_is_deleted_by_the_programs_loop)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "ChildDeleteOwner";
    w32_register_class(&wc);
    w32_hwnd owner = w32_create_window(0, "ChildDeleteOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, 0,
                                       nullptr, nullptr);
    w32_hwnd child = w32_create_window(0, "BUTTON", "Gone", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, owner, 1, nullptr,
                                       nullptr);
    QPointer<QWidget> widget = child->widget.data();
    ASSERT_FALSE(widget.isNull());
    w32_destroy_window(child);
    w32_msg msg{};
    while (w32_peek_message(&msg, nullptr, true))
        w32_dispatch_message(&msg);
    EXPECT_TRUE(widget.isNull());
    w32_destroy_window(owner);
}

}  // namespace TEST_FILE_NAMESPACE
