// The batch list's model without a window: the status and media-type names, the texts of a
// row's cells, the sort by a column with its header clicks and the selection carried by the
// entries through a sort.
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process_fixture.h"

#include "app/commands/win_process_batch.h"
#include "batch/batch_queue.h"
#include "engine/process_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Checks the batch list's row model through shared globals: tests fill g_batch.entries with rows
// built by entry(), set or click a sort column held in win_proc_list_state(), and read the result
// back through order() and the selection calls. The name, cell and collation tests touch none of
// that state, so they run as plain tests. The sorting and selection tests need the fixture,
// because both the entries and the sort state outlive a single call.
batch_entry entry(const char* path, int16_t group = 0, const char* setting = "", int16_t priority = 5,
                  int16_t status = 1, const char* label = "")
{
    batch_entry e;
    // Each snprintf is bounded by its field, so a text that is too long would be cut and still
    // terminated. The destination kind is not set here; a test that needs one assigns it
    // afterwards.
    std::snprintf(e.source_path, sizeof e.source_path, "%s", path);
    std::snprintf(e.setting_name, sizeof e.setting_name, "%s", setting);
    std::snprintf(e.destination.label, sizeof e.destination.label, "%s", label);
    e.group_id = group;
    e.priority = priority;
    e.status = status;
    return e;
}

// Reads the source paths in their present row order, so a whole sort can be compared with one
// list.
std::vector<std::string> order()
{
    std::vector<std::string> out;
    for (const batch_entry& e : g_batch.entries)
        out.emplace_back(e.source_path);
    return out;
}

// Gives each test the default sort state on top of the base fixture. The state is a global reached
// by reference, so a column or direction left by one test would otherwise decide the order in the
// next.
class win_proc_list_rows : public win_process_fixture {
protected:
    void SetUp() override
    {
        win_process_fixture::SetUp();
        win_proc_list_state() = win_proc_list_sort_state{};
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the sort state first, then the base fixture.
        win_proc_list_state() = win_proc_list_sort_state{};
        win_process_fixture::TearDown();
    }
};

}  // namespace

TEST(win_proc_list_names, status_and_media_type_names_follow_their_codes)
{
    // Each code is looked up twice, with the paused flag off and on. Only code 2 changes, from
    // Encoding to Paused; codes with no name of their own, such as -1, 6 and 21, give Unknown both
    // times.
    const struct {
        int16_t code;
        const char* name;
        const char* paused_name;
    } statuses[] = {
        {-1, "Unknown", "Unknown"},        {0, "No Setting", "No Setting"},
        {1, "Ready", "Ready"},             {2, "Encoding", "Paused"},
        {3, "Analyzed", "Analyzed"},       {4, "Setting Error", "Setting Error"},
        {5, "Flattening", "Flattening"},   {6, "Unknown", "Unknown"},
        {7, "Unknown", "Unknown"},         {10, "Unknown", "Unknown"},
        {11, "Stopped", "Stopped"},        {12, "Unflattened", "Unflattened"},
        {13, "Done", "Done"},              {14, "Error", "Error"},
        {15, "Flattened", "Flattened"},    {16, "Deleted", "Deleted"},
        {17, "Skip", "Skip"},              {18, "Uploading...", "Uploading..."},
        {19, "Uploaded", "Uploaded"},      {20, "Error Uploading", "Error Uploading"},
        {21, "Unknown", "Unknown"},
    };
    for (const auto& s : statuses) {
        EXPECT_STREQ(batch_list_status_name(s.code, false), s.name) << s.code;
        EXPECT_STREQ(batch_list_status_name(s.code, true), s.paused_name) << s.code;
    }
    // The index is the media-type code. Code 0 has the visible name (Unknown), while 5 and -1,
    // outside the named codes, give an empty text.
    const char* types[] = {"(Unknown)", "(Movie)", "(Sound)", "(Audio)", "(Picture)", ""};
    for (int32_t t = 0; t <= 5; ++t)
        EXPECT_STREQ(batch_list_media_type_name(t), types[t]) << t;
    EXPECT_STREQ(batch_list_media_type_name(-1), "");
}

TEST(win_proc_list_names, a_rows_cells_hold_path_and_type_kind_and_label_priority_and_status)
{
    batch_entry e = entry("/media/clips/a.mov", 0, "Web", 7, 2, "Site");
    e.preview_kind = 1;
    e.destination.kind = 2;
    const win_proc_list_texts t = win_proc_list_row_texts(e, false);
    // The first cell joins the path, a star and the type name, here for preview kind 1.
    EXPECT_EQ(t.cells[0], "/media/clips/a.mov*(Movie)");
    EXPECT_EQ(t.cells[1], "Web");
    // The destination cell is the kind's number directly followed by the label, so kind 2 with
    // Site reads 2Site.
    EXPECT_EQ(t.cells[2], "2Site");
    EXPECT_EQ(t.cells[3], "7");
    EXPECT_EQ(t.cells[4], "Encoding");
    EXPECT_EQ(win_proc_list_row_texts(e, true).cells[4], "Paused");
    // Kind 9 has no type name, so the first cell ends at the star.
    e.preview_kind = 9;
    e.destination.kind = 0;
    e.priority = -3;
    const win_proc_list_texts u = win_proc_list_row_texts(e, false);
    EXPECT_EQ(u.cells[0], "/media/clips/a.mov*");
    EXPECT_EQ(u.cells[2], "0Site");
    EXPECT_EQ(u.cells[3], "-3");
}

// One fixed collation, the same on every machine: bytes, with A-Z folded to a-z; so "_"
// (0x5F) sorts before every letter, and bytes above 0x7F after them.
TEST(win_proc_list_names, texts_compare_in_one_fixed_order)
{
    // Z against _ shows the folding: z is 0x7A and sorts after 0x5F, while an unfolded Z, 0x5A,
    // would sort before it. The 0xE9 case holds only if bytes compare as unsigned. a10 precedes a9
    // because digits compare as characters, not as numbers.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0}, {"a", "b", -1}, {"B", "a", 1},    {"ab", "abc", -1},
        {"Z", "_", 1},       {"", "", 0},    {"\xE9", "z", 1}, {"a10", "a9", -1},
    };
    for (const auto& c : cases) {
        const int r = win_proc_list_collate(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST_F(win_proc_list_rows, the_sort_orders_by_group_then_column_then_path)
{
    struct sort_case {
        const char* what;
        int32_t column;
        int16_t direction;
        std::vector<batch_entry> entries;
        std::vector<std::string> expected;
    };
    // Columns count from 1: source, setting, destination, priority, status. Direction 2 is
    // ascending and 4 descending. The status case shows that codes are compared, not names:
    // descending codes 17, 13, 1 give c, a, b, whereas Skip, Ready, Done by name would give c, b,
    // a.
    const sort_case cases[] = {
        // Every key equal in the column: nothing moves, whatever the groups or the direction.
        {"equal keys", 2, 4,
         {entry("c", 3, "Web"), entry("a", 0, "Web"), entry("b", 5, "Web")},
         {"c", "a", "b"}},
        {"by source", 1, 2, {entry("C"), entry("a"), entry("b")}, {"a", "b", "C"}},
        {"by source, descending", 1, 4, {entry("C"), entry("a"), entry("b")}, {"C", "b", "a"}},
        // Ties in the setting fall back to the path.
        {"by setting", 2, 2,
         {entry("z", 0, "Web"), entry("y", 0, "CD"), entry("x", 0, "web")},
         {"y", "x", "z"}},
        {"by destination", 3, 2,
         {entry("a", 0, "", 5, 1, "Site"), entry("b", 0, "", 5, 1, "Folder")},
         {"b", "a"}},
        {"by priority", 4, 2, {entry("a", 0, "", 9), entry("b", 0, "", 1), entry("c", 0, "", 5)}, {"b", "c", "a"}},
        {"by status, descending", 5, 4,
         {entry("a", 0, "", 5, 13), entry("b", 0, "", 5, 1), entry("c", 0, "", 5, 17)},
         {"c", "a", "b"}},
        // Ascending: no group first, then groups by rising id; descending reverses it all.
        {"groups ascending", 1, 2,
         {entry("a", 7), entry("b", 0), entry("c", 2), entry("d", 7), entry("e", 0)},
         {"b", "e", "c", "a", "d"}},
        {"groups descending", 1, 4,
         {entry("a", 7), entry("b", 0), entry("c", 2), entry("d", 7), entry("e", 0)},
         {"d", "a", "c", "e", "b"}},
    };
    for (const sort_case& c : cases) {
        // The entries are copied in afresh for each case, so no case starts from the order the
        // last one left.
        g_batch.entries = c.entries;
        win_proc_list_state().sort_column = c.column;
        win_proc_list_state().sort_direction = c.direction;
        win_proc_list_sort();
        EXPECT_EQ(order(), c.expected) << c.what;
    }
}

// The group marks follow the new order; a selected entry is still selected at its new row.
TEST_F(win_proc_list_rows, the_sort_carries_the_selection_and_marks_the_groups)
{
    g_batch.entries = {entry("d", 4), entry("c"), entry("b", 4), entry("a")};
    g_batch.entries[0].selected = 1;
    g_batch.entries[3].selected = 1;
    // Runs with the state SetUp left, which sorts by path ascending: the ungrouped a and c come
    // first, then b and d of group 4.
    win_proc_list_sort();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "c", "b", "d"}));
    // The flags were set on d at row 0 and a at row 3; after the sort a is at row 0 and d at row
    // 3, so these same two rows must be selected through their entries.
    const std::vector<bool> selected{true, false, false, true};
    for (int16_t i = 0; i < 4; ++i)
        EXPECT_EQ(win_process_is_selected(i), selected[size_t(i)]) << i;
    // In this two-row group the first row is marked 1 and the last 3.
    EXPECT_EQ(g_batch.entries[2].group_position, 1);
    EXPECT_EQ(g_batch.entries[3].group_position, 3);
}

// A click on the sort column's header flips the direction; another column keeps it; the
// header records mark the sort column. While a job runs the clicks change nothing.
TEST_F(win_proc_list_rows, header_clicks_choose_the_column_and_flip_the_direction)
{
    win_proc_list_init_headers(2);
    // A reference to the live state, so the checks after each click see its changes without
    // fetching it again.
    win_proc_list_sort_state& s = win_proc_list_state();
    EXPECT_EQ(s.sort_column, 1);
    EXPECT_EQ(s.sort_direction, 2);
    // The headers count from 0 but the sort column from 1, so column 1 is headers[0].
    EXPECT_EQ(s.headers[0].state, 4);
    EXPECT_EQ(s.headers[3].width, 30);
    EXPECT_STREQ(s.headers[0].title, text_res_get(1987));
    g_batch.entries = {entry("b", 0, "", 1), entry("a", 0, "", 3), entry("c", 0, "", 2)};
    // The clicks build on each other and must stay in this order. From column 1 ascending, the
    // first click flips to 4 and the second back to 2; column 4 then keeps 2 and sorts priorities
    // 1, 2, 3 as b, c, a.
    const struct {
        int32_t column;
        int16_t direction;
        std::vector<std::string> order;
    } clicks[] = {
        {1, 4, {"c", "b", "a"}},
        {1, 2, {"a", "b", "c"}},
        {4, 2, {"b", "c", "a"}},
        {4, 4, {"a", "c", "b"}},
        {2, 4, {"a", "c", "b"}},  // every setting equal: nothing moves, still descending
    };
    for (const auto& c : clicks) {
        EXPECT_TRUE(win_proc_list_header_click(c.column));
        EXPECT_EQ(s.sort_column, c.column);
        EXPECT_EQ(s.sort_direction, c.direction);
        // Exactly one header may carry state 4; the other four must be back at 2, including the
        // column clicked before.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s.headers[i].state, i == c.column - 1 ? 4 : 2) << c.column;
        EXPECT_EQ(order(), c.order) << c.column;
    }
    // The last accepted click left column 2 descending. A click on column 1 is tried now, so one
    // that took effect would show in the sort column checked below.
    g_process.state = process_compressing;
    EXPECT_FALSE(win_proc_list_header_click(1));
    g_process.state = process_idle_state;
    EXPECT_EQ(s.sort_column, 2);
    EXPECT_EQ(s.sort_direction, 4);
}

// Rows outside the batch change nothing; the selection walk finds each selected row once.
TEST_F(win_proc_list_rows, selection_stays_in_the_entries_and_ignores_rows_outside)
{
    g_batch.entries = {entry("a"), entry("b"), entry("c")};
    // One row before the first, the row equal to the count, and one far beyond it.
    for (int16_t bad : {int16_t(-1), int16_t(3), int16_t(300)}) {
        win_proc_list_select(true, bad);
        win_proc_list_update_row(bad);
    }
    EXPECT_FALSE(win_proc_list_has_selection());
    // Selected in the order 2, then 0, so the walk and the first id below prove that row order
    // counts and not the order of selecting.
    win_proc_list_select(true, 2);
    win_proc_list_select(true, 0);
    g_batch.entries[2].item_id = 42;
    g_batch.entries[0].item_id = 41;
    std::vector<int16_t> walked;
    // The call moves row to the next selected row at or after it, and the increment steps past the
    // one found. Here it finds 0, then from 1 finds 2, then from 3 finds nothing and ends the
    // loop.
    for (int16_t row = 0; win_proc_list_next_selected(true, &row); ++row)
        walked.push_back(row);
    EXPECT_EQ(walked, (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(win_proc_list_first_selected_id(), 41);
    // With several rows selected the first becomes current; with none, as checked below, the index
    // becomes -1 and the first selected id is 0.
    win_proc_list_current_from_selection();
    EXPECT_EQ(g_batch.current_index, 0);
    win_process_select_none();
    EXPECT_EQ(win_proc_list_first_selected_id(), 0);
    win_proc_list_current_from_selection();
    EXPECT_EQ(g_batch.current_index, -1);
}

}  // namespace TEST_FILE_NAMESPACE
