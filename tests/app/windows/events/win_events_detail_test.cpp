// The event-stream window's detail pane with no window shown: what it shows for each kind,
// its command menus, and the apply step that writes the fields back or changes the kind.
#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/in_point_ano.h"
#include "annotations/keyframe_ano.h"
#include "annotations/maml.h"
#include "annotations/marker_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/play_ano.h"
#include "annotations/poster_frame_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "app/services/app_state.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_detail.h"
#include "app/windows/events/win_events_hooks.h"
#include "batch/batch_fixture.h"
#include "engine/source/qv_sam_adapter.h"
#include "events/event_table.h"
#include "events/eventstream.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Only the address matters: it gives fake_window a value that is not null and belongs to no other
// object.
int g_token = 0;
// The create hook returns this pointer and the tests pass it to the handlers. An int lies behind
// it, so nothing may read a window_record through it.
window_record* const fake_window = reinterpret_cast<window_record*>(&g_token);
// A count of units, not milliseconds: divided by g_view_scale it gives seconds, so 3000 at a scale
// of 600 is 5.0 s.
int32_t g_view_time = 0;
int32_t g_view_scale = 0;  // 0: no preview
// Each marquee mode the window asked for, oldest first, so back() is the mode in force after the
// last show.
std::vector<int16_t> g_modes;
// Each seek the window asked for, in the preview's own scale: an event at 1500 ms seeks to 900
// when the scale is 600.
std::vector<int32_t> g_seeks;

using D = win_events_detail_control;

// Flag 2 marks an annotation as belonging to a hotspot. The same pointer comes back, so the call
// can stand inside an insert.
media_ano* action(media_ano* a)
{
    a->set_flag(2);
    return a;
}

// Builds a hotspot as it stands in the list, with times in milliseconds. The start and end shapes
// are separate objects with equal values, the second being a clone. The coordinates 1, 2, 31 and
// 42 all differ, so a test that finds two of them swapped fails.
hotspot_ano* hotspot(int32_t ms, int32_t stop_ms, std::vector<media_ano*> actions)
{
    maml none;
    auto* r = new hotspot_ano::hotspot_rect;
    r->left = 1;
    r->top = 2;
    r->right = 31;
    r->bottom = 42;
    auto* h = new hotspot_ano(ms, 1000, stop_ms, 1000, 0, none, r, r->clone(), "spot");
    h->set_flag(1);
    // Inserting with a null second argument keeps the given order: with the hotspot at row 1, its
    // first action is row 2 and its second row 3.
    for (media_ano* a : actions)
        h->get_children().insert(action(a), nullptr);
    return h;
}

// Turns the pane's visibility flags into one line that can be compared whole, so a control that is
// shown too many fails a test just as a hidden one does. A marker gives "kind label time
// time-menu".
std::string shown_list()
{
    // Indexed by control number: the names must stand in the order of the control enumeration, and
    // a control added there needs its name at the same position here.
    static const char* names[] = {"kind", "type", "shape", "label", "time", "duration", "address", "target",
                                  "text", "destination", "action", "time-menu", "end-menu", "target-menu", "open"};
    std::string out;
    for (int c = 0; c < detail_controls; ++c)
        if (win_events_detail().shown[c])
            out += std::string(out.empty() ? "" : " ") + names[c];
    return out;
}

// A reference into the live pane state, not a copy: its content changes with the next row shown or
// menu entry chosen.
const std::string& field(D c)
{
    return win_events_detail().text[c];
}

// Runs the window's code without a display. The view hooks hand out a made-up window, the input
// window's hooks write down what they are asked, and the tests act by calling the same handlers
// that clicks and typing would reach. The list, the hooks and the recorded calls are global, so
// SetUp and TearDown both reset state for the next test.
class win_events_detail_test : public bt::batch_test {
protected:
    void SetUp() override
    {
        bt::batch_test::SetUp();
        g_event_stream.clear();
        g_view_scale = 0;
        g_view_time = 0;
        g_modes.clear();
        g_seeks.clear();
        win_events_view() = {};
        // Stands in for making the real window: it reports a size of 500 by 400 and hands back the
        // fake pointer.
        win_events_view().create = [](int16_t* w, int16_t* h) {
            *w = 500;
            *h = 400;
            return fake_window;
        };
        win_events_hooks() = {};
        win_events_detail_view() = {};
        win_events_detail_install();
        // Assigned after the install call, so these recorders stay in place whatever the install
        // puts into the hooks.
        win_events_hooks().input_set_marquee_mode = [](int16_t mode) { g_modes.push_back(mode); };
        win_events_hooks().input_seek = [](int32_t t) { g_seeks.push_back(t); };
        batch_window_hooks window;
        // The preview's clock as the window sees it. With the scale at 0 the hook returns false,
        // which stands for no preview; a test turns the preview on by setting g_view_scale.
        window.view_time = [](int32_t* t, int32_t* s) {
            *t = g_view_time;
            *s = g_view_scale;
            return g_view_scale > 0;
        };
        batch_window_install(window);
        win_events_init();
    }
    void TearDown() override
    {
        // Closed while the hooks and the list are still there, since closing writes to and reads
        // from both; only then are they emptied.
        win_events_close();
        win_events_view() = {};
        win_events_hooks() = {};
        g_event_stream.clear();
        // One test points this at an adapter that is a local variable, so the pointer must not
        // stay set for the next test.
        media_cur_source = nullptr;
        bt::batch_test::TearDown();
    }
    // Opening already shows a row by itself, and the selection then shows the wanted one, so a
    // test that counts seeks sees two even for row 0. A failed ASSERT here leaves only this
    // helper, and the test goes on.
    void open_at(int16_t row)
    {
        ASSERT_EQ(win_events_open(), 0);
        win_events_select_row(fake_window, &win_events_now().list, row);
    }
    // Takes the menu entry, counted from 1, and not the annotation's kind number: entry 6 makes a
    // marker, whose kind is 14, and entry 4 a hotspot, whose kind is 2.
    void choose_kind(int32_t entry) { win_events_kind_chosen(fake_window, entry); }
    // Replaces the whole text of the field and then sends the change notice once, so the edit is
    // applied before the call returns.
    void type(D c, const std::string& text)
    {
        win_events_detail().text[c] = text;
        win_events_field_changed(fake_window);
    }
    // Takes the way of a notice from the list control, where open_at calls the window's own
    // selection routine.
    void choose_row(int16_t row) { win_events_row_chosen(row, 0, 0); }
    // The rows as the list shows them, with the window's own row count beside them.
    void expect_rows_match()
    {
        // The window keeps its own row count beside the list's; each change of kind or of a
        // hotspot's actions has to leave the two equal.
        EXPECT_EQ(win_events_now().list.rows, g_event_stream.count_rows());
        EXPECT_EQ(win_events_selected(), win_events_now().selected);
    }
};

// One kind's expected pane: entry is the menu entry, shown is the line shown_list must give, focus
// the control that gets the keyboard, and texts the field contents to compare beside the time.
struct kind_case {
    const char* name;
    std::function<void()> fill;  // puts the annotation at row 1 (after a marker at 0)
    int32_t entry;
    const char* shown;
    D focus;
    std::vector<std::pair<D, std::string>> texts;
};

TEST_F(win_events_detail_test, each_kind_shows_its_own_fields_and_menu_entry)
{
    // Each case puts its annotation at 1500 ms, so the time field must read 00:00:01.500
    // throughout. The hotspot's duration field is worked out from its stop: 4500 - 1500 gives
    // 00:00:03.000.
    const kind_case cases[] = {
        {"marker", [] { g_event_stream.add(new marker_ano(1500, 1000, "m")); }, 6, "kind label time time-menu",
         detail_label, {{detail_time, "00:00:01.500"}, {detail_label, "m"}}},
        {"chapter", [] { g_event_stream.add(new chapter_ano(1500, 1000, "Intro", "c")); }, 1,
         "kind label time text time-menu", detail_text, {{detail_text, "Intro"}}},
        {"display text",
         [] {
             // The constructor takes no duration, so it is set afterwards; 2500 at a scale of 1000
             // reads 00:00:02.500 in the pane.
             auto* t = new text_ano(1500, 1000, "Hello", "t");
             t->set_duration(2500, 1000);
             g_event_stream.add(t);
         },
         2, "kind label time duration text time-menu end-menu", detail_text,
         {{detail_text, "Hello"}, {detail_duration, "00:00:02.500"}}},
        {"go to time", [] { g_event_stream.add(new go_to_time_ano(1500, 1000, 4000, 1000, "g")); }, 3,
         "kind label time destination time-menu end-menu", detail_destination,
         {{detail_destination, "00:00:04.000"}}},
        {"hotspot", [] { g_event_stream.add(hotspot(1500, 4500, {})); }, 4,
         "kind shape label time duration action time-menu end-menu", detail_label, {{detail_duration, "00:00:03.000"}}},
        {"key frame", [] { g_event_stream.add(new keyframe_ano(1500, 1000, "k")); }, 5, "kind label time time-menu",
         detail_label, {}},
        {"open URL",
         [] {
             auto* u = new open_url_ano(1500, 1000, "http://example.com/", "_top", "u");
             u->set_duration(1000, 1000);
             g_event_stream.add(u);
         },
         7, "kind label time duration address target time-menu end-menu target-menu open", detail_address,
         {{detail_address, "http://example.com/"}, {detail_target, "_top"}, {detail_duration, "00:00:01.000"}}},
        {"pause", [] { g_event_stream.add(new pause_ano(1500, 1000, "p")); }, 8, "kind label time time-menu",
         detail_label, {}},
        {"play", [] { g_event_stream.add(new play_ano(1500, 1000, "p")); }, 9, "kind label time time-menu",
         detail_label, {}},
        {"poster frame", [] { g_event_stream.add(new poster_frame_ano(1500, 1000, "p")); }, 10,
         "kind label time time-menu", detail_label, {}},
        {"replace movie", [] { g_event_stream.add(new replace_movie_ano(1500, 1000, "movie.mov", "r")); }, 11,
         "kind label time address time-menu open", detail_address, {{detail_address, "movie.mov"}}},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is closed at this point, so no selection refers to the annotations being
        // removed.
        g_event_stream.clear();
        g_event_stream.add(new marker_ano(0, 1000, "first"));
        c.fill();
        open_at(1);
        const win_events_detail_rec& d = win_events_detail();
        EXPECT_EQ(d.value[detail_kind_menu], c.entry);
        EXPECT_EQ(shown_list(), c.shown);
        EXPECT_EQ(d.focus, c.focus);
        EXPECT_EQ(field(detail_time), "00:00:01.500");
        for (const auto& [control, text] : c.texts)
            EXPECT_EQ(field(control), text) << control;
        // Entry 2 of the end-time menu (the in point) only beside the destination.
        EXPECT_EQ(d.end_time_in_enabled, c.entry == 3);
        // The last entry of the kind menu changes its wording: this text for an event of the list,
        // another for a hotspot's action.
        EXPECT_EQ(d.kind_last_text, detail_text_replace_movie);
        // Entry 9, play, is disabled for an event of the list, even in the case where the shown
        // event is itself a play and the menu stands at 9.
        for (int32_t e = 1; e <= detail_kind_entries; ++e)
            EXPECT_EQ(d.kind_enabled[e - 1], e != 9) << e;
        EXPECT_EQ(win_events_now().detail_row, 1);
        EXPECT_FALSE(d.hint);
        win_events_close();
    }
}

TEST_F(win_events_detail_test, an_action_of_a_hotspot_hides_its_time_and_offers_play)
{
    // The hotspot is row 0 and its action row 1, because actions take rows of their own right
    // after their hotspot.
    g_event_stream.add(hotspot(1000, 3000, {new marker_ano(1000, 1000, "act")}));
    open_at(1);
    const win_events_detail_rec& d = win_events_detail();
    EXPECT_EQ(d.value[detail_kind_menu], 6);
    // An action has the time of its hotspot, so neither the time field nor its menu is offered.
    EXPECT_EQ(shown_list(), "kind label");
    EXPECT_EQ(d.kind_last_text, detail_text_replace_action);
    std::vector<int32_t> off;
    for (int32_t e = 1; e <= detail_kind_entries; ++e)
        if (!d.kind_enabled[e - 1])
            off.push_back(e);
    // Entries for chapter, display text, hotspot, key frame and poster frame; the remaining six
    // can be made inside a hotspot.
    EXPECT_EQ(off, (std::vector<int32_t>{1, 2, 4, 5, 10}));
    EXPECT_TRUE(d.kind_enabled[8]);  // play
}

TEST_F(win_events_detail_test, an_in_point_or_an_empty_list_leaves_no_selection_and_the_empty_list_shows_its_hint)
{
    // The in point takes a row in the list, yet that row cannot become the selection: the index
    // stays -1 and the pane stays empty.
    g_event_stream.add(new in_point_ano());
    open_at(0);
    EXPECT_EQ(event_selected_index, -1);
    EXPECT_EQ(win_events_now().detail_row, -1);
    EXPECT_EQ(win_events_now().selected, nullptr);
    EXPECT_EQ(shown_list(), "");
    EXPECT_FALSE(win_events_detail().hint);  // the list has a row
    win_events_close();

    g_event_stream.clear();
    ASSERT_EQ(win_events_open(), 0);
    EXPECT_EQ(shown_list(), "");
    EXPECT_TRUE(win_events_detail().hint);
    // The apply step does nothing without a detail row, but Save is enabled.
    win_events_apply_edit(false);
    EXPECT_TRUE(win_events_now().save_enabled);
    EXPECT_EQ(g_event_stream.size(), 0u);
}

TEST_F(win_events_detail_test, showing_moves_the_preview_and_sets_the_marquee_mode)
{
    // With 600 units to the second, the marker at 1500 ms lies at 900 and the hotspot at 2000 ms
    // at 1200.
    g_view_scale = 600;
    g_event_stream.add(new marker_ano(1500, 1000, "m"));
    g_event_stream.add(hotspot(2000, 3000, {}));
    open_at(0);
    win_events_select_row(fake_window, &win_events_now().list, 1);
    EXPECT_EQ(g_seeks, (std::vector<int32_t>{900, 900, 1200}));  // open, row 0 again, row 1
    // Each show ends any marquee (0); a hotspot asks for the hotspot marquee (2).
    EXPECT_EQ(g_modes.back(), 2);
    // The marquee takes over the hotspot's own rectangle, the 1, 2, 31, 42 set by the helper.
    EXPECT_EQ(win_events_marquee().rect.left, 1);
    EXPECT_EQ(win_events_marquee().rect.top, 2);
    EXPECT_EQ(win_events_marquee().rect.right, 31);
    EXPECT_EQ(win_events_marquee().rect.bottom, 42);
    EXPECT_EQ(win_events_detail().value[detail_shape_menu], 1);
}

// Made ahead while the program waits, the window fills its pane for the first row as an opening
// does, but nothing outside it moves: no seek of the preview, no marquee mode or marquee, the
// input window's marked row as it was; the window stays closed, and the opening after it reaches
// the input window as usual.
TEST_F(win_events_detail_test, made_ahead_it_fills_the_pane_and_moves_nothing_outside)
{
    // Static, so that the lambdas below can use them without a capture. They keep their values
    // when the test runs again in one process, hence the reset that follows.
    static std::string kept;
    static int marquees = 0;
    kept.clear();
    marquees = 0;
    g_view_scale = 600;
    g_event_stream.add(hotspot(1000, 3000, {}));
    g_event_stream.add(new marker_ano(2000, 1000, "m"));
    win_events_view().prepare = [](int16_t* w, int16_t* h) {
        *w = 500;
        *h = 400;
        return fake_window;
    };
    // The pane is read inside this hook, at the moment the filled window is handed over for
    // keeping.
    win_events_view().keep_prepared = [] {
        kept = std::to_string(win_events_now().list.rows) + " rows: " + shown_list();
    };
    win_events_hooks().marquee_prepared = [] { ++marquees; };
    // No row here has index 7, so a write to the marked row during the preparation would be seen.
    event_selected_index = 7;

    win_events_prepare();
    EXPECT_EQ(kept, "2 rows: kind shape label time duration action time-menu end-menu");
    EXPECT_TRUE(g_seeks.empty());
    EXPECT_TRUE(g_modes.empty());
    EXPECT_EQ(marquees, 0);
    EXPECT_EQ(event_selected_index, 7);
    // A null window pointer is how the window counts as closed, although its pane has been filled.
    EXPECT_EQ(win_events_now().window, nullptr);

    open_at(0);
    EXPECT_EQ(g_seeks, (std::vector<int32_t>{600, 600}));  // the opening's row 0, then row 0 again
    EXPECT_EQ(g_modes.back(), 2);
    EXPECT_GT(marquees, 0);
    EXPECT_EQ(event_selected_index, 0);
}

TEST_F(win_events_detail_test, the_command_menus_fill_times_and_targets_and_show_no_entry_again)
{
    // Batch times are in the preview's scale as well: 1200 / 600 is an in point of 2.0 s and 2400
    // / 600 an out point of 4.0 s.
    g_batch.in_time = 1200;  // 2.0 s at the preview's 600
    g_batch.out_time = 2400;
    g_view_scale = 600;
    g_view_time = 3000;  // 5.0 s
    g_event_stream.add(new go_to_time_ano(0, 1000, 0, 1000, "g"));
    open_at(0);
    win_events_detail_rec& d = win_events_detail();

    // With no time in the field, the expected duration is the preview's 5.0 s less the in point's
    // 2.0 s, so 3.0 s, while the destination takes the 5.0 s as it is.
    d.text[detail_time].clear();
    // Entry 4 is the preview's time, 3 the out point and 2 the in point. The handler reads the
    // entry from the pane's value, so it is set before the call; the argument only says which menu
    // was used.
    d.value[detail_end_time_menu] = 4;
    win_events_time_chosen(fake_window, detail_end_time_menu_value);
    EXPECT_EQ(field(detail_duration), "00:00:03.000");
    EXPECT_EQ(field(detail_destination), "00:00:05.000");
    // The menu works as a list of commands: it goes back to no entry, so choosing the same one
    // again counts as a new choice.
    EXPECT_EQ(d.value[detail_end_time_menu], -1);
    // Applied at once: the destination is stored in milliseconds.
    auto* g = dynamic_cast<go_to_time_ano*>(g_event_stream[0]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->get_destination().value, 5000);
    EXPECT_EQ(g->get_destination().scale, 1000);

    // The out point before the time field: no negative duration.
    d.text[detail_time] = "00:00:06.000";
    // The out point at 4.0 s lies before the typed 6.0 s. The duration stops at zero, but the
    // destination still becomes 4.0 s.
    d.value[detail_end_time_menu] = 3;
    win_events_time_chosen(fake_window, detail_end_time_menu_value);
    EXPECT_EQ(field(detail_duration), "00:00:00.000");
    EXPECT_EQ(field(detail_destination), "00:00:04.000");

    d.value[detail_time_menu] = 2;
    win_events_time_chosen(fake_window, detail_time_menu_value);
    EXPECT_EQ(field(detail_time), "00:00:02.000");
    // Read through the pointer taken earlier: choosing a time changes the annotation in place and
    // does not replace it.
    EXPECT_EQ(g->get_time().value, 2000);
    EXPECT_EQ(d.value[detail_time_menu], -1);

    // Entry 1 stands for no value: nothing changes.
    d.value[detail_time_menu] = 1;
    win_events_time_chosen(fake_window, detail_time_menu_value);
    EXPECT_EQ(field(detail_time), "00:00:02.000");

    // The window goes first, because it holds a pointer to the selected annotation that the next
    // line removes from the list.
    win_events_close();
    g_event_stream.clear();
    g_event_stream.add(new open_url_ano(0, 1000, "http://a/", "", "u"));
    open_at(0);
    win_events_detail().value[detail_target_menu] = 3;
    win_events_target_chosen(fake_window, 3);
    EXPECT_EQ(field(detail_target), "_parent");
    EXPECT_EQ(win_events_detail().value[detail_target_menu], -1);
    EXPECT_EQ(std::string(dynamic_cast<open_url_ano*>(g_event_stream[0])->get_target().c_str()), "_parent");
}

TEST_F(win_events_detail_test, typed_fields_are_applied_at_once)
{
    // The in and out points leave a span of 8000 ms, from which the default duration further down
    // is counted.
    g_batch.in_time = 1000;
    g_batch.out_time = 9000;  // at 1000 without a preview or source
    g_event_stream.add(new marker_ano(1000, 1000, "a"));
    g_event_stream.add(new chapter_ano(2000, 1000, "Intro", "c"));
    g_event_stream.add(new marker_ano(3000, 1000, "b"));
    g_event_stream.add(hotspot(6000, 7000, {new marker_ano(6000, 1000, "x"), new pause_ano(6000, 1000, "y")}));
    open_at(0);

    // A marker typed to five seconds: {5000, 1000}; its row moves at the next selection.
    type(detail_time, "00:00:05.000");
    media_ano* moved = g_event_stream[0];
    EXPECT_EQ(moved->get_time().value, 5000);
    EXPECT_EQ(moved->get_time().scale, 1000);
    // The list is not sorted again while a time is being typed, so the row under the user's hands
    // stays where it is.
    EXPECT_EQ(g_event_stream.get_row(0), moved);
    EXPECT_TRUE(win_events_now().save_enabled);
    choose_row(0);
    // Now sorted: the chapter at 2 s, the marker at 3 s and then the moved one at 5 s, which makes
    // it row 2. Row 0 is the chapter, which the next edits work on.
    EXPECT_EQ(g_event_stream.get_row(2), moved);

    // An emptied chapter text: "replace me".
    ASSERT_EQ(g_event_stream.get_row(0)->get_kind(), 0);
    type(detail_text, "");
    EXPECT_EQ(std::string(dynamic_cast<chapter_ano*>(g_event_stream.get_row(0))->get_text().c_str()), "replace me");
    type(detail_label, "Opening");
    EXPECT_EQ(std::string(g_event_stream.get_row(0)->get_label().c_str()), "Opening");

    // A marker made an open URL with empty fields: the default address (empty here), no target,
    // a duration of (out - in) - t.
    choose_row(1);
    ASSERT_EQ(g_event_stream.get_row(1)->get_time().value, 3000);
    // The address field is hidden for a marker; it is emptied so that the new open URL finds no
    // text left in it.
    win_events_detail().text[detail_address].clear();
    choose_kind(7);
    auto* url = dynamic_cast<open_url_ano*>(g_event_stream.get_row(1));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(std::string(url->get_href().c_str()), "");
    EXPECT_EQ(std::string(url->get_target().c_str()), "");
    EXPECT_EQ(url->get_duration().value, 8000 - 3000);
    EXPECT_EQ(std::string(url->get_label().c_str()), "b");
    // A change of kind makes a new object, so the selection has to be moved to it from the marker
    // it replaced.
    EXPECT_EQ(win_events_now().selected, url);
    EXPECT_EQ(win_events_detail().value[detail_kind_menu], 7);
    EXPECT_EQ(shown_list(), "kind label time duration address target time-menu end-menu target-menu open");
    // With the time past (out - in), the duration is 0.
    type(detail_duration, "");
    // 8000 - 9000 would be negative. The duration field was emptied just before, so that the
    // default is worked out at all.
    type(detail_time, "00:00:09.000");
    EXPECT_EQ(url->get_duration().value, 0);

    // The hotspot moved to 4 s takes its actions along, and its stop keeps the duration field.
    // (the rows: chapter 2 s, marker 5 s, hotspot 6 s and its two actions, the open URL at 9 s)
    choose_row(2);
    ASSERT_EQ(g_event_stream.get_row(2)->get_kind(), 2);
    type(detail_time, "00:00:04.000");
    auto* h = dynamic_cast<hotspot_ano*>(g_event_stream.get_row(2));
    EXPECT_EQ(h->get_time().value, 4000);
    // The stop follows the start: 4000 plus the second the hotspot lasted before, 7000 - 6000.
    EXPECT_EQ(h->get_stop().value, 5000);
    for (uint32_t i = 0; i < h->get_children().size(); ++i)
        EXPECT_EQ(h->get_children()[i]->get_time().value, 4000);
    expect_rows_match();
}

TEST_F(win_events_detail_test, kind_changes_keep_actions_with_their_hotspot_or_take_them_away)
{
    g_event_stream.add(new marker_ano(0, 1000, "before"));
    g_event_stream.add(hotspot(1000, 2000, {new marker_ano(1000, 1000, "x"), new marker_ano(1000, 1000, "y")}));
    g_event_stream.add(new marker_ano(3000, 1000, "after"));
    // Rows: the first marker 0, the hotspot 1, its actions 2 and 3, and the last marker 4.
    open_at(3);  // the second action
    ASSERT_EQ(std::string(win_events_now().selected->get_label().c_str()), "y");
    choose_kind(8);  // pause
    auto* h = dynamic_cast<hotspot_ano*>(g_event_stream[1]);
    // The new action takes the place of the old one among the children: the count, the position,
    // the flag and the label all stay.
    ASSERT_EQ(h->get_children().size(), 2u);
    media_ano* made = h->get_children()[1];
    EXPECT_EQ(made->get_kind(), 8);
    EXPECT_EQ(made->get_flag(), 2);
    EXPECT_EQ(std::string(made->get_label().c_str()), "y");
    EXPECT_EQ(g_event_stream.get_row(3), made);
    EXPECT_EQ(win_events_now().selected, made);
    expect_rows_match();

    // The hotspot made a marker: its actions and their rows go with it.
    choose_row(1);
    choose_kind(6);
    // Five rows less the two actions; the label of the hotspot passes on to the marker made from
    // it.
    EXPECT_EQ(g_event_stream.count_rows(), 3);
    EXPECT_EQ(g_event_stream[1]->get_kind(), 14);
    EXPECT_EQ(std::string(g_event_stream[1]->get_label().c_str()), "spot");
    expect_rows_match();
}

TEST_F(win_events_detail_test, a_new_hotspot_takes_the_marquee_rectangle_whatever_the_hidden_shape_menu_shows)
{
    // 1 is the rectangle and 3 the polygon. A marker's pane does not show the shape menu, so what
    // it holds is left over and must not decide the new shape.
    for (int32_t hidden_shape : {1, 3}) {
        SCOPED_TRACE(hidden_shape);
        g_event_stream.clear();
        g_event_stream.add(new marker_ano(2000, 1000, "m"));
        open_at(0);
        // gdi_rect starts with top where the hotspot's rectangle starts with left, so 20, 10, 70,
        // 110 here must come out as 10, 20, 110, 70 below. It is set after the opening, just
        // before the kind is chosen.
        win_events_marquee().rect = gdi_rect{20, 10, 70, 110};  // top, left, bottom, right
        win_events_detail().value[detail_shape_menu] = hidden_shape;
        choose_kind(4);
        auto* h = dynamic_cast<hotspot_ano*>(g_event_stream[0]);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->get_flag(), 1);
        ASSERT_NE(h->get_shape(), nullptr);
        // Kind 0 is the rectangle; the casts below hold only because of this check.
        ASSERT_EQ(h->get_shape()->get_kind(), 0);
        const auto* r = static_cast<const hotspot_ano::hotspot_rect*>(h->get_shape());
        EXPECT_EQ((std::vector<int16_t>{r->left, r->top, r->right, r->bottom}), (std::vector<int16_t>{10, 20, 110, 70}));
        ASSERT_NE(h->get_end_shape(), nullptr);
        const auto* e = static_cast<const hotspot_ano::hotspot_rect*>(h->get_end_shape());
        EXPECT_EQ((std::vector<int16_t>{e->left, e->top, e->right, e->bottom}), (std::vector<int16_t>{10, 20, 110, 70}));
        // Shown at once with its rectangle.
        EXPECT_EQ(win_events_detail().value[detail_shape_menu], 1);
        EXPECT_EQ(win_events_detail().value[detail_kind_menu], 4);
        win_events_close();
    }
}

TEST_F(win_events_detail_test, a_hotspot_without_a_shape_shows_the_whole_picture_and_takes_it_when_applied)
{
    // The picture size comes from the current source, so a shape that covers the whole picture is
    // 320 by 240 here.
    qv_sam_adapter source;
    source.natural_width = 320;
    source.natural_height = 240;
    media_cur_source = &source;
    // One made without shapes, and one read from markup that names none.
    maml none;
    g_event_stream.add(new hotspot_ano(1000, 1000, 2000, 1000, 0, none, nullptr, nullptr, "bare"));
    const std::string doc =
        "<?xml version=\"1.0\"?>\r\n<EventStream><hotspot time=\"0:0:3.000\" label=\"read\"></hotspot></EventStream>";
    xml_tag root("root", nullptr);
    root.parse(doc.c_str(), int32_t(doc.size()));
    ASSERT_NE(root.find_child("EventStream"), nullptr);
    // Reading adds to what the list holds and does not replace it, so the bare hotspot stays at
    // row 0 and the one from the markup becomes row 1.
    g_event_stream.read(root.find_child("EventStream"), maml_format);
    ASSERT_EQ(g_event_stream.size(), 2u);
    for (int16_t row : {0, 1}) {
        SCOPED_TRACE(row);
        open_at(row);
        EXPECT_EQ(win_events_detail().value[detail_shape_menu], 1);
        const gdi_rect& m = win_events_marquee().rect;
        EXPECT_EQ((std::vector<int32_t>{m.top, m.left, m.bottom, m.right}), (std::vector<int32_t>{0, 0, 240, 320}));
        // Nothing was edited: the apply step alone turns the rectangle shown in the marquee into a
        // shape of the hotspot.
        win_events_apply_edit(false);
        auto* h = dynamic_cast<hotspot_ano*>(g_event_stream.get_row(row));
        ASSERT_NE(h->get_shape(), nullptr);
        const auto* r = static_cast<const hotspot_ano::hotspot_rect*>(h->get_shape());
        EXPECT_EQ((std::vector<int16_t>{r->left, r->top, r->right, r->bottom}), (std::vector<int16_t>{0, 0, 320, 240}));
        win_events_close();
    }
}

TEST_F(win_events_detail_test, a_polygon_keeps_its_points_and_an_oval_its_kind)
{
    maml none;
    // Three corners whose bounding box differs from the points themselves: x runs from 5 to 50 and
    // y from 6 to 60, which is the marquee expected below.
    auto* poly = new hotspot_ano::hotspot_poly;
    poly->xs = {5, 50, 20};
    poly->ys = {6, 8, 60};
    g_event_stream.add(new hotspot_ano(0, 1000, 1000, 1000, 0, none, poly, poly->clone(), "p"));
    auto* oval = new hotspot_ano::hotspot_oval;
    oval->left = 3;
    oval->top = 4;
    oval->right = 30;
    oval->bottom = 40;
    g_event_stream.add(new hotspot_ano(2000, 1000, 3000, 1000, 0, none, oval, oval->clone(), "o"));
    open_at(0);
    // The shape menu's entries lie one above the shape kinds: rectangle 1 for kind 0, oval 2 for
    // kind 1, polygon 3 for kind 2.
    EXPECT_EQ(win_events_detail().value[detail_shape_menu], 3);
    // The polygon entry is enabled for a hotspot that already is one, and disabled again for the
    // oval below.
    EXPECT_TRUE(win_events_detail().shape_polygon_enabled);
    const gdi_rect& m = win_events_marquee().rect;
    EXPECT_EQ((std::vector<int32_t>{m.top, m.left, m.bottom, m.right}), (std::vector<int32_t>{6, 5, 60, 50}));
    // An edit of the label applies the whole pane, shape included. The points must come through
    // it, although the marquee holds just their bounding box.
    type(detail_label, "poly");
    auto* h = dynamic_cast<hotspot_ano*>(g_event_stream[0]);
    ASSERT_EQ(h->get_shape()->get_kind(), 2);
    EXPECT_EQ(static_cast<const hotspot_ano::hotspot_poly*>(h->get_shape())->xs, (std::vector<int16_t>{5, 50, 20}));
    EXPECT_EQ(h->get_end_shape()->get_kind(), 2);

    choose_row(1);
    EXPECT_EQ(win_events_detail().value[detail_shape_menu], 2);
    EXPECT_FALSE(win_events_detail().shape_polygon_enabled);
    type(detail_label, "oval");
    h = dynamic_cast<hotspot_ano*>(g_event_stream[1]);
    EXPECT_EQ(h->get_shape()->get_kind(), 1);
    // The shape menu makes it a rectangle of the same place.
    win_events_shape_chosen(fake_window, 1);
    ASSERT_EQ(h->get_shape()->get_kind(), 0);
    // The new rectangle takes the oval's bounds, here its right edge of 30.
    EXPECT_EQ(static_cast<const hotspot_ano::hotspot_rect*>(h->get_shape())->right, 30);
}

TEST_F(win_events_detail_test, the_selection_moves_to_the_new_annotation_only_when_it_replaced_the_old)
{
    g_event_stream.add(new marker_ano(0, 1000, "kept"));
    open_at(0);
    media_ano* old = win_events_now().selected;
    // A detail row that holds no annotation: nothing is replaced, the built one is dropped.
    win_events_now().detail_row = 5;
    // Entry 1 asks for a chapter, a kind other than the marker's, so the apply step has a reason
    // to build a new annotation.
    win_events_detail().value[detail_kind_menu] = 1;
    win_events_apply_detail(true);
    EXPECT_EQ(win_events_now().selected, old);
    EXPECT_EQ(g_event_stream.size(), 1u);
    EXPECT_EQ(g_event_stream[0], old);
    EXPECT_EQ(g_event_stream[0]->get_kind(), 14);
}

// The list control tells the window of its new current row while New is still selecting the
// new marker: the pane then holds the previous event's fields, which must not be written into
// the marker.
TEST_F(win_events_detail_test, fields_of_the_event_shown_before_never_land_on_a_new_marker)
{
    g_event_stream.add(new chapter_ano(1000, 1000, "Intro", "c"));
    open_at(0);
    // As the control does: a notice when its current row changes, and only then.
    static int32_t current = 0;
    current = 0;
    // Copies the control's behaviour: the notice comes from inside the call that moves the mark,
    // while the window is still in the middle of its own selection.
    events_list_control_slots().show_row = [](int32_t row) {
        if (row == current)
            return;
        // Stored before the notice goes out, so a call back with the same row returns at once and
        // does not go round again.
        current = row;
        win_events_row_chosen(row, 0, 0);
    };
    // The chapter's row 0 becomes row 1, so the control moves its mark there first.
    current = 1;
    ASSERT_EQ(win_events_command(false), 0);
    // Taken out right after the command, so that neither the close below nor a later test calls
    // this lambda.
    events_list_control_slots() = {};
    ASSERT_EQ(g_event_stream.count_rows(), 2);
    // Without a preview the new marker gets time 0, which sorts it before the chapter at 1000 ms;
    // so it is row 0.
    media_ano* made = g_event_stream.get_row(0);
    EXPECT_EQ(made->get_kind(), 14);
    EXPECT_EQ(made->get_time().value, 0);
    EXPECT_EQ(std::string(made->get_label().c_str()), "");
    EXPECT_EQ(win_events_now().selected, made);
    EXPECT_EQ(field(detail_time), "00:00:00.000");
    EXPECT_EQ(g_event_stream.get_row(1)->get_time().value, 1000);
    // Closing is one more chance for the pane's fields to be written back, so the marker's time is
    // checked once more afterwards.
    win_events_close();
    EXPECT_EQ(g_event_stream.get_row(0)->get_time().value, 0);
}

TEST_F(win_events_detail_test, long_texts_come_back_unchanged_through_row_changes)
{
    // Each text is 300 characters long, beyond what one length byte can count. The address gets
    // there as 19 + 281, and the chapter text has two different halves, so a cut or a repeated
    // part shows.
    const std::string label(300, 'L');
    const std::string text = std::string(150, 'x') + std::string(150, 'y');
    const std::string address = "http://example.com/" + std::string(281, 'a');
    g_event_stream.add(new chapter_ano(0, 1000, text.c_str(), label.c_str()));
    g_event_stream.add(new open_url_ano(1000, 1000, address.c_str(), "_self", label.c_str()));
    auto* t = new text_ano(2000, 1000, text.c_str(), label.c_str());
    t->set_duration(1000, 1000);
    g_event_stream.add(t);
    open_at(0);
    // Starting from row 0, this order makes each of the six changes from one row to another
    // exactly once.
    for (int16_t row : {1, 2, 0, 2, 1, 0}) {
        choose_row(row);
        EXPECT_EQ(field(detail_label), label);
    }
    win_events_close();
    EXPECT_EQ(std::string(dynamic_cast<chapter_ano*>(g_event_stream[0])->get_text().c_str()), text);
    EXPECT_EQ(std::string(dynamic_cast<open_url_ano*>(g_event_stream[1])->get_href().c_str()), address);
    EXPECT_EQ(std::string(dynamic_cast<text_ano*>(g_event_stream[2])->get_text().c_str()), text);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(g_event_stream[i]->get_label().c_str()), label);
}

// Every kind, in the list and as a hotspot's action, turned into every kind its menu enables
// and back: the rows always match the list, the selection is always in it (the sanitizer build
// checks for leaks and freed memory).
TEST_F(win_events_detail_test, every_kind_change_and_back_keeps_the_rows_and_the_selection)
{
    // In the order of the menu entries, 1 to 11. These are functions because each case needs a new
    // object that the list can take over.
    const std::vector<std::function<media_ano*()>> makers = {
        [] { return new chapter_ano(1000, 1000, "c", "l"); },
        [] { return new text_ano(1000, 1000, "t", "l"); },
        [] { return new go_to_time_ano(1000, 1000, 500, 1000, "l"); },
        [] { return hotspot(1000, 2000, {new marker_ano(1000, 1000, "a"), new play_ano(1000, 1000, "b")}); },
        [] { return new keyframe_ano(1000, 1000, "l"); },
        [] { return new marker_ano(1000, 1000, "l"); },
        [] { return new open_url_ano(1000, 1000, "http://a/", "", "l"); },
        [] { return new pause_ano(1000, 1000, "l"); },
        [] { return new play_ano(1000, 1000, "l"); },
        [] { return new poster_frame_ano(1000, 1000, "l"); },
        [] { return new replace_movie_ano(1000, 1000, "m.mov", "l"); },
    };
    int changes = 0;
    for (bool as_action : {false, true}) {
        for (size_t from = 0; from < makers.size(); ++from) {
            // Made just to ask for its kind; it never enters a list, so the unique_ptr deletes it.
            std::unique_ptr<media_ano> probe(makers[from]());
            const int32_t from_entry = win_events_kind_entry(probe->get_kind());
            if (as_action && (from_entry == 4 || from_entry == 1 || from_entry == 2 || from_entry == 5 ||
                              from_entry == 10))
                continue;  // not offered for an action
            for (int32_t to = 1; to <= detail_kind_entries; ++to) {
                SCOPED_TRACE(std::to_string(from_entry) + " -> " + std::to_string(to) + (as_action ? " action" : ""));
                g_event_stream.clear();
                g_event_stream.add(new marker_ano(0, 1000, "before"));
                int16_t row = 1;
                if (as_action) {
                    // A second action follows the one under test, so a replacement that upsets the
                    // order or count of the children is noticed. The tested action is row 2, after
                    // the marker and the hotspot.
                    g_event_stream.add(hotspot(1000, 2000, {makers[from](), new marker_ano(1000, 1000, "z")}));
                    row = 2;
                } else {
                    g_event_stream.add(makers[from]());
                }
                g_event_stream.add(new marker_ano(5000, 1000, "after"));
                open_at(row);
                // The pane itself decides which pairs are tried, and the total at the end makes
                // sure that it did not offer too few or too many.
                if (!win_events_detail().kind_enabled[to - 1]) {
                    win_events_close();
                    continue;
                }
                choose_kind(to);
                EXPECT_EQ(win_events_now().selected->get_kind(), win_events_menu_kind(to));
                // The flag tells the place: 2 for an action, 1 for a hotspot in the list, 0 for
                // other events there.
                EXPECT_EQ(win_events_now().selected->get_flag(), as_action ? 2 : (to == 4 ? 1 : 0));
                expect_rows_match();
                // The way back skips the enabled check, so a play in the list is made again
                // through entry 9 although the menu disables it.
                choose_kind(from_entry);
                EXPECT_EQ(win_events_now().selected->get_kind(), win_events_menu_kind(from_entry));
                EXPECT_EQ(g_event_stream.get_row(row), win_events_now().selected);
                expect_rows_match();
                // Leaving the row applies the pane once more and sorts the list, which must not
                // disturb the rows either.
                choose_row(0);
                expect_rows_match();
                ++changes;
                win_events_close();
            }
        }
    }
    // In the list 11 kinds with 10 enabled entries give 110, and as an action 6 kinds with 6
    // entries give 36, so 146 in all. Choosing the kind an event already has counts as well.
    EXPECT_EQ(changes, 11 * 10 + 6 * 6);  // every enabled pair: 10 of 11 entries each, 6 for an action
}

// Button 7 hands the address to the desktop's opener as one argument; an address that begins
// with "-" never reaches it.
TEST_F(win_events_detail_test, the_open_button_hands_the_address_over_whole_and_refuses_an_option)
{
    const zt::fs::path bin = dir / "bin";
    zt::fs::create_directories(bin);
    const zt::fs::path log = dir / "opened";
    {
        std::ofstream script(bin / "xdg-open");
        // The script writes the number of its arguments and then each one in brackets, so a split
        // at the space or the semicolon would show. The log gets its final name by a move, so a
        // reader never finds it half written.
        script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } >> '" << log.string()
               << ".part'\nmv '" << log.string() << ".part' '" << log.string() << "'\n";
    }
    zt::fs::permissions(bin / "xdg-open", zt::fs::perms::owner_all);
    // Copied into a string, because the pointer from getenv need not stay valid once setenv
    // changes the variable.
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // The test's directory comes first, so its xdg-open is found before the one of the desktop.
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

    // The opener is a process of its own, so the log may come late: the wait is up to 200 times 20
    // ms, about 4 s. Without a log the result is an empty string, and the comparison fails.
    auto read_log = [&] {
        for (int i = 0; i < 200 && !zt::fs::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    g_event_stream.add(new open_url_ano(0, 1000, "-x", "", "u"));
    g_event_stream.add(new open_url_ano(1000, 1000, "http://example.com/a b;c", "", "u"));
    open_at(0);
    app_set_quiet();  // the refusal's note is not shown to anyone here
    EXPECT_FALSE(win_events_open_link());
    // The refused address is tried through the button too. Had it started the opener, its argument
    // would stand in the log and the text compared at the end would differ.
    win_events_button(fake_window, win_events_open_address);
    choose_row(1);
    win_events_button(fake_window, win_events_open_address);
    // Read before the old search path comes back, so the opener has finished by the time its
    // environment is taken down.
    const std::string opened = read_log();
    app_clear_quiet();
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(opened, "1\n[http://example.com/a b;c]\n");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
