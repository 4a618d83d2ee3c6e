/*
 * Checks message box answers, status bar texts, window grabs and the menu bar through the w32
 * calls. The message box test runs without a window: a hook writes what it was asked into two
 * globals, which the test reads back. The other tests each register a class on the same
 * pass-through procedure, create a top-level window from it and destroy that window at the end.
 * Only the menu test looks at the Qt widgets beneath the handles, since whether an open menu
 * survives a change can't be seen through the menu calls it makes.
 */
#include "platform/win/w32_menus.h"
#include "platform/win/win.h"

#include "support/test_support.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Counts over the whole process and is never set back, so a further test that installs answer_no
// has to compare with the value it started from.
int32_t g_boxes = 0;
std::string g_last_text;

// Answers IDNO because that is not the default of a yes/no box: the IDNO the test gets can then
// only come from the hook. The texts are copied into a string, so they can be read after the box
// call has returned.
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
    // The hook comes off first, so that the next boxes are answered by the environment variable
    // and not by answer_no.
    w32_set_modal_hook(nullptr, nullptr);

    // Unattended runs answer with the default button and say so on standard error.
    setenv("ZENTREL_ANSWER_DIALOGS", "1", 1);
    testing::internal::CaptureStderr();
    // MB_YESNO names no default button, so the first one, Yes, is the default.
    EXPECT_EQ(w32_message_box(nullptr, "Sure?", "Title", MB_YESNO), IDYES);
    EXPECT_EQ(w32_message_box(nullptr, "Note", "Title", MB_OK), IDOK);
    // One capture spans both boxes, so this checks their order too, one line for each box with the
    // caption in brackets.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message box [Title]: Sure?\nmessage box [Title]: Note\n");
    // The environment belongs to the whole process: left set, it would also answer the boxes of
    // tests that run later.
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
    // The answer is the length of the text without its terminator: 5 for "Ready", 8 for "Encoding"
    // below.
    EXPECT_EQ(w32_status_get_text(bar, 0, text, sizeof text), 5);
    EXPECT_STREQ(text, "Ready");
    // For SB_SETTEXT the wparam holds the part number. Part 1 takes a text although the test never
    // divided the bar into parts.
    w32_send_message(bar, SB_SETTEXT, 1, reinterpret_cast<w32_lparam>("Encoding"));
    EXPECT_EQ(w32_status_get_text(bar, 1, text, sizeof text), 8);
    EXPECT_STREQ(text, "Encoding");
    // A part that was given no text answers 0 and still writes the buffer: it held "Encoding"
    // before this call and must be empty after it.
    EXPECT_EQ(w32_status_get_text(bar, 5, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    w32_rect r{};
    ASSERT_TRUE(w32_get_client_rect(bar, &r));
    // A client rectangle starts at 0, so its bottom is the height of the bar.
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
    // An image that fails to load has width 0, so the size checks also prove that the file is a
    // readable picture.
    QImage image(QString::fromStdString(path));
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 240);
    w32_rect client{};
    ASSERT_TRUE(w32_get_client_rect(top, &client));
    // The client area is as wide as the width asked for at creation: no borders are taken off it.
    EXPECT_EQ(client.right, 320);
    w32_destroy_window(top);
}


// Opening a menu sets its items (the Windows menu lists the open windows), and the bar shows
// the change at once: the menu that is open stays open with the new items. A bar built anew
// deleted the open menu, so a menu opened by its Alt key closed again as it opened.
TEST(w32_menus, an_open_menu_stays_open_while_its_items_change)
{
    w32_wndclass wc{};
    wc.proc = frame_proc;
    wc.class_name = "MenuHost";
    w32_register_class(&wc);
    w32_hwnd top = w32_create_window(0, "MenuHost", "Menus", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, 0, nullptr,
                                     nullptr);
    w32_show_window(top, SW_SHOWNORMAL);
    w32_hmenu bar = w32_create_menu();
    w32_hmenu file = w32_create_popup_menu();
    w32_append_menu(file, MF_STRING, 1, "&Open");
    w32_hmenu windows = w32_create_popup_menu();
    w32_append_menu(windows, MF_STRING, 2, "&Tile");
    // With MF_POPUP the id argument carries the handle of the submenu, hence the cast.
    w32_append_menu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
    w32_append_menu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(windows), "&Windows");
    ASSERT_TRUE(w32_set_menu(top, bar));
    ASSERT_TRUE(w32_draw_menu_bar(top));
    // The Qt window is looked up by its title, so no other main window may be called "Menus" while
    // this runs.
    QMainWindow* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->windowTitle() == "Menus")
            main = m;
    ASSERT_NE(main, nullptr);
    auto* shown = qobject_cast<QMenuBar*>(main->menuWidget());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->actions().size(), 2);
    // A QPointer turns null when its menu is deleted, so the check after the change can tell a
    // deleted menu without touching it. Index 1 is "&Windows", the second menu appended.
    QPointer<QMenu> open = shown->actions()[1]->menu();
    ASSERT_FALSE(open.isNull());
    // popup() returns at once, where exec() would wait for a choice, so the test can change the
    // items while the menu is open.
    open->popup(QPoint(10, 10));
    ASSERT_TRUE(open->isVisible());

    w32_append_menu(windows, MF_STRING, 3, "&1 News and Updates");
    ASSERT_TRUE(w32_draw_menu_bar(top));
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(open->isVisible());
    ASSERT_EQ(open->actions().size(), 2);
    EXPECT_EQ(open->actions()[1]->text().toStdString(), "&1 News and Updates");
    // The same bar object as before: the change was made in place.
    EXPECT_EQ(qobject_cast<QMenuBar*>(main->menuWidget()), shown);
    open->hide();

    // Another menu set on the window is another bar.
    w32_hmenu other = w32_create_menu();
    w32_hmenu help = w32_create_popup_menu();
    w32_append_menu(help, MF_STRING, 4, "&About");
    w32_append_menu(other, MF_POPUP, reinterpret_cast<uintptr_t>(help), "&Help");
    ASSERT_TRUE(w32_set_menu(top, other));
    ASSERT_TRUE(w32_draw_menu_bar(top));
    auto* now = qobject_cast<QMenuBar*>(main->menuWidget());
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->actions().size(), 1);
    EXPECT_EQ(now->actions()[0]->text().toStdString(), "&Help");
    // The window lets go of its menu before the menus are destroyed.
    w32_set_menu(top, nullptr);
    w32_destroy_menu(bar);
    w32_destroy_menu(other);
    w32_destroy_window(top);
}

}  // namespace TEST_FILE_NAMESPACE
