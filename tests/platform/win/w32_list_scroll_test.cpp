#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

class list_scroll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w32_controls_init());
        static const bool registered = [] {
            w32_wndclass wc{};
            wc.proc = w32_def_window_proc;
            wc.class_name = "ListScrollOwner";
            return w32_register_class(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // Never shown: a hidden control hears of a new size only when it is laid out again,
        // which is what scrolling must do first.
        owner_ = w32_create_window(0, "ListScrollOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr, 0,
                                   nullptr, nullptr);
        list_ = w32_create_window(0, "SysListView32", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 300, 200, owner_,
                                  1, nullptr, nullptr);
        ASSERT_NE(list_, nullptr);
        ASSERT_TRUE(w32_list_add_column(list_, "Time", 120));
    }
    void TearDown() override
    {
        if (owner_)
            w32_destroy_window(owner_);
    }
    void set_rows(int32_t rows)
    {
        const int32_t now = w32_list_count(list_);
        if (rows > now) {
            ASSERT_TRUE(w32_list_insert_rows(list_, now, rows - now));
        } else if (rows < now) {
            ASSERT_TRUE(w32_list_remove_rows(list_, rows, now - rows));
        }
    }
    void set_height(int32_t height) { ASSERT_TRUE(w32_move_window(list_, 0, 0, 300, height, false)); }
    int32_t top_after_scrolling_to(int32_t row)
    {
        EXPECT_TRUE(w32_list_scroll_to(list_, row));
        return w32_list_first_visible(list_);
    }

    w32_hwnd owner_ = nullptr;
    w32_hwnd list_ = nullptr;
};

// Scrolling lays the rows out again only when their number or height or the control's size
// changed since it last did (laying out repaints the scroll bars): after any of these the row
// must land where a control laid out afresh puts it, at the top or as near it as the end of the
// list allows.
TEST_F(list_scroll, a_row_scrolled_to_after_the_rows_their_height_or_the_size_changed_lands_where_a_settled_list_puts_it)
{
    struct change {
        const char* name;
        int32_t rows_before, height_before, scrolled_before;
        int32_t rows_after, height_after, scrolled_after;
        int32_t top;             // where the row lands; -1: wherever scrolling again to it lands
        int32_t row_height = 0;  // the rows' new height; 0: as they were
    };
    const change cases[] = {
        {"rows added", 100, 200, 50, 500, 200, 400, 400},
        {"rows taken away", 500, 200, 450, 100, 200, 99, -1},
        {"shorter, same rows", 300, 250, 299, 300, 100, 299, -1},
        {"taller, same rows", 300, 100, 299, 300, 250, 299, -1},
        {"shorter, more rows", 300, 250, 299, 400, 100, 350, 350},
        {"taller rows", 300, 250, 299, 300, 250, 299, -1, 40},
        {"rows as before", 300, 250, 299, 300, 250, 299, -1, 20},
    };
    for (const change& c : cases) {
        SCOPED_TRACE(c.name);
        set_rows(0);
        ASSERT_TRUE(w32_list_set_row_height(list_, 20));
        set_height(c.height_before);
        set_rows(c.rows_before);
        top_after_scrolling_to(c.scrolled_before);
        set_rows(c.rows_after);
        set_height(c.height_after);
        if (c.row_height > 0) {
            ASSERT_TRUE(w32_list_set_row_height(list_, c.row_height));
        }
        const int32_t top = top_after_scrolling_to(c.scrolled_after);
        const int32_t settled = top_after_scrolling_to(c.scrolled_after);
        EXPECT_EQ(top, c.top >= 0 ? c.top : settled);
        // Near the end the row is still in view: the list shows its last rows.
        EXPECT_LE(top, c.scrolled_after);
        EXPECT_GT(top, c.scrolled_after - c.height_after / 8);
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
