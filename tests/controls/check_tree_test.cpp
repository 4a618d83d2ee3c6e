/*
 * Drives the checkable tree through its public calls, with hand-built notification headers and
 * with one real Qt mouse press. The fixture gives each test a fresh owner window and a tree of two
 * folders and a root leaf, filled before the test body runs. Clicks and keys end in tree_notify,
 * which changes the check marks and calls on_change or on_folder. Those callbacks only bump two
 * global counters, so the tests read the counters to tell which route an input took and whether it
 * was reported.
 */
#include "controls/check_tree.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeView>

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

int g_changes = 0;
int g_folder_clicks = 0;

void on_change(w32_hwnd)
{
    ++g_changes;
}

// The 7 is an arbitrary marker: tree_notify hands this result back to its caller, and the
// folder-click check looks for it.
int32_t on_folder(w32_hwnd, w32_tree_item)
{
    ++g_folder_clicks;
    return 7;
}

// The real mouse press depends on this route from WM_NOTIFY to tree_notify. Headers made by
// click() are passed to tree_notify directly and skip it.
w32_lresult owner_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == WM_NOTIFY)
        return tree_notify(tree_of_window(hwnd), wparam, reinterpret_cast<const w32_nmhdr*>(lparam));
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// Settings "Web" and "CD" in folders, two settings named "Small" in different folders, and
// "Zeta" at the root.
class settings_tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_changes = 0;
        g_folder_clicks = 0;
        // SetUp runs for every test, but the window class outlives the windows, so the static
        // registers it once per process.
        static const bool registered = [] {
            w32_wndclass wc{};
            wc.proc = owner_proc;
            wc.class_name = "TreeOwner";
            return w32_register_class(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window_ = w32_create_window(0, "TreeOwner", "Settings", WS_OVERLAPPEDWINDOW, 0, 0, 300, 400, nullptr, 0,
                                    nullptr, nullptr);
        ASSERT_EQ(tree_create(window_, 0, 0, 380, 280, on_change, on_folder, 1), 0);
        tree_ = tree_of_window(window_);
        ASSERT_TRUE(tree_fill(window_, {{"Web", "Small"}, {"Web", "Large"}, {"", "Zeta"}, {"CD", "Small"}}));
    }
    void TearDown() override
    {
        // The tree is looked up through its owner window, so it goes first, while that window
        // still exists.
        tree_destroy(window_);
        w32_destroy_window(window_);
    }
    w32_nmhdr click(w32_tree_item item, uint32_t keys)
    {
        w32_nmhdr n{};
        n.code = tree_notify_selection_by_mouse;
        n.item = item;
        n.key_state = keys;
        return n;
    }
    // The buffer starts with a marker, so a result of "untouched" means that nothing was written,
    // which an empty string could not show.
    std::string checked_text()
    {
        char text[64] = "untouched";
        tree_get_checked_text(tree_, text, sizeof text);
        return text;
    }

    w32_hwnd window_ = nullptr;
    w32_hwnd tree_ = nullptr;
};

}  // namespace

TEST_F(settings_tree, positions_count_children_before_their_folder)
{
    // Sorted root: CD (Small), Web (Small, Large), Zeta.
    const char* expected[] = {"Small", nullptr, "Small", "Large", nullptr, "Zeta"};
    // A null entry stands for a folder, position 1 for CD and 4 for Web, where the call returns
    // false. Leaves keep the order they were filled in, so Small comes before Large.
    for (int32_t p = 0; p < 6; ++p) {
        char text[64] = "";
        EXPECT_EQ(tree_get_item_text(window_, text, sizeof text, p), expected[p] != nullptr) << p;
        if (expected[p]) {
            EXPECT_STREQ(text, expected[p]);
        }
    }
    // Four bytes hold three characters and the terminator, so "Large" is cut to "Lar" and the call
    // still succeeds.
    char cut[4];
    EXPECT_TRUE(tree_get_item_text(window_, cut, sizeof cut, 3));
    EXPECT_STREQ(cut, "Lar");
    EXPECT_FALSE(tree_get_item_text(window_, cut, sizeof cut, 9));
    EXPECT_EQ(checked_text(), "untouched");  // nothing checked: the buffer stays as it was
}

TEST_F(settings_tree, a_plain_click_checks_every_leaf_of_the_name_and_shift_adds_one)
{
    const w32_tree_item small_cd = w32_tree_first_child(tree_, w32_tree_first_child(tree_, 0));
    // Checking by position does not call on_change, which is why the count is only 1 after the
    // click below.
    tree_set_item_check(window_, true, 5);  // Zeta
    w32_nmhdr n = click(small_cd, 0);
    tree_notify(tree_, 0, &n);
    int32_t position = 0;
    ASSERT_TRUE(tree_find_checked(window_, false, &position));
    EXPECT_EQ(position, 0);
    // The search resumes from the position passed in, so each call starts one past the last hit: 0
    // leads to 1, and 2 leads to 3.
    position = 1;
    ASSERT_TRUE(tree_find_checked(window_, true, &position));
    EXPECT_EQ(position, 2);  // the other "Small" is checked too
    position = 3;
    EXPECT_FALSE(tree_find_checked(window_, true, &position));  // and Zeta no longer
    EXPECT_EQ(g_changes, 1);

    // Clears the "Small" in Web, leaving only the one in CD checked before the Shift click.
    tree_set_item_check(window_, false, 2);
    const w32_tree_item zeta = w32_tree_next_sibling(tree_, w32_tree_next_sibling(tree_, w32_tree_first_child(tree_, 0)));
    n = click(zeta, FSHIFT);
    tree_notify(tree_, 0, &n);
    EXPECT_TRUE(tree_is_checked(tree_, zeta));
    EXPECT_TRUE(tree_is_checked(tree_, small_cd));  // Shift keeps the other marks
    EXPECT_EQ(g_changes, 2);
    n = click(zeta, FCONTROL);
    tree_notify(tree_, 0, &n);
    EXPECT_FALSE(tree_is_checked(tree_, zeta));
    EXPECT_EQ(g_changes, 3);

    // A folder goes to the folder routine; space toggles the selected leaf only.
    n = click(w32_tree_first_child(tree_, 0), 0);
    EXPECT_EQ(tree_notify(tree_, 0, &n), 7);
    EXPECT_EQ(g_folder_clicks, 1);
    w32_tree_select(tree_, zeta);
    w32_nmhdr space{};
    space.code = tree_notify_key_down;
    space.key = VK_SPACE;
    tree_notify(tree_, 0, &space);
    EXPECT_TRUE(tree_is_checked(tree_, zeta));
    w32_tree_select(tree_, w32_tree_first_child(tree_, 0));
    EXPECT_TRUE(tree_selection_is_folder(tree_));
    // The selection is now a folder, so space changes nothing and the count stays at the 4 reached
    // by toggling Zeta.
    tree_notify(tree_, 0, &space);
    EXPECT_EQ(g_changes, 4);
}

TEST_F(settings_tree, a_real_click_reaches_the_window_and_names_are_found_and_renamed)
{
    auto* view = qobject_cast<QTreeView*>(tree_->widget.data());
    ASSERT_NE(view, nullptr);
    view->expandAll();
    w32_show_window(window_, SW_SHOWNORMAL);
    // Row 2 of the root is Zeta, after CD and Web. The rectangle is read once the folders are
    // expanded and the window is shown, because both affect where the row lies.
    const QRect zeta_row = view->visualRect(view->model()->index(2, 0));
    QMouseEvent press(QEvent::MouseButtonPress, zeta_row.center(), view->viewport()->mapToGlobal(zeta_row.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    EXPECT_EQ(checked_text(), "Zeta");
    EXPECT_EQ(g_changes, 1);

    tree_rename_item(tree_, "Small", "Tiny");
    tree_check_by_text(tree_, "Tiny");
    char text[64] = "";
    tree_get_item_text(window_, text, sizeof text, 0);
    EXPECT_STREQ(text, "Tiny");
    EXPECT_FALSE(tree_selection_is_folder(tree_));
    EXPECT_EQ(tree_create(nullptr, 0, 0, 1, 1, nullptr, nullptr, 1), 1);
}

}  // namespace TEST_FILE_NAMESPACE
