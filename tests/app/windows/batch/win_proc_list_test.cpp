// The batch list inside the batch window made offscreen on a real batch file: what its rows
// show, and the window's slots the list raises (selection, header clicks, priority, Delete)
// acting on the entries and shown again in the rows.
#include "app/commands/app_batch_ops.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process_fixture.h"
#include "app/frame_classes.h"
#include "app/services/app_state.h"
#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/batch_list.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "platform/quicktime/movie_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<int16_t> g_questions;
bool g_yes = false;

bool answer(int16_t text)
{
    g_questions.push_back(text);
    return g_yes;
}

class batch_list_window : public win_process_fixture {
protected:
    void SetUp() override
    {
        win_process_fixture::SetUp();
        if (HasFatalFailure())
            return;
        win_proc_list_state() = win_proc_list_sort_state{};
        unregister_frame_classes();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        win_layer_init();
        ASSERT_EQ(win_mdi_create_frame(), 0);
        w32_show_window(app_frame_window(), SW_SHOWNORMAL);
        ASSERT_EQ(ditem_table_init(), 0);
        win_process_window_install();
        ASSERT_EQ(win_process_create(), 0);
        open_jobs_batch();
        g_questions.clear();
        win_process_environment().ask = answer;
        // Three movies added as a drop adds them, in the order c, a, b.
        for (const char* name : {"c.mov", "a.mov", "b.mov"}) {
            const zt::fs::path m = mf::make_movie(dir, name, "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
            ASSERT_EQ(app_batch().add_file(m.c_str(), "Web", ""), 0);
        }
    }

    void TearDown() override
    {
        win_process_environment() = win_process_services{};
        win_process_dispose();
        ditem_table_free();
        win_mdi_shutdown();
        unregister_frame_classes();
        win_proc_list_state() = win_proc_list_sort_state{};
        g_process.state = process_idle_state;
        win_process_fixture::TearDown();
    }

    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int32_t row = 0; row < g_batch.count(); ++row)
            out.push_back(batch_list_row_view(row).name);
        return out;
    }

    // A person's click on one row: the list's selection, then its event.
    static void click_only(int32_t row)
    {
        for (int32_t r = 0; r < g_batch.count(); ++r)
            batch_list_select_row(r == row, r);
        win_event_process(1, row, 0, 0);
    }
};

}  // namespace

TEST_F(batch_list_window, rows_show_their_entries_and_header_clicks_sort_them)
{
    EXPECT_EQ(names(), (std::vector<std::string>{"c.mov", "a.mov", "b.mov"}));
    const batch_row_view v = batch_list_row_view(0);
    EXPECT_EQ(v.setting, "Web");
    EXPECT_EQ(v.destination, text_res_get(6028));
    EXPECT_EQ(v.priority, "5");
    EXPECT_EQ(v.status, "Ready");
    // The source header: sorted by source already, so the first click turns the order round.
    win_event_process(14, 0, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"c.mov", "b.mov", "a.mov"}));
    win_event_process(14, 0, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));
    // While a job runs a header click changes nothing.
    g_process.state = process_compressing;
    win_event_process(14, 0, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));
    EXPECT_EQ(win_proc_list_state().sort_direction, 2);
}

// A click chooses the row in the entries too; a priority from the menu reaches it and its
// row; a status change shows in the row; Delete asks text 6012 and removes only the chosen
// rows on yes, the rest sorted again.
TEST_F(batch_list_window, a_chosen_row_takes_a_priority_and_delete_asks_before_removing_it)
{
    click_only(1);
    for (int16_t i = 0; i < 3; ++i)
        EXPECT_EQ(win_process_is_selected(i), i == 1) << i;
    win_event_process(8, 3, 0, 0);
    EXPECT_EQ(batch_list_row_view(1).priority, "3");
    EXPECT_EQ(batch_list_row_view(0).priority, "5");
    EXPECT_EQ(g_batch.entries[1].priority, 3);
    ASSERT_EQ(batch_set_item_status(2, batch_skip, 0), 0);
    EXPECT_EQ(batch_list_row_view(2).status, "Skip");
    // Still only row 1 chosen: a status change moves no selection.
    EXPECT_FALSE(win_process_is_selected(2));
    g_yes = false;
    win_event_process(7, 0, 0, 0);
    EXPECT_EQ(g_questions, std::vector<int16_t>{6012});
    EXPECT_EQ(g_batch.count(), 3);
    g_yes = true;
    win_event_process(7, 0, 0, 0);
    // What is left is sorted again by the list's column.
    EXPECT_EQ(names(), (std::vector<std::string>{"b.mov", "c.mov"}));
    EXPECT_EQ(batch_list_row_view(2).name, "");
}

}  // namespace TEST_FILE_NAMESPACE
