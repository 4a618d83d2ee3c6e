// The batch window: its tables with no window (buttons, strip, preview place, the status cut),
// and the window made in the frame offscreen on a real batch file: the status fan-out, nested
// drawing, Backspace's question, a second creation, a damaged batch file and disposal.
#include "app/commands/app_menus.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_fixture.h"
#include "app/frame_classes.h"
#include "app/services/app_remote_notify.h"
#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_menu_resources.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_layout.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/batch_list.h"
#include "controls/ditem.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_gworld.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Start and Stop by the window's place and the program's, with the batch's permission.
TEST(batch_window_buttons, are_enabled_only_in_the_front_window_of_a_program_in_the_foreground)
{
    struct row {
        bool front, foreground, can_start, can_stop, start, stop;
    };
    // The first four rows have the window in front and the program in the foreground, so each
    // button copies its own permission. The other six lack one or both, and both buttons stay off
    // even where the batch would allow them, as with front false and both permissions true.
    const row rows[] = {
        {true, true, true, false, true, false},    {true, true, false, true, false, true},
        {true, true, true, true, true, true},      {true, true, false, false, false, false},
        {false, true, true, true, false, false},   {true, false, true, true, false, false},
        {false, false, true, true, false, false},  {false, true, false, true, false, false},
        {true, false, false, true, false, false},  {false, false, false, false, false, false},
    };
    for (const row& r : rows) {
        const win_process_button_state s = win_process_buttons(r.front, r.foreground, r.can_start, r.can_stop);
        EXPECT_EQ(s.start, r.start) << r.front << r.foreground << r.can_start << r.can_stop;
        EXPECT_EQ(s.stop, r.stop) << r.front << r.foreground << r.can_start << r.can_stop;
    }
}

TEST(batch_window_strip, names_the_statuses_of_the_outputs_of_the_chosen_preset)
{
    app_res_open();
    struct row {
        std::vector<int16_t> statuses;
        int32_t outputs;
        std::string text;
    };
    // The output count decides the form. With 0 only the first status is named and the second is
    // ignored; with 1 the text carries no number; from 2 up each part is numbered. Statuses past
    // the count are dropped, so three ready entries with 2 outputs name two.
    const row rows[] = {
        {{}, 0, "No items"},
        {{batch_ready, batch_done_status}, 0, "Ready"},
        {{batch_ready, batch_ready, batch_ready}, 2, "1: Ready, 2: Ready"},
        {{batch_done_status, batch_stopped, batch_error}, 3, "1: Done, 2: Stopped, 3: Failed"},
        // A status the strip does not name leaves its number alone.
        {{batch_deleted, batch_ready}, 2, "1: , 2: Ready"},
        {{batch_encoding}, 1, "Encoding"},
    };
    for (const row& r : rows)
        EXPECT_EQ(win_process_strip_text(r.statuses, r.outputs), r.text) << r.text;
}

TEST(batch_window_preview, is_fitted_and_centred_or_takes_the_stock_rectangle)
{
    struct row {
        bool picture, stock;
        int32_t width, height;
        qt_rect where;
    };
    const qt_rect stock{96, 151, 216, 311};
    // Rectangles run top, left, bottom, right. The largest picture place is 433 wide and 160 high,
    // and the smaller ratio wins: 320 x 240 is limited by its height, 160/240, which gives 213 x
    // 160. 1920 x 200 is limited by its width and comes out 45 high. The last three rows reach the
    // stock rectangle by separate ways: no picture, the stock flag, and a width of zero.
    const row rows[] = {
        {true, false, 320, 240, {76, 125, 236, 338}},  // 213 x 160, centred across 433
        {true, false, 100, 50, {131, 181, 181, 281}},  // smaller: never enlarged
        {true, false, 1920, 200, {133, 15, 178, 448}},  // wide: 433 across
        {false, false, 320, 240, stock},
        {true, true, 320, 240, stock},
        {true, false, 0, 240, stock},
    };
    for (const row& r : rows) {
        const qt_rect got = win_process_preview_rect(r.picture, r.stock, r.width, r.height);
        EXPECT_EQ(got.top, r.where.top) << r.width << "x" << r.height;
        EXPECT_EQ(got.left, r.where.left) << r.width << "x" << r.height;
        EXPECT_EQ(got.bottom, r.where.bottom) << r.width << "x" << r.height;
        EXPECT_EQ(got.right, r.where.right) << r.width << "x" << r.height;
    }
}

// Walks the text character by character, taking each length from the lead byte and then checking
// the continuation bytes. It looks only at this structure, which is what a cut in the wrong place
// breaks. Empty text passes.
bool valid_utf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length; 0 marks a byte that cannot start a
        // character, such as a continuation byte left at the front.
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The second test catches a character cut short at the end: a lone C3 asks for 2 bytes
        // where 1 remains.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// A long status is cut before the character that would pass 249 bytes, never inside it.
TEST(batch_window_status, a_long_utf8_status_is_cut_at_a_character_boundary)
{
    struct row {
        std::string piece;  // repeated past 300 bytes
        size_t kept;
    };
    const row rows[] = {
        {"a", 249},
        {"\xC3\xA9", 248},          // é: 2 bytes, 124 whole
        {"\xE2\x82\xAC", 249},      // €: 3 bytes, 83 whole
        {"\xF0\x9F\x8E\xAC", 248},  // 4 bytes, 62 whole
        {"ab\xE2\x82\xAC", 247},    // 5-byte groups: 49 whole (245) and "ab"
    };
    for (const row& r : rows) {
        // Built from whole pieces only, so the full text is valid UTF-8 and an invalid result can
        // come only from the cut.
        std::string text;
        while (text.size() < 300)
            text += r.piece;
        win_process_set_status(text.c_str());
        const std::string kept = win_process_status();
        EXPECT_EQ(kept.size(), r.kept) << r.piece;
        EXPECT_TRUE(valid_utf8(kept)) << r.piece;
        // Length and validity would also hold for other text of the same size, so the kept part
        // must be a prefix of what was sent.
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << r.piece;
    }
    // Damaged text is cut at the limit rather than searched back for a character.
    const std::string damaged(300, '\x80');
    // Each byte here is a continuation byte, so stepping back to the start of a character would
    // find none and could throw the whole text away.
    win_process_set_status(damaged.c_str());
    EXPECT_EQ(std::strlen(win_process_status()), 249u);
    // The status is kept between calls, so it is emptied here lest the next test start with the
    // damaged text.
    win_process_set_status("");
}

// The controller's side: a window that records the texts of notification 1424.
std::vector<std::string> g_told;

w32_lresult controller_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message != msg_notify_status)
        return w32_def_window_proc(hwnd, message, wparam, lparam);
    // The text travels as a global atom in wparam. It has to be copied out before the atom is
    // deleted, and the deletion is the receiver's part: without it the entry would stay in the
    // atom table.
    g_told.push_back(w32_global_atom_text(static_cast<w32_atom>(wparam)));
    w32_global_delete_atom(static_cast<w32_atom>(wparam));
    return 0;
}

// The answers a person gives: the questions asked and the answer to each.
std::vector<int16_t> g_asked;
bool g_answer = false;

// Stands in for the question box through the ask service. It returns at once, so a test can set
// g_answer beforehand and afterwards read from g_asked which question texts came up, in order.
bool answer(int16_t text)
{
    g_asked.push_back(text);
    return g_answer;
}

// Empties the message queue without waiting, so that posted messages reach their window procedures
// before a test looks at the result. The last argument takes each message off the queue; merely
// looking at it would keep the loop from ending.
void pump()
{
    w32_msg msg{};
    while (w32_peek_message(&msg, nullptr, true))
        w32_dispatch_message(&msg);
}

// The window made in the frame, offscreen, on the batch file "Jobs".
class batch_window : public win_process_fixture {
protected:
    void SetUp() override
    {
        win_process_fixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        unregister_frame_classes();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        win_layer_init();
        ASSERT_EQ(win_mdi_create_frame(), 0);
        w32_show_window(app_frame_window(), SW_SHOWNORMAL);
        ASSERT_EQ(ditem_table_init(), 0);
        // The order matters from here on: the window's hooks are in place before the window is
        // created, and the window exists before the batch file is opened into it.
        win_process_window_install();
        ASSERT_EQ(win_process_create(), 0);
        ASSERT_NE(win_process_window(), nullptr);
        open_jobs_batch();
        g_app.system_ready = true;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp or the test stopped at a fatal assertion, so
        // everything global is put back here. The services go first, so that disposing the window
        // can no longer reach a test's answer function; the frame goes only after the window
        // inside it.
        win_process_environment() = win_process_services{};
        win_process_dispose();
        win_process_view() = win_process_view_hooks{};
        // One test sets a controller and clears it itself, but an assertion that ends it early
        // would skip that.
        remote_set_controller(nullptr, false);
        ditem_table_free();
        win_mdi_shutdown();
        unregister_frame_classes();
        g_app.system_ready = false;
        win_process_fixture::TearDown();
    }

    zt::fs::path movie(const char* name)
    {
        return mf::make_movie(dir, name, "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
    }
};

TEST_F(batch_window, a_status_reaches_the_box_the_status_bar_and_the_controller_and_a_null_one_is_sent_again)
{
    w32_wndclass wc{};
    wc.proc = controller_proc;
    wc.instance = w32_get_module_handle();
    wc.class_name = "ZtBatchController";
    // Clears a class of this name left by an earlier run in the same process, for example under
    // repeated tests, since registering it twice would fail.
    w32_unregister_class(wc.class_name);
    ASSERT_NE(w32_register_class(&wc), 0);
    w32_hwnd controller = w32_create_window(0, wc.class_name, "", 0, 0, 0, 10, 10, nullptr, 0, wc.instance, nullptr);
    ASSERT_NE(controller, nullptr);
    remote_set_controller(controller, true);
    g_told.clear();
    // The paint counter is not reset between tests, so only differences from a value read here
    // mean anything.
    const int32_t painted = win_process_status_paints();
    win_process_set_status("Encoding clip <b>one</b> & more");
    EXPECT_EQ(win_process_status_paints(), painted + 1);
    EXPECT_EQ(std::string(status_bar_text()), "Batch Status: Encoding clip <b>one</b> & more");
    const int32_t painted_once = win_process_status_paints();
    // A null text does not clear the status: the current one is painted and sent again, which is
    // why the controller ends up with the same text twice.
    win_process_set_status(nullptr);
    EXPECT_GT(win_process_status_paints(), painted_once);
    pump();
    EXPECT_EQ(g_told, (std::vector<std::string>{"Encoding clip <b>one</b> & more", "Encoding clip <b>one</b> & more"}));
    // While the program quits only the text is kept.
    const int32_t painted_before_quit = win_process_status_paints();
    g_app.quit = true;
    win_process_set_status("later");
    // Put back before the checks, so that a failure in them cannot leave the program marked as
    // quitting.
    g_app.quit = false;
    EXPECT_EQ(win_process_status_paints(), painted_before_quit);
    EXPECT_STREQ(win_process_status(), "later");
    // The controller is detached before its window is destroyed, so no later status is sent to a
    // dead handle.
    remote_set_controller(nullptr, false);
    w32_destroy_window(controller);
    w32_unregister_class(wc.class_name);
}

// A status sent while another port is being drawn leaves that port current and untouched.
TEST_F(batch_window, a_status_from_inside_another_drawing_nests_safely)
{
    qt_gworld other = nullptr;
    const qt_rect bounds{0, 0, 20, 30};
    ASSERT_EQ(qt_new_gworld(&other, 32, &bounds, nullptr, 0), 0);
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(other);
    // Three different components make an exact colour that drawing for the batch window is
    // unlikely to set by chance, so a leaked back colour shows up.
    qt_rgb_back_color(qt_rgb_color{0x1111, 0x2222, 0x3333});
    qt_erase_rect(bounds);
    // A copy of all 20 rows, the height of the bounds, taken at full row width. Any stray drawing
    // into this port changes a byte of it.
    const std::vector<uint8_t> before(qt_gworld_base(other), qt_gworld_base(other) + 20 * qt_gworld_row_bytes(other));
    win_process_set_status("a status in the middle of a drawing");
    win_process_update(0);
    win_process_inval_rects(2);
    EXPECT_EQ(qt_get_gworld(), other);
    const qt_rgb_color back = qt_get_back_color();
    EXPECT_EQ(back.red, 0x1111);
    EXPECT_EQ(back.blue, 0x3333);
    const std::vector<uint8_t> after(qt_gworld_base(other), qt_gworld_base(other) + 20 * qt_gworld_row_bytes(other));
    EXPECT_EQ(before, after);
    // The earlier port is made current again before the other is disposed, so the current port is
    // never one that is gone.
    qt_set_gworld(saved);
    qt_dispose_gworld(other);
}

TEST_F(batch_window, backspace_asks_before_emptying_the_batch_and_nobody_there_keeps_it)
{
    g_asked.clear();
    g_answer = false;
    win_process_environment().ask = answer;
    win_process_key(8);
    EXPECT_TRUE(g_asked.empty()) << "an empty batch asks nothing";
    const zt::fs::path a = movie("a.mov");
    // The same file is added twice on purpose: duplicates are separate entries, and the count of 2
    // tells a kept list from one that lost an entry.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(win_process_add_file(a.c_str(), "Web", ""), 0);
    win_process_key(8);
    EXPECT_EQ(g_asked, std::vector<int16_t>{6012});
    EXPECT_EQ(g_batch.count(), 2) << "no keeps every entry";
    // Nobody to answer (the offscreen platform): the question's default, no, keeps them.
    win_process_environment().ask = nullptr;
    win_process_key(8);
    EXPECT_EQ(g_batch.count(), 2);
    win_process_environment().ask = answer;
    g_answer = true;
    win_process_key(8);
    EXPECT_EQ(g_batch.count(), 0);
    // The emptied list was written: the batch file opens again empty.
    win_process_close_batch();
    // Closing and reopening makes the count come from the file on disk instead of the list in
    // memory.
    open_jobs_batch();
    EXPECT_EQ(g_batch.count(), 0);
}

// Windows, item 1: the window made again after it went, or brought to the front.
TEST_F(batch_window, the_windows_menu_item_makes_the_window_again)
{
    win_process_dispose();
    ASSERT_EQ(win_process_window(), nullptr);
    app_menu_select(menu_windows, 1);
    ASSERT_NE(win_process_window(), nullptr);
    EXPECT_TRUE(win_is_front(win_process_window()));
}

TEST_F(batch_window, a_second_creation_brings_the_window_to_the_front_with_its_state)
{
    window_record* first = win_process_window();
    // The count serves as a marker: if the second creation rebuilt or reset the window's state,
    // the 2 would not survive.
    win_process_set_output_count(2);
    EXPECT_EQ(win_process_create(), 0);
    EXPECT_EQ(win_process_window(), first);
    EXPECT_EQ(win_process_output_count(), 2);
    EXPECT_EQ(win_process_create_entry(), 0);
    EXPECT_EQ(win_process_window(), first);
    EXPECT_TRUE(win_is_front(first));
}

TEST_F(batch_window, the_default_batch_gives_an_empty_title_and_entries_the_first_file_name)
{
    win_process_update(0);
    EXPECT_EQ(win_process_title(), "");
    const zt::fs::path a = movie("one & <b>two.mov");
    ASSERT_EQ(win_process_add_file(a.c_str(), "Web", ""), 0);
    win_process_update(0);
    EXPECT_EQ(win_process_title(), "one & <b>two.mov");
    char shown[300] = {};
    // Reads the text back from the native window, because the title kept by the program could be
    // right while the one shown had its markup characters escaped or dropped.
    w32_get_window_text(win_native_of(win_process_window()), shown, sizeof shown);
    EXPECT_STREQ(shown, "one & <b>two.mov") << "the title is plain text";
    EXPECT_EQ(win_process_strip(), "Ready");
}

TEST_F(batch_window, a_damaged_batch_file_is_reported_and_leaves_an_empty_list)
{
    const zt::fs::path damaged = dir / "Damaged";
    {
        std::mt19937 random(72);
        // The seed is fixed, so the same 4096 bytes are written on each run and a failure can be
        // repeated. The inner block closes the stream, and so flushes it, before the file is
        // opened as a batch.
        std::ofstream out(damaged, std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            out.put(char(random() & 0xFF));
    }
    tb_fsspec file{};
    ASSERT_EQ(tb_make_fsspec_path(damaged.c_str(), &file), 0);
    EXPECT_EQ(win_process_open_into_window(file), error_code_silent);
    EXPECT_EQ(g_batch.count(), 0);
    // The visible list is checked besides the queue, since rows left over there would point at
    // entries that do not exist.
    EXPECT_EQ(list_view_get_count(batch_list_handle()), 0);
}

TEST_F(batch_window, start_on_a_busy_run_pauses_and_resumes_and_stop_asks_for_avi)
{
    const zt::fs::path a = movie("a.mov");
    ASSERT_EQ(win_process_add_file(a.c_str(), "Web", ""), 0);
    // Start and Stop work only in the front window, so it is brought there before the buttons are
    // updated.
    win_show_front(win_process_window());
    win_process_update_btns();
    EXPECT_EQ(win_process_start_caption(), text_res_get(1900));
    const int16_t saved = g_process.state;
    // No encoder runs: the state is set by hand to make Start act as on a busy run. Button 1 then
    // toggles g_paused, with caption 411 while paused and 409 once resumed.
    g_process.state = process_compressing;
    win_process_button_hit(1);
    EXPECT_TRUE(g_paused);
    EXPECT_EQ(win_process_start_caption(), text_res_get(411));
    win_process_button_hit(1);
    EXPECT_FALSE(g_paused);
    EXPECT_EQ(win_process_start_caption(), text_res_get(409));
    // Stop on an AVI job: "no" leaves it running.
    const int16_t format = g_settings_process.output_format;
    g_settings_process.output_format = 9;
    g_asked.clear();
    g_answer = false;
    win_process_environment().ask = answer;
    win_process_button_hit(2);
    EXPECT_EQ(g_asked, std::vector<int16_t>{6011});
    EXPECT_EQ(g_process.state, process_compressing);
    EXPECT_FALSE(g_app.quit);
    // The format and the state are globals, so both are restored before the last update; the
    // caption then returns to 1900, the one shown before the pretended run.
    g_settings_process.output_format = format;
    g_process.state = saved;
    win_process_update_btns();
    EXPECT_EQ(win_process_start_caption(), text_res_get(1900));
}

TEST_F(batch_window, disposing_twice_releases_the_preset_menus_once)
{
    const int32_t released = win_process_menus_released();
    win_process_dispose();
    EXPECT_EQ(win_process_window(), nullptr);
    // The first disposal releases 12 menus. The second must find nothing left to release, so the
    // total stays at the same value instead of reaching 24 more than at the start.
    EXPECT_EQ(win_process_menus_released(), released + 12);
    win_process_dispose();
    EXPECT_EQ(win_process_menus_released(), released + 12);
    // Drawing and status without the window: the text is still kept and shown in the status bar.
    win_process_update(0);
    win_process_inval_rects(15);
    win_process_set_status("no window");
    EXPECT_EQ(std::string(status_bar_text()), "Batch Status: no window");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
