// The event-stream window's rules with no window shown: opening, the current row, New, the
// hotspot-action marker, Delete, Save and Close into the batch item, the list refilled behind
// the window, the bar's layout, and the list's rows and range colours.
#include "annotations/hotspot_ano.h"
#include "annotations/marker_ano.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_hooks.h"
#include "batch/batch_fixture.h"
#include "engine/source/qv_sam_adapter.h"
#include "events/event_table.h"
#include "events/eventstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The address of this variable stands in for a window handle. The tests pass it around and compare
// it but never read through it, so what it points at has no bearing on them.
int g_token = 0;
window_record* const fake_window = reinterpret_cast<window_record*>(&g_token);
// The stub slots set in SetUp are lambdas that capture nothing, so what they record and the size
// they report live in globals. SetUp puts them back to their starting values, which keeps one
// test's calls out of the next test's expectations.
int g_created = 0;
int g_fronted = 0;
int16_t g_width = 500;
int16_t g_height = 400;
std::vector<std::string> g_calls;

// The time is a value at scale 1000, so the number passed in is milliseconds. The caller gets a
// bare pointer and puts it into a list; no test deletes one itself.
media_ano* marker(int32_t ms, const char* label = "")
{
    return new marker_ano(ms, 1000, label);
}

// Builds a hotspot with its actions as child annotations. The hotspot carries flag 1 and its
// actions flag 2, the flag the window's own action marker is expected to get. The children take
// list rows of their own under the hotspot but are not counted in the size of the outer list: a
// hotspot with two actions is one element and three rows.
hotspot_ano* hotspot(int32_t ms, std::vector<int32_t> action_ms)
{
    auto* h = new hotspot_ano();
    h->set_time(ms, 1000);
    h->set_flag(1);
    for (int32_t t : action_ms) {
        media_ano* a = marker(t, "action");
        a->set_flag(2);
        h->get_children().insert(a, nullptr);
    }
    return h;
}

// What the list shows: each row's time text and kind.
std::vector<std::string> rows()
{
    std::vector<std::string> out;
    const events_list_range none;
    std::string texts[3];
    bool outside = false;
    // The row function returns false past the last row, and that ends the loop. The time is read
    // from the annotation and not from texts[0], because an action's time text is blank and its
    // order could not be checked from it.
    for (int32_t r = 0; events_list_row(g_event_stream, r, none, texts, &outside); ++r)
        out.push_back(std::to_string(g_event_stream.get_row(r)->get_time().value) + " " + texts[1]);
    return out;
}

// Runs the window's logic against stubs: the view slots report a fixed size and count calls, and
// the pane hook logs the row it is asked to show. g_calls keeps Save and pane calls in one
// sequence, so a test can check their order as well as their number.
class win_events_test : public bt::batch_test {
protected:
    void SetUp() override
    {
        bt::batch_test::SetUp();
        g_event_stream.clear();
        g_created = g_fronted = 0;
        g_width = 500;
        g_height = 400;
        g_calls.clear();
        win_events_view() = {};
        // The size goes back through the two pointers, and the layout numbers expected below
        // follow from 500 x 400. A change to either default changes the bar, pane, list and button
        // figures in the opening test.
        win_events_view().create = [](int16_t* w, int16_t* h) {
            ++g_created;
            *w = g_width;
            *h = g_height;
            return fake_window;
        };
        win_events_view().show_front = [] { ++g_fronted; };
        win_events_view().enable_save = [](bool on) { g_calls.push_back(on ? "save on" : "save off"); };
        win_events_hooks() = {};
        win_events_hooks().detail_show = [](int16_t row) { g_calls.push_back("show " + std::to_string(row)); };
        win_events_init();
    }
    void TearDown() override
    {
        // Close comes first because it writes the list into the current item, so the list, the
        // batch and the stub slots must still be in place. Clearing the list before it would store
        // an empty one.
        win_events_close();
        win_events_view() = {};
        win_events_hooks() = {};
        g_event_stream.clear();
        bt::batch_test::TearDown();
    }

    // A batch with one item, current as while its source is open.
    int16_t current_item()
    {
        // The item is made current by its id, not by its index. A test that skips this call has no
        // current item, and then Save has nowhere to write.
        EXPECT_EQ(batch_new_file(bt::file_spec(file)), 0);
        add(movie("clip.mov"));
        g_batch.current_item_id = g_batch.entries[0].item_id;
        return 0;
    }
    std::vector<std::string> stored()
    {
        maml list;
        // Reads item 0 back from the batch into a fresh list, so the result shows what was stored
        // and not what the window holds. Only the outer elements are listed: a hotspot appears
        // once, without its actions, and an empty label leaves a trailing space, as in "2000/1000
        // ".
        batch_get_item_events(0, &list);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.size(); ++i)
            out.push_back(std::to_string(list[i]->get_time().value) + "/" + std::to_string(list[i]->get_time().scale) +
                          " " + list[i]->get_label().c_str());
        return out;
    }
};

TEST_F(win_events_test, opening_lays_out_the_window_once_and_an_empty_list_has_no_current_row)
{
    ASSERT_EQ(win_events_open(), 0);
    ASSERT_EQ(win_events_open(), 0);  // brings the same window to the front
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(g_fronted, 2);
    const win_events_state& s = win_events_now();
    EXPECT_EQ(s.window, fake_window);
    EXPECT_EQ(event_selected_index, -1);
    EXPECT_EQ(s.detail_row, -1);
    EXPECT_EQ(s.selected, nullptr);
    EXPECT_EQ(s.list.rows, 0);
    EXPECT_FALSE(s.save_enabled);
    // Two openings leave a single entry: the second one brings the window to the front without
    // showing the pane again.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"show -1"}));  // the pane's empty-list hint
    // 500 x 400: bar, pane and list; five buttons (500 - 36) / 5 = 92 wide, 6 apart.
    EXPECT_EQ((std::vector<int32_t>{s.bar.top, s.bar.bottom, s.pane.top, s.pane.bottom, s.list.rect.top,
                                    s.list.rect.bottom, s.list.rect.right}),
              (std::vector<int32_t>{368, 400, 277, 367, 16, 276, 484}));
    // Each left edge is 6 + i * 98, the 92 width plus the 6 gap; the 36 taken off the width is six
    // such gaps. The buttons keep 6 pixels inside the bar as well: 368 + 6 = 374 and 400 - 6 =
    // 394.
    const int32_t lefts[] = {6, 104, 202, 300, 398};
    for (int i = 0; i < win_events_bar_buttons; ++i) {
        EXPECT_EQ(s.button[i].left, lefts[i]) << i;
        EXPECT_EQ(s.button[i].right, lefts[i] + 92) << i;
        EXPECT_EQ(s.button[i].top, 374) << i;
        EXPECT_EQ(s.button[i].bottom, 394) << i;
    }
}

TEST_F(win_events_test, opening_a_filled_list_selects_row_0_and_every_routine_waits_for_a_window)
{
    // Put in with the later time first, so that row 0 being the 1000 ms marker further down shows
    // that insert keeps time order.
    g_event_stream.insert(marker(2000), nullptr);
    g_event_stream.insert(marker(1000), nullptr);
    // With no window New answers -1 while Delete answers 0, and neither touches the list or
    // creates a window: both markers are still there and g_created stays 0.
    EXPECT_EQ(win_events_command(false), -1);
    EXPECT_EQ(win_events_delete(), 0);
    win_events_save();
    EXPECT_EQ(g_event_stream.size(), 2u);
    EXPECT_EQ(g_created, 0);

    ASSERT_EQ(win_events_open(), 0);
    EXPECT_EQ(event_selected_index, 0);
    EXPECT_EQ(win_events_now().detail_row, 0);
    EXPECT_EQ(win_events_now().selected, g_event_stream.get_row(0));
    EXPECT_EQ(win_events_selected()->get_time().value, 1000);
    EXPECT_EQ(win_events_now().list.rows, 2);
}

TEST_F(win_events_test, new_puts_a_marker_at_the_preview_time_in_time_order_up_to_10000_rows)
{
    // Static so that the hook can read it without a capture. 900 / 600 is 1.5 s, which becomes
    // 1500 at the scale of 1000 that the new marker is expected to have, between the markers at
    // 1000 and 2000.
    static int32_t view = 900;  // 1.5 s on a 600-unit preview
    batch_window_hooks window;
    window.view_time = [](int32_t* t, int32_t* s) {
        *t = view;
        *s = 600;
        return true;
    };
    batch_window_install(window);
    g_event_stream.insert(marker(1000, "a"), nullptr);
    g_event_stream.insert(marker(2000, "b"), nullptr);
    ASSERT_EQ(win_events_open(), 0);
    g_calls.clear();
    ASSERT_EQ(win_events_command(false), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1000 Marker", "1500 Marker", "2000 Marker"}));
    media_ano* made = g_event_stream.get_row(1);
    EXPECT_EQ(made->get_time().scale, 1000);
    EXPECT_EQ(std::string(made->get_label().c_str()), "");
    EXPECT_EQ(made->get_flag(), 0);
    EXPECT_EQ(event_selected_index, 1);
    EXPECT_EQ(win_events_now().selected, made);
    EXPECT_EQ(win_events_now().list.rows, 3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save on", "show 1"}));

    // 9,999 rows take one more; 10,000 take none.
    g_event_stream.clear();
    // Here add is enough, since it appends and the times already rise. The list is changed behind
    // the window, so the window has to be told by win_events_list_replaced before New is tried at
    // the limit.
    for (int32_t i = 0; i < 9999; ++i)
        g_event_stream.add(marker(i));
    win_events_list_replaced();
    EXPECT_EQ(win_events_command(false), 0);
    EXPECT_EQ(g_event_stream.count_rows(), 10000);
    EXPECT_EQ(win_events_command(false), -1);
    EXPECT_EQ(g_event_stream.count_rows(), 10000);
    EXPECT_EQ(win_events_now().list.rows, 10000);
    // The preview hook is not among the slots the fixture resets, so the test takes it out itself.
    batch_window_install({});
}

TEST_F(win_events_test, the_hotspot_action_marker_takes_the_hotspots_time_and_lists_under_it)
{
    // The markers fill rows 0 to 2, the hotspot is row 3 and its action at 2500 is row 4. The new
    // action takes the hotspot's 2000, sorts before 2500 and becomes row 4, pushing the old one to
    // row 5.
    for (int32_t t : {0, 500, 1000})
        g_event_stream.insert(marker(t), nullptr);
    g_event_stream.insert(hotspot(2000, {2500}), nullptr);
    ASSERT_EQ(win_events_open(), 0);
    win_events_row_chosen(3, 0, 0);
    ASSERT_EQ(event_selected_index, 3);
    win_events_button(fake_window, win_events_action);
    EXPECT_EQ(event_selected_index, 4);
    const media_ano* made = g_event_stream.get_row(4);
    EXPECT_EQ(made->get_time().value, 2000);
    EXPECT_EQ(made->get_flag(), 2);
    EXPECT_EQ(g_event_stream.get_row(5)->get_time().value, 2500);
    EXPECT_EQ(static_cast<hotspot_ano*>(g_event_stream.get_row(3))->get_children().size(), 2u);
    EXPECT_EQ(win_events_now().list.rows, 6);
}

TEST_F(win_events_test, delete_takes_a_hotspot_with_its_actions_and_moves_the_current_row)
{
    // The rows before each deletion are 0 hotspot, 1 and 2 its actions, 3 and 4 the markers.
    // Deleting row 0 removes three rows, and the 3000 marker moves up to row 0. Deleting row 1
    // keeps index 1, now the 1600 action. Deleting row 4 leaves no row at that index, so the
    // current row steps back to 3.
    const struct {
        const char* what;
        int16_t row;
        std::vector<std::string> left;
        int16_t current;
    } cases[] = {
        {"a hotspot with two actions", 0, {"3000 Marker", "4000 Marker"}, 0},
        {"one of its actions", 1, {"1000 Hotspot", "1600 Marker", "3000 Marker", "4000 Marker"}, 1},
        {"the last row", 4, {"1000 Hotspot", "1500 Marker", "1600 Marker", "3000 Marker"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_event_stream.clear();
        g_event_stream.insert(hotspot(1000, {1500, 1600}), nullptr);
        g_event_stream.insert(marker(3000), nullptr);
        g_event_stream.insert(marker(4000), nullptr);
        ASSERT_EQ(win_events_open(), 0);
        win_events_row_chosen(c.row, 0, 0);
        win_events_button(fake_window, win_events_delete_button);
        EXPECT_EQ(rows(), c.left);
        EXPECT_EQ(event_selected_index, c.current);
        EXPECT_EQ(win_events_now().list.rows, int32_t(c.left.size()));
        EXPECT_TRUE(win_events_now().save_enabled);
        win_events_close();
    }
    // The only row: the list is empty and the pane cleared.
    g_event_stream.clear();
    g_event_stream.insert(marker(5), nullptr);
    ASSERT_EQ(win_events_open(), 0);
    g_calls.clear();
    EXPECT_EQ(win_events_delete(), 0);
    EXPECT_EQ(g_event_stream.size(), 0u);
    EXPECT_EQ(event_selected_index, -1);
    EXPECT_EQ(win_events_now().detail_row, -1);
    EXPECT_EQ(g_calls.back(), "show -1");
    EXPECT_EQ(win_events_delete(), 0);  // nothing left to delete
}

TEST_F(win_events_test, save_stores_the_list_in_the_item_and_keeps_a_moved_annotation_selected)
{
    current_item();
    g_event_stream.insert(marker(1000, "one"), nullptr);
    g_event_stream.insert(hotspot(2000, {2100, 2200}), nullptr);
    g_event_stream.insert(marker(3000, "three"), nullptr);
    ASSERT_EQ(win_events_open(), 0);
    win_events_row_chosen(0, 0, 0);
    // Nothing has been edited yet: choosing a row applies the pane's pending field first, and that
    // alone turns Save on.
    ASSERT_TRUE(win_events_now().save_enabled);
    // A time edit moves the first marker past the last one.
    media_ano* moved = win_events_selected();
    moved->set_time(3500, 1000);
    win_events_button(fake_window, win_events_save_button);
    // The hotspot and its two actions now take rows 0 to 2, "three" is row 3 and the moved marker
    // row 4. The selection follows the annotation and not the old index 0, which now belongs to
    // the hotspot.
    EXPECT_EQ(event_selected_index, 4);
    EXPECT_EQ(win_events_selected(), moved);
    EXPECT_FALSE(win_events_now().save_enabled);
    EXPECT_EQ(stored(), (std::vector<std::string>{"2000/1000 ", "3000/1000 three", "3500/1000 one"}));

    // A hotspot's action moved after its sibling.
    win_events_row_chosen(1, 0, 0);
    media_ano* action = win_events_selected();
    ASSERT_EQ(action->get_time().value, 2100);
    // 2300 passes the sibling at 2200, so the action goes from row 1 to row 2. Saving therefore
    // orders a hotspot's children too, not just the outer list.
    action->set_time(2300, 1000);
    win_events_save();
    EXPECT_EQ(event_selected_index, 2);
    EXPECT_EQ(win_events_selected(), action);
}

// A row change puts the list in time order again after anything that can move a time: a field
// applied through the pane, a list refilled behind the window with as many rows, a list that
// grew or shrank behind it. The first marker is moved past the last one in each case.
TEST_F(win_events_test, a_row_change_orders_the_list_again_after_a_time_moved)
{
    struct moved_by {
        const char* how;
        void (*move)(media_ano* first);
    };
    const moved_by cases[] = {
        {"a field applied through the pane",
         [](media_ano*) {
             // The hook plays the pane writing a new time into the current annotation. Row 1 is
             // current at that point, so the marker at 2000 is the one that goes past 3000.
             win_events_hooks().detail_apply = [](bool) { win_events_selected()->set_time(3500, 1000); };
             win_events_apply_edit(false);
         }},
        {"a refill with as many rows",
         [](media_ano*) {
             // Three rows are replaced by three, so a comparison of row counts would see no
             // change; the notice is what tells the window. The marker at 1000 is appended last,
             // which leaves the list out of order.
             g_event_stream.clear();
             g_event_stream.insert(marker(2000), nullptr);
             g_event_stream.insert(marker(3000), nullptr);
             g_event_stream.add(marker(1000));  // read in file order, not yet in time order
             win_events_list_replaced();
         }},
        {"a row added behind the window",
         [](media_ano* first) {
             // The window gets no notice in this case. The count going from three to four is the
             // visible sign that the list changed.
             first->set_time(3500, 1000);
             g_event_stream.add(marker(4000));
         }},
    };
    for (const moved_by& c : cases) {
        SCOPED_TRACE(c.how);
        // The hook set by the first case would otherwise go on moving times in the later ones,
        // since choosing a row also applies the pane.
        win_events_hooks().detail_apply = {};
        g_event_stream.clear();
        g_event_stream.insert(marker(1000, "one"), nullptr);
        g_event_stream.insert(marker(2000), nullptr);
        g_event_stream.insert(marker(3000), nullptr);
        ASSERT_EQ(win_events_open(), 0);
        win_events_row_chosen(1, 0, 0);  // ordered once; nothing has moved yet
        c.move(g_event_stream.get_row(0));
        win_events_row_chosen(0, 0, 0);
        const std::vector<std::string> shown = rows();
        std::vector<std::string> ordered = shown;
        // Sorting the texts gives time order only because every time used here has four digits; a
        // marker at 900 would sort after one at 1000. Keep new cases between 1000 and 9999.
        std::sort(ordered.begin(), ordered.end());
        EXPECT_EQ(shown, ordered);
        win_events_hooks().detail_apply = {};
        win_events_close();
    }
}

TEST_F(win_events_test, close_writes_even_an_unchanged_list_and_no_item_takes_nothing)
{
    g_event_stream.insert(marker(700, "kept"), nullptr);
    // No current item: Save writes nowhere and stays on.
    ASSERT_EQ(win_events_open(), 0);
    // Applying turns Save on, so that the failed save can be seen to leave it on.
    win_events_apply_edit(false);
    win_events_save();
    EXPECT_TRUE(win_events_now().save_enabled);
    win_events_close();

    current_item();
    ASSERT_EQ(stored(), std::vector<std::string>{});
    ASSERT_EQ(win_events_open(), 0);
    // The list was neither edited nor saved since this opening, so the stored marker can only come
    // from Close. The annotation itself outlived the earlier Close, which had no item to write to.
    EXPECT_EQ(win_events_close(), 0);
    EXPECT_EQ(win_events_now().window, nullptr);
    EXPECT_EQ(event_selected_index, -1);
    EXPECT_EQ(stored(), std::vector<std::string>{"700/1000 kept"});
    EXPECT_EQ(win_events_close(), 0);  // closed already
}

TEST_F(win_events_test, a_list_refilled_behind_the_window_drops_the_held_annotation)
{
    g_event_stream.insert(marker(1000), nullptr);
    g_event_stream.insert(marker(2000), nullptr);
    g_event_stream.insert(marker(3000), nullptr);
    ASSERT_EQ(win_events_open(), 0);
    win_events_row_chosen(2, 0, 0);
    ASSERT_NE(win_events_selected(), nullptr);
    // Another source opens: its events replace the list.
    g_event_stream.clear();
    g_event_stream.insert(marker(9000, "new"), nullptr);
    // The window still has row 2 as current while the list has a single row, so the selection
    // gives null instead of the annotation that was cleared.
    EXPECT_EQ(win_events_selected(), nullptr);
    // Delete acts on no stale row: the list is matched and its row 0 made current.
    EXPECT_EQ(win_events_delete(), 0);
    EXPECT_EQ(g_event_stream.size(), 1u);
    EXPECT_EQ(event_selected_index, 0);
    EXPECT_EQ(win_events_now().list.rows, 1);
    EXPECT_EQ(win_events_selected(), g_event_stream[0]);
    // The same count refilled: the held pointer no longer matches its row.
    g_event_stream.clear();
    g_event_stream.insert(marker(1, "other"), nullptr);
    EXPECT_EQ(win_events_selected(), nullptr);
    win_events_list_replaced();
    EXPECT_EQ(win_events_selected(), g_event_stream[0]);
    // The next source opens with the window open: the window is told and follows its list.
    eventstream_set_refilled_notice(win_events_list_replaced);
    win_events_command(false);
    ASSERT_EQ(win_events_now().list.rows, 2);
    // No source is open here, so the reading leaves the list empty, and the notice makes the
    // window drop to no rows and no current row. The notice is removed right after, so that later
    // refills do not call into the window.
    eventstream_read_source_events();
    eventstream_set_refilled_notice(nullptr);
    EXPECT_EQ(win_events_now().list.rows, 0);
    EXPECT_EQ(event_selected_index, -1);
    EXPECT_EQ(win_events_now().detail_row, -1);
    EXPECT_EQ(win_events_selected(), nullptr);
}

TEST_F(win_events_test, resizing_moves_only_the_bar_buttons)
{
    ASSERT_EQ(win_events_open(), 0);
    // A copy, while s below refers to the live state; with two references the comparisons would
    // compare the state with itself.
    const win_events_state before = win_events_now();
    win_events_size_proc(700, 520, 0);
    const win_events_state& s = win_events_now();
    // (700 - 36) / 5 is 132 after the fraction is dropped, and the step is 132 + 6 = 138. The
    // buttons sit 26 to 6 pixels above the new bottom of 520, so at 494 and 514, while the stored
    // bar rectangle keeps its old top.
    EXPECT_EQ(s.button[0].left, 6);
    EXPECT_EQ(s.button[0].right, 6 + 132);
    EXPECT_EQ(s.button[4].left, 6 + 4 * 138);
    EXPECT_EQ(s.button[4].top, 494);
    EXPECT_EQ(s.button[4].bottom, 514);
    EXPECT_EQ(s.list.rect.bottom, before.list.rect.bottom);
    EXPECT_EQ(s.list.rect.right, before.list.rect.right);
    EXPECT_EQ(s.pane.top, before.pane.top);
    EXPECT_EQ(s.bar.top, before.bar.top);
}

TEST_F(win_events_test, a_click_in_the_list_applies_the_pending_field_before_the_row_changes)
{
    g_event_stream.insert(marker(1000), nullptr);
    g_event_stream.insert(marker(2000), nullptr);
    win_events_hooks().detail_apply = [](bool kind_change) {
        g_calls.push_back(std::string("apply ") + (kind_change ? "kind" : "fields") + " at " +
                          std::to_string(event_selected_index));
    };
    ASSERT_EQ(win_events_open(), 0);
    g_calls.clear();
    // The mouse routine takes the address of the point as an integer and reads two 32-bit values,
    // x then y. (40, 30) lies in the list, which spans 16 to 276 downwards.
    struct {
        int32_t x, y;
    } click{40, 30};
    win_events_mouse_proc(reinterpret_cast<intptr_t>(&click), 0, 0);
    win_events_row_chosen(1, 0, 0);
    // The field is applied twice, by the click and again by the row choice, both times while row 0
    // is still current. Applying after the index moved would write row 0's field into row 1.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"apply fields at 0", "save on", "apply fields at 0", "save on",
                                                 "show 1"}));
    // Below the list (the pane) is not the list's.
    g_calls.clear();
    // y = 300 falls in the pane, which spans 277 to 367, so nothing is applied.
    click = {40, 300};
    win_events_mouse_proc(reinterpret_cast<intptr_t>(&click), 0, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{});
    win_events_row_chosen(7, 0, 0);  // past the last row
    EXPECT_EQ(event_selected_index, 1);
}

TEST(events_list, rows_of_a_hotspot_with_two_actions_and_the_range_colours)
{
    // This test does not use the fixture, so it clears the shared list before and after and puts
    // the control slots back itself.
    g_event_stream.clear();
    g_event_stream.insert(hotspot(1000, {1200, 1400}), nullptr);
    g_event_stream.insert(marker(2000, "after"), nullptr);
    events_list_rec rec;
    static int32_t synced = -1;
    events_list_control_slots().set_rows = [](int32_t n) { synced = n; };
    events_list_create(fake_window, &rec);
    EXPECT_EQ(rec.rows, 4);
    EXPECT_EQ(synced, 4);
    EXPECT_EQ(rec.annotations, &g_event_stream);
    EXPECT_EQ(rec.table, &g_event_table);
    events_list_control_slots() = {};

    // In at 0.6 s and out at 1.8 s at 600 units: the hotspot (1 s) and its actions are inside,
    // the marker at 2 s is past the out point; a row at the out point is outside too.
    const events_list_range range{true, 360, 1080, 600};
    const struct {
        int32_t row;
        const char* time;
        const char* kind;
        bool outside;
    } cases[] = {
        {0, "--:--:01.000", "Hotspot", false},
        {1, "", "Marker", false},
        {2, "", "Marker", false},
        {3, "--:--:02.000", "Marker", true},
    };
    for (const auto& c : cases) {
        std::string texts[3];
        // Starts as the opposite of the expected answer, so a row that left the flag unwritten
        // would fail.
        bool outside = !c.outside;
        ASSERT_TRUE(events_list_row(g_event_stream, c.row, range, texts, &outside)) << c.row;
        EXPECT_EQ(texts[0], c.time) << c.row;
        EXPECT_EQ(texts[1], c.kind) << c.row;
        EXPECT_EQ(outside, c.outside) << c.row;
    }
    std::string texts[3];
    bool outside = false;
    EXPECT_FALSE(events_list_row(g_event_stream, 4, range, texts, &outside));
    EXPECT_FALSE(events_list_row(g_event_stream, -1, range, texts, &outside));
    EXPECT_TRUE(events_list_row(g_event_stream, 3, events_list_range{true, 0, 1800, 1000}, texts, &outside));
    EXPECT_TRUE(outside);  // 2000 ms at or after an out point of 1800 at scale 1000
    EXPECT_TRUE(events_list_row(g_event_stream, 3, events_list_range{}, texts, &outside));
    EXPECT_FALSE(outside);  // no current item: nothing is out of range
    g_event_stream.clear();
}

TEST_F(win_events_test, the_range_is_the_current_items_read_at_each_paint_at_1000_without_a_view)
{
    EXPECT_FALSE(events_list_current_range().known);  // no current item
    current_item();
    g_batch.in_time = 200;
    g_batch.out_time = 900;
    // With no source open there is no scale to take from it, and the range is given at 1000.
    media_cur_source = nullptr;
    events_list_range r = events_list_current_range();
    EXPECT_TRUE(r.known);
    EXPECT_EQ((std::vector<int32_t>{r.in, r.out, r.scale}), (std::vector<int32_t>{200, 900, 1000}));
    // The batch grows: its items move, the range is read afresh.
    add(movie("second.mov"));
    g_batch.out_time = 950;
    EXPECT_EQ(events_list_current_range().out, 950);
    g_batch.in_time = g_batch.out_time = 0;  // an item with no range marks nothing
    EXPECT_FALSE(events_list_current_range().known);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
