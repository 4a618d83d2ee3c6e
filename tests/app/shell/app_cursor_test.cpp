/*
 * Checks which cursor shape the shell puts over the active project window and how the mouse
 * position is read for the current port. The fixture builds a real frame with two windows, and the
 * tests call the cursor routines, then read the shape back from the project window's native
 * handle. The state behind the results is global: the quit flag and last cursor id in g_app, the
 * driver state in g_process, the cursor hooks and the current port. Setup and teardown reset what
 * the tests change there, so the order of tests does not matter to them.
 */
#include "app/frame_classes.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/start/app_startup.h"
#include "engine/process_state.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/controls.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

void no_routine() {}

// The frame with a project window (1500) and a batch window, the project window in front.
class cursor : public testing::Test {
protected:
    void SetUp() override
    {
        // Both fields outlive a test: a quit flag left set would stop the mouse being read, and a
        // stale cursor id could make an unforced update skip its work.
        g_app.quit = false;
        g_app.last_cursor = 0;
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(win_mdi_create_frame(), 0);
        win_layer_init();
        win_mdi_show_frame(SW_SHOWNORMAL);
        w32_move_window(app_frame_window(), 0, 0, 900, 700, true);
        // The batch window comes first so that the project window, created after it, ends up in
        // front; the assertion on the active input window below depends on this.
        batch = create(window_kind_batch, 6100, 300, 200);
        project = create(window_kind_input, 1500, 40, 30);
        ASSERT_TRUE(project && batch);
        ASSERT_EQ(app_input_hwnd_if_active(), win_native_of(project));
        // Gives the tests a known starting shape; the inactive-window test relies on this arrow
        // still being there at its end.
        w32_set_cursor(win_native_of(project), w32_cursor::arrow);
    }
    void TearDown() override
    {
        hi_cursor_hooks() = {};
        g_process.state = process_idle_state;
        // The current port may belong to one of the windows, so it is deselected before they are
        // disposed.
        qt_set_gworld(nullptr);
        for (window_record* w : made)
            win_dispose(w);
        pump();
        win_mdi_shutdown();
        unregister_frame_classes();
        g_app.quit = false;
        g_app.last_cursor = 0;
    }
    // Dispatches queued messages until none are left, so that the effects of creating, selecting
    // or disposing a window have arrived before the next check.
    void pump()
    {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    // Returns null when win_create leaves the pointer unset, which setup then asserts on. Windows
    // that were made are recorded for disposal in teardown.
    window_record* create(int32_t kind, int32_t id, int16_t x, int16_t y)
    {
        window_record* w = nullptr;
        win_create(kind, id, true, x, y, no_routine, kind == window_kind_batch ? nullptr : no_routine, &w);
        if (w)
            made.push_back(w);
        pump();
        return w;
    }
    w32_cursor shown() { return w32_get_cursor(win_native_of(project)); }

    window_record* project = nullptr;
    window_record* batch = nullptr;
    std::vector<window_record*> made;
};

}  // namespace

TEST_F(cursor, each_kind_shows_its_shape_over_the_active_project_window_and_others_change_nothing)
{
    struct row {
        int32_t kind;
        w32_cursor expected;
    };
    const row rows[] = {
        {0, w32_cursor::wait},      {4, w32_cursor::wait},  {1, w32_cursor::text},
        {2, w32_cursor::cross},     {3, w32_cursor::size_all}, {1005, w32_cursor::size_all},
        {8, w32_cursor::arrow},     {1006, w32_cursor::custom},
    };
    for (const row& r : rows) {
        // The starting shape must differ from the expected one, or a call that did nothing would
        // pass. Text serves for all rows but kind 1, which expects text itself and so starts from
        // cross.
        w32_set_cursor(win_native_of(project), r.kind == 1 ? w32_cursor::cross : w32_cursor::text);
        hi_set_cursor(r.kind);
        EXPECT_EQ(shown(), r.expected) << "kind " << r.kind;
    }
    // These kinds must leave the window alone, so the cross set just before each call has to
    // survive it.
    for (int32_t kind : {7, 5, 1000, 1001, 1002, -1}) {
        w32_set_cursor(win_native_of(project), w32_cursor::cross);
        hi_set_cursor(kind);
        EXPECT_EQ(shown(), w32_cursor::cross) << "kind " << kind;
    }
    hi_set_arrow_cursor();
    EXPECT_EQ(shown(), w32_cursor::arrow);
}

TEST_F(cursor, a_project_window_that_is_not_active_keeps_its_cursor)
{
    win_select(batch);
    pump();
    ASSERT_EQ(app_input_hwnd_if_active(), nullptr);
    // Either call would change the shape if the project window were active, to text and then to
    // wait; the arrow from setup shows that both were ignored.
    hi_set_cursor(1);
    hi_set_busy_cursor(0);
    EXPECT_EQ(shown(), w32_cursor::arrow);
    EXPECT_EQ(w32_get_cursor(win_native_of(batch)), w32_cursor::arrow);
}

TEST_F(cursor, the_busy_cursor_is_the_wait_cursor_then_the_cursor_of_the_idle_driver)
{
    hi_set_busy_cursor(0);
    EXPECT_EQ(shown(), w32_cursor::wait);
    hi_set_busy_cursor(2);
    EXPECT_EQ(shown(), w32_cursor::wait);
    // The idle driver's cursor is the arrow, shown even though the last cursor was the arrow.
    hi_set_busy_cursor(1);
    EXPECT_EQ(shown(), w32_cursor::arrow);
    // The id was already 0 from setup, so the arrow replaced the wait cursor without any change of
    // id.
    EXPECT_EQ(g_app.last_cursor, 0);
    // Activating a window shows the cursor of the processing state too.
    hi_set_cursor(2);
    // The cross set just before is replaced on activation by the arrow that belongs to the idle
    // driver.
    event_activate(project);
    EXPECT_EQ(shown(), w32_cursor::arrow);
}

// The mode that the installed hook reports; the test changes it before each update.
int16_t g_editing_cursor = 0;
int16_t editing_cursor()
{
    return g_editing_cursor;
}

// The idle turn's cursor: the driver's state first, then the input window's editing mode; a
// cursor is set again only when its id changes, unless forced.
TEST_F(cursor, the_idle_cursor_follows_the_driver_and_the_input_windows_editing_mode)
{
    hi_cursor_hooks().input_window_cursor = editing_cursor;
    // The rows depend on their order, because an id without a shape keeps the previous one. Row
    // four has editing mode 2, which would give a cross, but the compressing driver's id 1000 wins
    // and the text cursor from row three stays. In the suspended row the editing mode counts
    // again, giving id 3.
    struct row {
        int16_t driver;
        int16_t editing;
        int16_t id;
        w32_cursor shown;
    } rows[] = {
        {process_idle_state, 2, 2, w32_cursor::cross},
        {process_idle_state, 0, 0, w32_cursor::arrow},
        {process_idle_state, 1, 1, w32_cursor::text},
        // The driver's cursors while it compresses or pauses are not shapes here: the last one
        // stays on the screen.
        {process_compressing, 2, 1000, w32_cursor::text},
        {process_open, 0, 1001, w32_cursor::text},
        {process_suspended, 3, 3, w32_cursor::size_all},
    };
    for (const row& r : rows) {
        g_process.state = r.driver;
        g_editing_cursor = r.editing;
        hi_update_cursor(false);
        EXPECT_EQ(g_app.last_cursor, r.id) << r.driver << "/" << r.editing;
        EXPECT_EQ(shown(), r.shown) << r.driver << "/" << r.editing;
    }
    // Changes the shape behind the updater's back: the last id is still 3, so the unforced call
    // sees no difference and leaves the wait cursor, while the forced one restores the shape for
    // 3.
    w32_set_cursor(win_native_of(project), w32_cursor::wait);
    hi_update_cursor(false);
    EXPECT_EQ(shown(), w32_cursor::wait) << "the same id is not set again";
    hi_update_cursor(true);
    EXPECT_EQ(shown(), w32_cursor::size_all);
}

TEST_F(cursor, quitting_shows_the_wait_cursor_and_stops_the_mouse_being_read)
{
    app_quit();
    EXPECT_TRUE(g_app.quit);
    EXPECT_EQ(shown(), w32_cursor::wait);
    // An unlikely position, so that a failed read can be seen to leave the point untouched as well
    // as return 0.
    hi_point p{-7, -7};
    EXPECT_EQ(hi_get_mouse(&p), 0);
    EXPECT_EQ(p.h, -7);
    EXPECT_EQ(p.v, -7);
    pump();
}

TEST_F(cursor, the_mouse_is_read_in_the_current_ports_coordinates)
{
    w32_point origin{0, 0};
    ASSERT_TRUE(w32_client_to_screen(win_native_of(project), &origin));
    // Places the mouse 25 across and 17 down from the project window's client corner, which are
    // the values its port must report.
    w32_set_cursor_pos(origin.x + 25, origin.y + 17);
    hi_point p{};
    qt_set_gworld(project->port);
    ASSERT_EQ(hi_get_mouse(&p), 1);
    EXPECT_EQ(p.h, 25);
    EXPECT_EQ(p.v, 17);
    // Another window's port counts from its own corner.
    w32_point batch_origin{0, 0};
    ASSERT_TRUE(w32_client_to_screen(win_native_of(batch), &batch_origin));
    qt_set_gworld(batch->port);
    ASSERT_EQ(hi_get_mouse(&p), 1);
    // Takes the same screen position relative to the other corner, so the result can be negative:
    // with corners 260 apart, h would be 25 - 260 = -235.
    EXPECT_EQ(p.h, origin.x + 25 - batch_origin.x);
    EXPECT_EQ(p.v, origin.y + 17 - batch_origin.y);
    // An offscreen port, or none, reads the screen's coordinates.
    qt_gworld offscreen = nullptr;
    const qt_rect bounds{0, 0, 10, 10};
    ASSERT_EQ(qt_new_gworld(&offscreen, 32, &bounds, nullptr, 0), 0);
    qt_set_gworld(offscreen);
    ASSERT_EQ(hi_get_mouse(&p), 1);
    EXPECT_EQ(p.h, origin.x + 25);
    EXPECT_EQ(p.v, origin.y + 17);
    // Deselects the offscreen port before disposing of it, which also sets up the last read with
    // no port at all.
    qt_set_gworld(nullptr);
    qt_dispose_gworld(offscreen);
    ASSERT_EQ(hi_get_mouse(&p), 1);
    EXPECT_EQ(p.h, origin.x + 25);
}

TEST_F(cursor, a_drag_loop_reads_the_button_up_with_the_mouse_in_the_ports_coordinates_and_up_while_quitting)
{
    w32_point origin{0, 0};
    ASSERT_TRUE(w32_client_to_screen(win_native_of(project), &origin));
    w32_set_cursor_pos(origin.x + 31, origin.y + 12);
    qt_set_gworld(project->port);
    hi_point p{};
    // The position is filled in although the answer is false, so a drag loop also gets the point
    // where the button came up.
    EXPECT_FALSE(hi_button_down(&p));
    EXPECT_EQ(p.h, 31);
    EXPECT_EQ(p.v, 12);
    app_quit();
    EXPECT_FALSE(hi_button_down(&p));
    qt_set_gworld(nullptr);
    pump();
}

}  // namespace TEST_FILE_NAMESPACE
