// The batch and event lists as the program's start-up joins them: the list's clicks and keys
// raise the windows' events, a priority click opens the priority menu whose choice comes back
// through the frame as event 8, and a row shows its item's group bracket and upload error.
#include "app/frame_classes.h"
#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/start/app_assembly.h"
#include "batch/batch_queue.h"
#include "controls/batch_list.h"
#include "engine/process_state.h"
#include "platform/win/w32_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// One raised event with its first two arguments; the third is dropped, as no test here looks at
// it.
struct raised {
    int32_t event;
    intptr_t a, b;
};
std::vector<raised> g_raised;

// A routine receives the arguments but not the number of its event, so the number is built into
// the routine: each Event makes a function of its own that can go into a slot.
template <int Event>
void record(intptr_t a, intptr_t b, intptr_t)
{
    g_raised.push_back({Event, a, b});
}

std::string g_menu_text;
int32_t g_menus = 0;
// Stands in for the user at each modal request. It keeps the menu's text, counts the request and
// picks command 40074 from a popup menu, which is priority 6; other requests are answered with 0.
int32_t answer_menu(const w32_modal_request& request, void*)
{
    g_menu_text = request.text;
    ++g_menus;
    return std::string(request.kind) == "popup_menu" ? 40074 : 0;
}

class app_lists : public testing::Test {
protected:
    void SetUp() override
    {
        g_raised.clear();
        // The hooks are emptied first, so whatever the lists call afterwards was put there by the
        // start-up step run below and not by an earlier test.
        batch_list_hooks() = {};
        event_list_hooks() = {};
        ASSERT_EQ(app_assemble_range("app_lists_install", "app_lists_install"), 0);
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(win_mdi_create_frame(), 0);
        frame = app_frame_window();
        // Setting null first checks that the table takes each of these ids, since the results of
        // the calls that follow are not looked at.
        for (int16_t id : {5, 7, 8, 16})
            ASSERT_TRUE(win_set_button_proc(id, nullptr));
        win_set_button_proc(5, record<5>);
        win_set_button_proc(7, record<7>);
        win_set_button_proc(8, record<8>);
        win_set_button_proc(16, record<16>);
        // Event 2 of the event window is recorded as 102, to keep it apart from the batch window's
        // numbers in the same log.
        win_set_button_proc_events(2, record<102>);
        ASSERT_EQ(win32_create_list_view(&list, frame, list_owner::batch, 0, 300, 0, 600, 5, nullptr, nullptr, 1), 0);
    }
    // The slots, the modal hook, the batch entries and the list hooks are shared by the whole
    // program, so they are all emptied here. The list's rows are released while the frame still
    // exists.
    void TearDown() override
    {
        for (int16_t id : {5, 7, 8, 16})
            win_set_button_proc(id, nullptr);
        win_set_button_proc_events(2, nullptr);
        w32_set_modal_hook(nullptr, nullptr);
        batch_list_release();
        g_batch.entries.clear();
        win_mdi_shutdown();
        unregister_frame_classes();
        batch_list_hooks() = {};
        event_list_hooks() = {};
    }
    void pump()
    {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    // Builds the notification that the list would send. Only x can be chosen, because the priority
    // column is found by it; y stays at 10. Row -1 means that no row was hit, as for a header
    // click or a click below the rows.
    w32_nmhdr note(uint32_t code, intptr_t row, int32_t column, int32_t x = 0) const
    {
        w32_nmhdr n{};
        n.from = list;
        n.code = code;
        n.item = row;
        n.column = column;
        n.point = {x, 10};
        return n;
    }
    w32_hwnd frame = nullptr;
    w32_hwnd list = nullptr;
};

}  // namespace

TEST_F(app_lists, the_lists_clicks_and_keys_raise_the_windows_events)
{
    for (int32_t r = 0; r < 4; ++r)
        batch_list_insert_row(r, 7, "/m/a.mov*MooV", "Web", "Ready", 0, "", 0, false);
    w32_nmhdr n = note(list_notify_column_click, -1, 2);
    batch_list_notify(frame, &n);
    n = note(list_notify_double_click, 3, 4);
    batch_list_notify(frame, &n);
    n = note(list_notify_key_down, 0, 0);
    n.key = VK_DELETE;
    batch_list_notify(frame, &n);
    // The same helper serves the event list, as the handler called decides which window's event is
    // raised.
    n = note(list_notify_item_changed, 2, 1);
    event_list_notify(frame, &n);
    // The entries follow the order of the calls: header click 16, double click 5 with its row and
    // column, Delete key 7, then the event list's 102 with row 2.
    ASSERT_EQ(g_raised.size(), 4u);
    EXPECT_EQ(g_raised[0].event, 16);
    EXPECT_EQ(g_raised[1].event, 5);
    EXPECT_EQ(g_raised[1].a, 3);
    EXPECT_EQ(g_raised[1].b, 4);
    EXPECT_EQ(g_raised[2].event, 7);
    EXPECT_EQ(g_raised[3].event, 102);
    EXPECT_EQ(g_raised[3].a, 2);
}

TEST_F(app_lists, a_click_on_the_priority_column_opens_the_menu_and_the_choice_returns_as_event_8)
{
    batch_list_insert_row(0, 7, "/m/a.mov*MooV", "Web", "Ready", 0, "", 0, false);
    w32_set_modal_hook(answer_menu, nullptr);
    // Columns 200, 122 and 100 wide: the priority column runs from 422 to 468.
    w32_nmhdr n = note(list_notify_click, 0, 3, 440);
    batch_list_notify(frame, &n);
    // The menu's text holds each command with its priority, and a star marks the checked one. The
    // row was inserted with priority 7, and 40080 less 7 is 40073.
    EXPECT_NE(g_menu_text.find("40070 10"), std::string::npos) << g_menu_text;
    EXPECT_NE(g_menu_text.find("40079 1"), std::string::npos) << g_menu_text;
    EXPECT_NE(g_menu_text.find("40073 *7"), std::string::npos) << g_menu_text;  // the row's priority checked
    // The messages are run before the log is checked, so that a choice that comes back through the
    // frame's queue has arrived.
    pump();
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0].event, 8);
    // The answer was 40074, and 40080 less 40074 is priority 6.
    EXPECT_EQ(g_raised[0].a, 6);

    // The text is emptied first, because the one kept from the menu before would hide that no new
    // menu opened. With a first column of 200 and a second of 122, x 300 falls in the second.
    g_menu_text.clear();
    n = note(list_notify_click, 0, 1, 300);  // outside the priority column: no menu
    batch_list_notify(frame, &n);
    EXPECT_EQ(g_menu_text, "");
}

TEST_F(app_lists, a_row_shows_its_items_upload_error_below_the_status)
{
    batch_entry entry;
    entry.group_position = 1;
    entry.upload_state = -4;
    // A row is matched with its batch entry by position, so the entries are added in the order of
    // the rows: row 0 gets the failed upload, row 1 an untouched entry.
    g_batch.entries.push_back(entry);
    g_batch.entries.push_back(batch_entry{});
    batch_list_insert_row(0, 5, "/m/a.mov*MooV", "Web", "Done", 2, "server", 0, false);
    batch_list_insert_row(1, 5, "/m/b.mov*MooV", "Web", "Done", 2, "server", 0, false);
    int32_t mark = -1;
    const batch_row_view with_error = batch_list_row_view(0, &mark);
    EXPECT_EQ(with_error.status.rfind("Done\n", 0), 0u) << with_error.status;
    // "Done" and the line break take 5 characters, so a longer status has an error text on its
    // second line.
    EXPECT_GT(with_error.status.size(), 5u);
    EXPECT_EQ(mark, 1);
    EXPECT_EQ(batch_list_row_view(1, &mark).status, "Done");
    EXPECT_EQ(mark, 0);
}

// Each of the item's four option bytes sets its own tag's flag.
TEST_F(app_lists, a_row_shows_its_items_options)
{
    // Pairs each option byte, as a pointer to member, with the flag it must set. The position in
    // this table is also the entry's position in the batch and the row's number.
    struct row {
        uint8_t batch_entry::*byte;
        uint32_t flag;
    } rows[] = {
        {&batch_entry::cropped, batch_option_crop},
        {&batch_entry::trimmed, batch_option_in_out},
        {&batch_entry::has_events, batch_option_events},
        {&batch_entry::has_modified_options, batch_option_modified},
    };
    for (const row& r : rows) {
        batch_entry entry;
        // One byte is set in each entry, so a flag taken from the wrong byte shows. The value 2
        // checks that anything but zero counts as set, not just 1.
        entry.*r.byte = 2;
        g_batch.entries.push_back(entry);
    }
    // A fifth entry with no byte set must give no flags at all.
    g_batch.entries.push_back(batch_entry{});
    for (int32_t i = 0; i < 5; ++i)
        batch_list_insert_row(i, 5, "/m/a.mov*MooV", "Web", "Ready", 2, "server", 0, false);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(batch_list_row_view(i).options, rows[i].flag) << i;
    EXPECT_EQ(batch_list_row_view(4).options, 0u);
}

// A right click tells the frame which row was hit, so its context menu holds the row's
// commands on a row and the batch's commands below the rows.
TEST_F(app_lists, a_right_click_opens_the_frames_context_menu_for_the_row_hit)
{
    batch_list_insert_row(0, 7, "/m/a.mov*MooV", "Web", "Ready", 0, "", 0, false);
    // The state belongs to the whole program. It is kept here and put back at the end, which is
    // reached even after a failed check because this test uses only EXPECT.
    const int16_t state = g_process.state;
    g_process.state = process_idle_state;
    w32_set_modal_hook(answer_menu, nullptr);
    g_menus = 0;
    w32_nmhdr n = note(list_notify_right_click, 0, 1, 300);
    batch_list_notify(frame, &n);
    pump();
    EXPECT_EQ(g_menus, 1);
    EXPECT_NE(g_menu_text.find("40088"), std::string::npos) << g_menu_text;  // Advanced Settings
    EXPECT_NE(g_menu_text.find("40073 *7"), std::string::npos) << g_menu_text;  // its priority checked

    n = note(list_notify_right_click, -1, -1, 300);
    batch_list_notify(frame, &n);
    pump();
    EXPECT_EQ(g_menus, 2);
    EXPECT_NE(g_menu_text.find("40021"), std::string::npos) << g_menu_text;  // New Batch
    EXPECT_EQ(g_menu_text.find("40088"), std::string::npos) << g_menu_text;

    // While a job runs, no menu opens.
    g_process.state = process_compressing;
    // The click below the rows is sent again unchanged, so the count staying at 2 is due to the
    // process state alone.
    batch_list_notify(frame, &n);
    pump();
    EXPECT_EQ(g_menus, 2);
    g_process.state = state;
}

}  // namespace TEST_FILE_NAMESPACE
