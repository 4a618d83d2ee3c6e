// The commands on the selected batch entries, on a real batch file of real movies with no
// window shown: groups of alternates, priority, skip, clear status, opening, removing (also
// during a run and in one pass over 2,000 entries) and the status a double-click shows.
#include "app/commands/win_process_entries.h"
#include "app/commands/win_process_fixture.h"

#include "app/commands/app_menus.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "engine/process_state.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/toolbox/tb_resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

class win_process_entries : public win_process_fixture {
protected:
    zt::fs::path movie_path;

    void SetUp() override
    {
        win_process_fixture::SetUp();
        if (HasFatalFailure())
            return;
        win_proc_list_state() = win_proc_list_sort_state{};
        open_jobs_batch();
        if (HasFatalFailure())
            return;
        movie_path = mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
    }

    void TearDown() override
    {
        win_proc_list_state() = win_proc_list_sort_state{};
        win_process_fixture::TearDown();
    }

    // `count` entries of the movie with the settings given (empty: none), none selected.
    void add_entries(const std::vector<const char*>& settings)
    {
        for (const char* setting : settings)
            ASSERT_EQ(win_process_add_file(movie_path.c_str(), setting, ""), 0);
        win_process_select_none();
    }

    static void select_rows(const std::vector<int16_t>& rows)
    {
        win_process_select_none();
        for (int16_t row : rows)
            win_proc_list_select(true, row);
    }

    static std::vector<int16_t> field(int16_t batch_entry::*member)
    {
        std::vector<int16_t> out;
        for (const batch_entry& e : g_batch.entries)
            out.push_back(e.*member);
        return out;
    }

    static std::vector<int> positions()
    {
        std::vector<int> out;
        for (const batch_entry& e : g_batch.entries)
            out.push_back(e.group_position);
        return out;
    }
};

}  // namespace

// Group positions of runs in list order: 5, 5, 0, 5 give first, last, untouched, only member.
TEST_F(win_process_entries, group_marks_follow_runs_of_one_id)
{
    add_entries({"Web", "Web", "Web", "Web"});
    const int16_t ids[] = {5, 5, 0, 5};
    for (int i = 0; i < 4; ++i) {
        g_batch.entries[size_t(i)].group_id = ids[i];
        g_batch.entries[size_t(i)].group_position = 9;
    }
    win_process_mark_groups();
    EXPECT_EQ(positions(), (std::vector<int>{1, 3, 9, 4}));
}

// Group gives the selected entries the smallest id nobody uses and sorts them together; a lone
// entry grouped is the only member; Ungroup clears id and position.
TEST_F(win_process_entries, grouping_takes_the_smallest_free_id_and_ungrouping_clears_it)
{
    add_entries({"Web", "Web", "Web", "Web"});
    const char* paths[] = {"/m/a.mov", "/m/b.mov", "/m/c.mov", "/m/d.mov"};
    for (int i = 0; i < 4; ++i)
        std::snprintf(g_batch.entries[size_t(i)].source_path, 256, "%s", paths[i]);
    const auto row_of = [](const char* path) {
        for (int16_t i = 0; i < g_batch.count(); ++i)
            if (std::string(g_batch.entries[size_t(i)].source_path) == path)
                return i;
        return int16_t(-1);
    };
    g_batch.entries[0].group_id = 1;
    g_batch.entries[1].group_id = 3;
    select_rows({2, 3});
    ASSERT_EQ(win_process_set_entry_word(), 0);
    // Sorted by group: a (1), c and d (2), b (3); the grouped entries are still selected.
    EXPECT_EQ(row_of("/m/c.mov"), 1);
    EXPECT_EQ(row_of("/m/d.mov"), 2);
    EXPECT_EQ(field(&batch_entry::group_id), (std::vector<int16_t>{1, 2, 2, 3}));
    EXPECT_EQ(positions(), (std::vector<int>{4, 1, 3, 4}));
    EXPECT_TRUE(win_process_is_selected(1));
    EXPECT_TRUE(win_process_is_selected(2));
    EXPECT_FALSE(win_process_is_selected(3));
    // a leaves its group; b, grouped alone, takes id 1, now free, and is the only member.
    select_rows({row_of("/m/a.mov")});
    win_process_clear_entry_word();
    select_rows({row_of("/m/b.mov")});
    ASSERT_EQ(win_process_set_entry_word(), 0);
    const batch_entry& b = g_batch.entries[size_t(row_of("/m/b.mov"))];
    EXPECT_EQ(b.group_id, 1);
    EXPECT_EQ(b.group_position, 4);
    select_rows({row_of("/m/b.mov")});
    win_process_clear_entry_word();
    for (const char* path : {"/m/a.mov", "/m/b.mov"}) {
        const batch_entry& e = g_batch.entries[size_t(row_of(path))];
        EXPECT_EQ(e.group_id, 0) << path;
        EXPECT_EQ(e.group_position, 0) << path;
    }
}

// Ids up to 32,766 in use leave the smallest free one; with every id taken grouping is
// refused and nothing changes, and a grouped apply is refused too instead of merging.
TEST_F(win_process_entries, with_every_group_id_taken_grouping_is_refused)
{
    add_entries({"Web", "Web", "Web"});
    g_batch.entries[0].group_id = 32766;
    g_batch.entries[1].group_id = 1;
    EXPECT_EQ(win_process_next_group(), 2);
    // More entries than the batch may hold, to use every id: only the ids matter here.
    std::vector<batch_entry> saved = g_batch.entries;
    g_batch.entries.resize(32766);
    for (int16_t id = 1; id <= 32766; ++id)
        g_batch.entries[size_t(id - 1)].group_id = id;
    EXPECT_EQ(win_process_next_group(), -1);
    g_batch.entries[40].group_id = 7;  // id 41 freed
    EXPECT_EQ(win_process_next_group(), 41);
    g_batch.entries[40].group_id = 41;
    select_rows({0});
    EXPECT_EQ(win_process_set_entry_word(), -1);
    EXPECT_EQ(g_batch.entries[0].group_id, 1);
    g_batch.entries = saved;
    g_batch.entries[2].group_id = 0;
    // A grouped apply on a full set of ids leaves the batch as it was.
    std::vector<batch_entry> full = g_batch.entries;
    full.resize(32766);
    for (int16_t id = 1; id <= 32766; ++id)
        full[size_t(id - 1)].group_id = id;
    const char names[2][256] = {"Web", "CD"};
    g_batch.entries.swap(full);
    const int16_t count = g_batch.count();
    select_rows({0});
    EXPECT_NE(win_proc_apply_settings(2, names, true), 0);
    EXPECT_EQ(g_batch.count(), count);
    g_batch.entries.swap(full);
}

// A choice of the row's own priority, or no choice, changes nothing; another reaches every
// selected entry; sorted by priority the list sorts again.
TEST_F(win_process_entries, priority_reaches_the_selected_entries_and_resorts)
{
    add_entries({"Web", "Web", "Web"});
    select_rows({0, 2});
    EXPECT_FALSE(win_process_priority_chosen(0, 5));
    EXPECT_FALSE(win_process_priority_chosen(0, 0));
    EXPECT_FALSE(win_process_priority_chosen(7, 3));
    EXPECT_EQ(field(&batch_entry::priority), (std::vector<int16_t>{5, 5, 5}));
    EXPECT_TRUE(win_process_priority_chosen(0, 9));
    EXPECT_EQ(field(&batch_entry::priority), (std::vector<int16_t>{9, 5, 9}));
    win_proc_list_state().sort_column = 4;
    g_batch.entries[0].item_id = 100;  // to follow the entry through the sort
    select_rows({0});
    win_process_set_priority(1);
    EXPECT_EQ(field(&batch_entry::priority), (std::vector<int16_t>{1, 5, 9}));
    EXPECT_EQ(g_batch.entries[0].item_id, 100);
    EXPECT_TRUE(win_process_is_selected(0));
}

// The list's menus: priority commands 40070 to 40079 give 10 down to 1 to the selected
// entries; the context menu's Clear Project Status (40092) resets them, not during a run.
TEST_F(win_process_entries, the_list_menus_commands_reach_the_selected_entries)
{
    add_entries({"Web", "Web"});
    select_rows({1});
    app_menu_command(40071, 0, 0);
    app_menu_command(40079, 0, 0);
    select_rows({0});
    app_menu_command(40070, 0, 0);
    EXPECT_EQ(field(&batch_entry::priority), (std::vector<int16_t>{10, 1}));
    g_batch.entries[0].status = batch_done_status;
    g_process.state = process_compressing;
    app_menu_command(40092, 0, 0);
    EXPECT_EQ(g_batch.entries[0].status, batch_done_status);
    g_process.state = process_idle_state;
    app_menu_command(40092, 0, 0);
    EXPECT_EQ(g_batch.entries[0].status, batch_ready);
}

// Skip marks the selected entries 17; Clear Project Status selects every entry and makes each
// ready (or no setting) with no detail, upload state or stored error; the list is written.
TEST_F(win_process_entries, skip_and_clear_status)
{
    add_entries({"Web", "", "CD"});
    select_rows({0, 2});
    win_process_mark_selected();
    EXPECT_EQ(field(&batch_entry::status), (std::vector<int16_t>{17, 0, 17}));
    g_batch.entries[1].status = batch_error;
    g_batch.entries[1].status_detail = -43;
    g_batch.entries[2].upload_state = 3;
    ASSERT_EQ(batch_set_item_error(1, -43, "first failure"), 0);
    select_rows({});
    win_process_update_selected();
    EXPECT_EQ(field(&batch_entry::status), (std::vector<int16_t>{1, 0, 1}));
    EXPECT_EQ(field(&batch_entry::status_detail), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(field(&batch_entry::upload_state), (std::vector<int16_t>{0, 0, 0}));
    for (int16_t i = 0; i < 3; ++i)
        EXPECT_TRUE(win_process_is_selected(i)) << i;
    int32_t code = 0;
    char text[256] = "";
    EXPECT_NE(batch_get_item_error(1, &code, text, sizeof text), 0);
    // A new failure is kept again.
    ASSERT_EQ(batch_set_item_error(1, -36, "second"), 0);
    ASSERT_EQ(batch_get_item_error(1, &code, text, sizeof text), 0);
    EXPECT_EQ(code, -36);
    // What the batch file holds after the commands.
    batch_close();
    tb_fsspec file{};
    tb_make_fsspec_path((dir / "Jobs").c_str(), &file);
    ASSERT_EQ(win_process_open_batch(file), 0);
    EXPECT_EQ(field(&batch_entry::status), (std::vector<int16_t>{1, 0, 1}));
}

// Opening with nothing selected answers -43 and opens nothing; removing during a run is
// refused with -2 and keeps every entry.
TEST_F(win_process_entries, open_without_selection_and_remove_during_a_run_are_refused)
{
    add_entries({"Web", "Web"});
    EXPECT_EQ(win_process_open_selected(false), -43);
    EXPECT_EQ(win_process_open_selected(true), -43);
    select_rows({1});
    g_process.state = process_compressing;
    EXPECT_EQ(win_process_remove_selected(), -2);
    g_process.state = process_idle_state;
    EXPECT_EQ(g_batch.count(), 2);
    EXPECT_EQ(win_process_remove_selected(), 0);
    EXPECT_EQ(g_batch.count(), 1);
    EXPECT_FALSE(win_process_is_selected(0));
}

// The selected entries go in one pass, wherever they are, with their records; the others keep
// theirs, in order, and the batch file opened again holds exactly them.
TEST_F(win_process_entries, removing_takes_exactly_the_selected_entries_and_their_records)
{
    add_entries(std::vector<const char*>(12, "Web"));
    std::vector<int16_t> kept_ids;
    for (int16_t i = 0; i < 12; ++i) {
        ASSERT_EQ(batch_set_item_crop(i, kx_rect{0, 0, int16_t(10 + i), int16_t(20 + i)}), 0);
        if (i != 0 && i != 1 && i != 5 && i != 11)
            kept_ids.push_back(g_batch.entries[size_t(i)].item_id);
    }
    select_rows({0, 1, 5, 11});
    ASSERT_EQ(win_process_remove_selected(), 0);
    EXPECT_EQ(field(&batch_entry::item_id), kept_ids);
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    EXPECT_EQ(tb_count1_resources(batch_res_type("Z\xA8" "CR")), 8);
    tb_res_use(saved);
    batch_close();
    tb_fsspec file{};
    tb_make_fsspec_path((dir / "Jobs").c_str(), &file);
    ASSERT_EQ(win_process_open_batch(file), 0);
    EXPECT_EQ(field(&batch_entry::item_id), kept_ids);
    // Entry 0 was row 2: its crop is still its own.
    kx_rect crop{};
    ASSERT_EQ(batch_get_item_crop(0, &crop), 0);
    EXPECT_EQ(crop.bottom, 12);
    ASSERT_EQ(batch_get_item_crop(7, &crop), 0);
    EXPECT_EQ(crop.bottom, 20);
}

// The selected entry's setting becomes the rows' name and they are ready; the selection
// stays; a null name changes nothing.
TEST_F(win_process_entries, the_selected_entries_take_a_setting_name)
{
    add_entries({"", "", ""});
    select_rows({0, 2});
    win_process_set_selected_setting_name(nullptr);
    EXPECT_EQ(field(&batch_entry::status), (std::vector<int16_t>{0, 0, 0}));
    win_process_set_selected_setting_name("Web");
    EXPECT_EQ(field(&batch_entry::status), (std::vector<int16_t>{1, 0, 1}));
    EXPECT_STREQ(g_batch.entries[2].setting_name, "Web");
    EXPECT_STREQ(g_batch.entries[1].setting_name, "");
    EXPECT_TRUE(win_process_is_selected(0));
    EXPECT_FALSE(win_process_is_selected(1));
    EXPECT_TRUE(win_process_is_selected(2));
}

// A status double-click shows the stored error exactly as stored (a "%s" stays), or the note
// of the status; a row without a readable record shows nothing.
TEST_F(win_process_entries, a_status_double_click_shows_the_stored_error_as_plain_text)
{
    add_entries({"Web", "Web"});
    ASSERT_EQ(batch_set_item_error(0, -36, "Disk %s full at 100%"), 0);
    g_batch.entries[1].status = batch_skip;
    std::string text;
    int16_t note = -1;
    ASSERT_TRUE(win_proc_list_status_report(0, &text, &note));
    EXPECT_EQ(text, "Disk %s full at 100%");
    EXPECT_EQ(note, 0);
    // Row 1 has no error record: nothing is shown for it, as for rows outside the batch.
    EXPECT_FALSE(win_proc_list_status_report(1, &text, &note));
    EXPECT_FALSE(win_proc_list_status_report(2, &text, &note));
    EXPECT_FALSE(win_proc_list_status_report(-1, &text, &note));
    ASSERT_EQ(batch_set_item_error(1, 0, ""), 0);
    ASSERT_TRUE(win_proc_list_status_report(1, &text, &note));
    EXPECT_EQ(note, 5017);
}

// Entry 0's crop and in and out points reach the selected entries after it at a run's start;
// with entry 0 selected nothing is copied.
TEST_F(win_process_entries, the_first_entrys_crop_and_range_reach_the_selected_entries)
{
    add_entries({"Web", "Web", "Web"});
    ASSERT_EQ(batch_set_item_crop(0, kx_rect{4, 8, 40, 56}), 0);
    ASSERT_EQ(batch_set_item_inout(0, 60, 120), 0);
    select_rows({0, 2});
    win_process_copy_first_entry_options();
    kx_rect crop{};
    EXPECT_FALSE(batch_get_item_crop(2, &crop) == 0 && crop.right == 56);
    select_rows({2});
    win_process_copy_first_entry_options();
    ASSERT_EQ(batch_get_item_crop(2, &crop), 0);
    EXPECT_EQ(crop.top, 4);
    EXPECT_EQ(crop.right, 56);
    int32_t in = 0, out = 0;
    ASSERT_EQ(batch_read_item_inout(2, &in, &out), 0);
    EXPECT_EQ(in, 60);
    EXPECT_EQ(out, 120);
    EXPECT_NE(batch_read_item_inout(1, &in, &out), 0);
}

}  // namespace TEST_FILE_NAMESPACE
