/*
 * Runs the batch window's list on a real list view and checks what a user would see or cause
 * there. The fixture builds a window with the list in it and installs hooks that write events and
 * menu openings into file-level vectors. Tests then insert rows and act on them, by direct calls,
 * by hand-made notifications or by Qt mouse presses, and read back row texts, selection, recorded
 * events or grabbed pixels. Those vectors and the option flags are shared by the tests, so set-up
 * resets them each time. The tag layout test needs no window, since it calls the layout function
 * directly.
 */
#include "controls/batch_list.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// One call of the event hook. The hook's fourth argument is dropped, so no test can check it.
struct raised {
    int32_t event;
    int32_t a;
    int32_t b;
};
// Both vectors stand at file scope because the free functions used as hooks have no fixture object
// to write to.
std::vector<raised> g_events;
std::vector<int32_t> g_menus;

void on_event(int32_t event, int32_t a, int32_t b, int32_t)
{
    g_events.push_back({event, a, b});
}

// Keeps only the checked command; the point where the menu would open is ignored.
void on_menu(w32_point, int32_t checked)
{
    g_menus.push_back(checked);
}

uint32_t g_options = 0;  // the option flags of every row

// Supplies the per-row extras by row number: row 1 gets a mark and row 2 an upload error. For
// other rows the error string is left as the caller passed it.
void extra(int32_t row, int32_t* mark, std::string* upload_error, uint32_t* options)
{
    *mark = row == 1 ? 1 : 0;
    if (row == 2)
        *upload_error = "The server refused the login.";
    *options = g_options;
}

// Notifications sent to the owner window go to the same function that some tests call directly
// with notes of their own. Other messages get the default handling.
w32_lresult owner_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == WM_NOTIFY)
        return batch_list_notify(hwnd, reinterpret_cast<const w32_nmhdr*>(lparam));
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// The batch window's list with its default columns.
class batch_list : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events.clear();
        g_menus.clear();
        g_options = 0;
        // A static local, so the class is registered once however many tests run; each set-up
        // still checks the stored result.
        static const bool registered = [] {
            w32_wndclass wc{};
            wc.proc = owner_proc;
            wc.class_name = "BatchListOwner";
            return w32_register_class(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window_ = w32_create_window(0, "BatchListOwner", "Batch", WS_OVERLAPPEDWINDOW, 0, 0, 700, 400, nullptr, 0,
                                    nullptr, nullptr);
        const int32_t widths[5] = {0, 0, 0, 0, 0};
        ASSERT_EQ(win32_create_list_view(&list_, window_, list_owner::batch, 0, 380, 0, 680, 5, widths, nullptr, 1), 0);
        // Only three hooks are given here. The thumbnail hook stays empty until a test sets it.
        batch_list_hooks() = {on_event, extra, on_menu};
    }
    void TearDown() override
    {
        // Emptying the hooks first keeps the release and the window's destruction from calling
        // them, and also drops a thumbnail hook set by a test.
        batch_list_hooks() = {};
        batch_list_release();
        w32_destroy_window(window_);
        g_events.clear();
        g_menus.clear();
    }
    // The cast gives null for a widget of another class, and callers use the result unchecked, so
    // these tests depend on the list being a QTableView.
    QTableView* view() { return qobject_cast<QTableView*>(list_->widget.data()); }
    // Key, key state and point stay zero; a test that needs them fills them in afterwards. Tests
    // pass -1 where no row or column is meant.
    w32_nmhdr note(uint32_t code, intptr_t row, int32_t column)
    {
        w32_nmhdr n{};
        n.code = code;
        n.item = row;
        n.column = column;
        return n;
    }

    w32_hwnd window_ = nullptr;
    w32_hwnd list_ = nullptr;
};

}  // namespace

// The name shown loses its folders and everything from the asterisk on, so
// "/media/clips/a.mov*MooV" reads "a.mov". An empty setting reads "---". Row 2's status gains a
// second line from the text that the extra hook supplies.
TEST_F(batch_list, rows_show_the_file_name_the_setting_the_destination_and_the_upload_error)
{
    EXPECT_EQ(w32_list_column_width(list_, 0), 200);  // widths under 30 take the defaults
    batch_list_insert_row(0, 7, "/media/clips/a.mov*MooV", "", "Done", 0, "", 0, false);
    batch_list_insert_row(1, 3, "clip*MooV", "Web <b>", "", 1, "/out/web", 0, false);
    batch_list_insert_row(2, 10, "noext", "CD", "Failed", 2, "ftp.example.org", 0, true);
    struct {
        int32_t row;
        const char* name;
        const char* setting;
        const char* destination;
        const char* priority;
        const char* status;
    } cases[] = {
        {0, "a.mov", "---", "Default folder", "7", "Done"},
        {1, "clip", "Web <b>", "/out/web", "3", ""},
        {2, "noext", "CD", "ftp.example.org", "10", "Failed\nThe server refused the login."},
    };
    for (const auto& c : cases) {
        const batch_row_view v = batch_list_row_view(c.row);
        EXPECT_EQ(v.name, c.name);
        EXPECT_EQ(v.setting, c.setting);
        EXPECT_EQ(v.destination, c.destination);
        EXPECT_EQ(v.priority, c.priority);
        EXPECT_EQ(v.status, c.status);
    }
    EXPECT_EQ(view()->model()->data(view()->model()->index(1, 1)).toString(), QStringLiteral("Web <b>"));
    // The upper 16 bits of a row's data hold its priority.
    EXPECT_EQ(w32_list_data(list_, 0) >> 16, 7);
    EXPECT_EQ(batch_list_row_view(3).name, "");  // past the last row: nothing

    int32_t row = 0;
    // With false, only the row passed in is asked about. With true, the search runs on from that
    // row and writes the row it finds, here 2, the only one inserted as selected.
    EXPECT_FALSE(batch_list_get_selection(false, &row));
    EXPECT_TRUE(batch_list_get_selection(true, &row));
    EXPECT_EQ(row, 2);
    row = 9;
    EXPECT_FALSE(batch_list_get_selection(true, &row));
    // A failed search leaves the row count, 3, in the variable instead of the 9 it began with.
    EXPECT_EQ(row, 3);
    EXPECT_EQ(batch_list_next_selected(1), 2);
    // Nothing is selected from row 3 on and the answer is 0, although row 0 is not selected: a
    // caller cannot take 0 as proof of a selected row.
    EXPECT_EQ(batch_list_next_selected(3), 0);
}

// Seven notes give five events: the double click in the priority column and the bare Shift key
// raise none. The events are compared in order, so a stray one would shift the rest and fail.
TEST_F(batch_list, clicks_keys_and_columns_become_the_batch_windows_events)
{
    for (int i = 0; i < 3; ++i)
        batch_list_insert_row(i, 7, "a.mov*MooV", "Web", "", 1, "/out", 0, false);
    w32_nmhdr n = note(list_notify_column_click, -1, 2);
    batch_list_notify(window_, &n);
    n = note(list_notify_double_click, 1, 3);  // the priority column: nothing
    batch_list_notify(window_, &n);
    n = note(list_notify_double_click, 1, 4);
    batch_list_notify(window_, &n);
    n = note(list_notify_key_down, -1, -1);
    n.key = VK_SHIFT;
    batch_list_notify(window_, &n);
    n.key = VK_DELETE;
    batch_list_notify(window_, &n);
    // The note is reused, so this is still a key-down; only the key and the Ctrl state change.
    n.key = 'A';
    n.key_state = FCONTROL;
    batch_list_notify(window_, &n);
    n = note(list_notify_return, -1, -1);
    batch_list_notify(window_, &n);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{16, 0}, {5, 1}, {7, 0}, {6, 'A'}, {2, 0}};
    ASSERT_EQ(g_events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_events[i].event, expected[i].first) << i;
        EXPECT_EQ(g_events[i].a, expected[i].second) << i;
    }

    // The priority column (200 + 122 + 100 to 468) opens the menu with the row's priority checked.
    n = note(list_notify_click, 1, 3);
    n.point = {430, 30};
    batch_list_notify(window_, &n);
    // The note still names column 3, but x = 300 lies in the setting column (200 to 322), and no
    // second menu opens: the point decides, not the column field.
    n.point = {300, 30};
    batch_list_notify(window_, &n);
    ASSERT_EQ(g_menus.size(), 1u);
    // Priority 7 gives command 40073.
    EXPECT_EQ(g_menus[0], 40079 - 7 + 1);

    // Emptied so that the indexes below count only what saving the columns raises.
    g_events.clear();
    batch_list_save_columns();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].event, 21);
    // 122 is the setting column's width; the 46 below is the priority column's, 468 - 422.
    EXPECT_EQ(g_events[0].b, 122);
    EXPECT_EQ(g_events[1].a, 46);
}

TEST_F(batch_list, removing_the_selected_rows_of_a_long_list_keeps_the_rest_and_the_place)
{
    w32_show_window(window_, SW_SHOWNORMAL);
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "clip" + std::to_string(i) + "*MooV";
        batch_list_insert_row(i, 1, name.c_str(), "Web", "", 1, "/out", i, false);
    }
    // Each call adds to the selection; the 5,000 odd rows are all still selected when the delete
    // comes.
    for (int i = 1; i < 10000; i += 2)
        batch_list_select_row(true, i);
    EXPECT_EQ(list_view_get_count(list_), 10000);
    w32_list_scroll_to(list_, 4000);
    const int32_t first = w32_list_first_visible(list_);
    // The exact first row depends on how many rows fit in the view, so the test asks only that the
    // list has moved, then compares later positions with this one.
    EXPECT_GT(first, 0);
    w32_list_refresh(list_);  // a refresh keeps selection and place
    EXPECT_EQ(w32_list_first_visible(list_), first);
    EXPECT_TRUE(w32_list_selected(list_, 4001));

    EXPECT_EQ(batch_list_delete_selected(), 5000);
    EXPECT_EQ(list_view_get_count(list_), 5000);
    // The place is kept as a row number, not as an item: after the delete, row n holds what was
    // row 2n.
    EXPECT_EQ(w32_list_first_visible(list_), first);
    EXPECT_EQ(batch_list_row_view(1).name, "clip2");
    EXPECT_EQ(batch_list_row_view(4999).name, "clip9998");
    // The lower 16 bits hold the number given at insertion. Row 2 was row 4, so the data moved
    // with its row.
    EXPECT_EQ(w32_list_data(list_, 2) & 0xFFFF, 4);
    int32_t row = 0;
    EXPECT_FALSE(batch_list_get_selection(true, &row));
    batch_list_clear();
    EXPECT_EQ(list_view_get_count(list_), 0);
}

TEST_F(batch_list, clicks_select_ctrl_adds_and_shift_extends)
{
    w32_show_window(window_, SW_SHOWNORMAL);
    for (int i = 0; i < 6; ++i)
        batch_list_insert_row(i, 5, "a.mov*MooV", "Web", "", 1, "/out", 0, false);
    w32_list_first_visible(list_);  // lays the rows out
    // Presses at the centre of the row's setting cell, clear of the priority column and its menu.
    // The event goes to the viewport, where a Qt item view takes its mouse input and whose
    // coordinates visualRect uses.
    auto click = [this](int row, Qt::KeyboardModifiers mods) {
        const QPoint at = view()->visualRect(view()->model()->index(row, 1)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, view()->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QApplication::sendEvent(view()->viewport(), &press);
    };
    // One character per row, '1' when selected, so a whole selection can be compared at once.
    auto selected = [] {
        std::string marks;
        for (int r = 0; r < 6; ++r)
            marks += batch_list_get_selection(false, &r) ? '1' : '0';
        return marks;
    };
    click(1, Qt::NoModifier);
    EXPECT_EQ(selected(), "010000");
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), "010100");
    // Shift extends from the last clicked row, 3, to 5 and replaces the selection, so row 1 drops
    // out. The Ctrl click after it takes row 4 out again, leaving 3 and 5.
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(selected(), "000111");
    click(4, Qt::ControlModifier);
    EXPECT_EQ(selected(), "000101");
    // Each row that became selected is told to the window as event 1 with its row.
    ASSERT_GE(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].event, 1);
    EXPECT_EQ(g_events[0].a, 1);
    EXPECT_EQ(g_events[1].a, 3);
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

namespace {

// A plain red picture of 30 by 20 for row 0 alone. Other rows return false with the outputs
// untouched.
bool red_picture(int32_t row, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height)
{
    if (row != 0)
        return false;
    *width = 30;
    *height = 20;
    pixels->assign(30 * 20, 0xFF0000);
    return true;
}

}  // namespace

// A row's preview picture shows at (8, 4) of its first column while the list shows
// thumbnails, and only then.
TEST_F(batch_list, thumbnails_show_the_items_picture_in_the_first_column)
{
    batch_list_hooks().thumbnail = red_picture;
    batch_list_insert_row(0, 5, "/m/a.mov*MooV", "Web", "Ready", 0, "", 0, false);
    batch_list_insert_row(1, 5, "/m/b.mov*MooV", "Web", "Ready", 0, "", 0, false);
    w32_show_window(window_, SW_SHOWNORMAL);
    // Pending events are handled first so that layout and painting are up to date before the grab.
    // The mask removes the alpha byte, which QImage puts above the colour.
    auto pixel_at = [&](int row, int dx, int dy) {
        QApplication::processEvents();
        const QRect cell = view()->visualRect(view()->model()->index(row, 0));
        return view()->viewport()->grab().toImage().pixel(cell.left() + dx, cell.top() + dy) & 0xFFFFFF;
    };
    EXPECT_NE(pixel_at(0, 10, 6), 0xFF0000u) << "no thumbnails until the list is told to show them";
    batch_list_init_images(true);
    EXPECT_EQ(pixel_at(0, 8, 4), 0xFF0000u);
    // The picture's last pixel: 8 + 30 - 1 = 37 across and 4 + 20 - 1 = 23 down. The checks at 38
    // and 7 find its edges.
    EXPECT_EQ(pixel_at(0, 37, 23), 0xFF0000u);
    EXPECT_NE(pixel_at(0, 38, 23), 0xFF0000u);
    EXPECT_NE(pixel_at(0, 7, 4), 0xFF0000u);
    EXPECT_NE(pixel_at(1, 10, 6), 0xFF0000u) << "an item without a picture shows none";
    batch_list_init_images(false);
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

// Boxes are 30 wide and start at 55, 91, 127 and 163. Each must end within the column, so "crop",
// ending at 85, is left out of a column of 84.
TEST(batch_list_tags, the_option_tags_take_fixed_boxes_that_must_fit_in_the_column)
{
    struct row {
        uint32_t flags;
        int32_t width;
        std::vector<std::string> texts;
        std::vector<int32_t> lefts;
    } rows[] = {
        {0, 200, {}, {}},
        {batch_option_crop, 200, {"crop"}, {55}},
        // A box moves on 36 pixels for every option, set or not.
        {batch_option_in_out | batch_option_modified, 200, {"i/o", "mod"}, {91, 163}},
        {batch_option_crop | batch_option_in_out | batch_option_events | batch_option_modified, 200,
         {"crop", "i/o", "evs", "mod"}, {55, 91, 127, 163}},
        // The last box ends at 193: a column of 193 holds it, one of 192 does not.
        {batch_option_modified, 193, {"mod"}, {163}},
        {batch_option_modified | batch_option_crop, 192, {"crop"}, {55}},
        {batch_option_crop, 84, {}, {}},
    };
    for (const row& r : rows) {
        const std::vector<w32_list_tag> tags = batch_list_option_tags(r.flags, r.width);
        // Stops the test on a wrong count, since the loop below indexes the expected lists by the
        // number of tags returned.
        ASSERT_EQ(tags.size(), r.texts.size()) << r.flags << " in " << r.width;
        for (size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(tags[i].text, r.texts[i]);
            EXPECT_EQ(tags[i].left, r.lefts[i]);
            EXPECT_EQ(tags[i].right, r.lefts[i] + 30);
        }
    }
}

namespace {

// The rows of a cell's picture that hold ink: pixels far from both the fill and the white
// grid lines, inside the cell's border.
struct ink_box {
    // Starts inside out, so the first ink pixel sets all four sides; a bottom of -1 means that
    // none was found.
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
    bool any() const { return bottom >= 0; }
};
ink_box ink_in(const QImage& image, const QRect& r, QRgb fill)
{
    ink_box box;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x = r.left() + 1; x < r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(fill)) + std::abs(qGreen(p) - qGreen(fill)) +
                          std::abs(qBlue(p) - qBlue(fill));
            // The distance is summed over three channels: on a fill of 173, a grey of 133 is 120
            // away and counts, while 134 is 117 away and does not. White is 246 away and would
            // count as ink, hence the second test.
            if (d < 120 || (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240))
                continue;
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
        }
    return box;
}

}  // namespace

// The first column's second line shows the item's option tags in their boxes; beside
// thumbnails the other columns' texts start a third of the row down.
TEST_F(batch_list, the_second_line_shows_the_option_tags_and_thumbnails_lower_the_other_texts)
{
    g_options = batch_option_crop | batch_option_events;
    batch_list_insert_row(0, 5, "/m/a.mov*MooV", "Web", "Ready", 0, "", 0, false);
    w32_show_window(window_, SW_SHOWNORMAL);
    batch_list_init_images(false);
    const QRgb fill = qRgb(173, 173, 173);
    auto shot = [&] {
        QApplication::processEvents();
        return view()->viewport()->grab().toImage();
    };
    const QRect first = view()->visualRect(view()->model()->index(0, 0));
    ASSERT_EQ(first.height(), 38);
    const QFontMetrics metrics(view()->font());
    // Worked out from the view's own font, because the second line's position changes with the
    // font's height.
    const int second_top = first.top() + metrics.height() + metrics.leading() + 2;
    QImage image = shot();
    auto box = [&](int left, int right) {
        return QRect(first.left() + left, second_top, right - left, metrics.height());
    };
    // Ink in the boxes of "crop" (55-85) and "evs" (127-157), none in those of "i/o" and "mod".
    const ink_box crop = ink_in(image, box(55, 85), fill);
    ASSERT_TRUE(crop.any());
    EXPECT_GE(crop.top, second_top);
    EXPECT_TRUE(ink_in(image, box(127, 157), fill).any());
    EXPECT_FALSE(ink_in(image, box(91, 121), fill).any());
    EXPECT_FALSE(ink_in(image, box(163, 193), fill).any());
    // The name stays on the first line, above the tags.
    const ink_box name = ink_in(image, QRect(first.left() + 53, first.top(), 100, second_top - first.top()), fill);
    ASSERT_TRUE(name.any());
    EXPECT_LT(name.top, first.top() + first.height() / 3);

    // Measured once and used for both pictures, so the comparison holds only while the cell keeps
    // its place and size when thumbnails come on.
    const QRect setting = view()->visualRect(view()->model()->index(0, 1));
    const ink_box top_text = ink_in(image, setting, fill);
    ASSERT_TRUE(top_text.any());
    EXPECT_LT(top_text.top, setting.top() + setting.height() / 3);
    batch_list_init_images(true);
    // A grab is a still picture, so a new one is needed to see the change.
    image = shot();
    const ink_box lowered = ink_in(image, setting, fill);
    ASSERT_TRUE(lowered.any());
    EXPECT_GE(lowered.top, setting.top() + setting.height() / 3);
    // Whole-number division: a row of 38 lowers the text by exactly 12 pixels.
    EXPECT_EQ(lowered.top - top_text.top, setting.height() / 3);
    batch_list_init_images(false);
}

}  // namespace TEST_FILE_NAMESPACE
