/*
 * Runs the program's message loop over a window whose procedure throws on request, to check what
 * an exception does to the loop. A test posts messages, calls main_event_loop with 1, 2 or 3, and
 * then looks at the messages handled, the boxes shown and the quit flag. Order matters: a
 * recording message behind a throwing one shows whether the loop went on. The quit flag and the
 * modal hook are shared with the program, so each test sets them first and puts them back.
 */
#include "app/frame_classes.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/start/app_startup.h"
#include "base/kx_exception.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

enum : uint32_t {
    msg_throw = WM_USER + 1,
    msg_throw_stop = WM_USER + 2,
    msg_out_of_memory = WM_USER + 3,
    msg_record = WM_USER + 4,
};
constexpr uintptr_t quit_timer = 77;

std::vector<uint32_t> g_handled;
std::vector<std::string> g_boxes;

// Answers each box at once, so no test waits for a user, and keeps its caption and text joined by
// a bar.
int32_t answer_ok(const w32_modal_request& r, void*)
{
    g_boxes.push_back(std::string(r.caption) + "|" + r.text);
    return IDOK;
}

w32_lresult loop_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    switch (message) {
    case msg_throw:
        KX_THROW(kx_exception, -50, "loop_test", "loop_test::turn: thrown inside a turn");
    case msg_throw_stop:
        // Differs from the exception above in its numbers: -1 and -1 make the loop quit, while -50
        // lets it go on.
        throw kx_exception(-1, -1, "loop_test::turn: stop", "loop_test", 1);
    case msg_out_of_memory:
        throw std::bad_alloc();
    case msg_record:
        g_handled.push_back(message);
        return 0;
    case WM_TIMER:
        if (wparam == quit_timer)
            app_quit();
        return 0;
    default:
        return w32_def_window_proc(hwnd, message, wparam, lparam);
    }
}

// The result of the registration is not checked, because a class left by an earlier test serves as
// well.
w32_hwnd make_window()
{
    w32_wndclass wc{};
    wc.proc = loop_proc;
    wc.class_name = "LoopTestWindow";
    w32_register_class(&wc);
    return w32_create_window(0, "LoopTestWindow", "loop", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
}

class app_loop : public testing::Test {
protected:
    void SetUp() override
    {
        g_handled.clear();
        g_boxes.clear();
        // A flag left set by an earlier test would end the run loop.
        g_app.quit = false;
        w32_set_modal_hook(answer_ok, nullptr);
        window = make_window();
    }
    void TearDown() override
    {
        w32_destroy_window(window);
        w32_set_modal_hook(nullptr, nullptr);
        g_app.quit = false;
    }
    w32_hwnd window = nullptr;
};

}  // namespace

TEST_F(app_loop, a_program_exception_ends_a_drain_and_the_next_drain_goes_on)
{
    w32_post_message(window, msg_throw, 0, 0);
    w32_post_message(window, msg_record, 0, 0);
    main_event_loop(1);
    // The throw ended the first drain, so the recording message is still in the queue; the second
    // call handles it.
    EXPECT_TRUE(g_handled.empty());
    main_event_loop(1);
    EXPECT_EQ(g_handled.size(), 1u);
    EXPECT_TRUE(g_boxes.empty());  // its text is not shown
    EXPECT_FALSE(g_app.quit);
}

TEST_F(app_loop, out_of_memory_in_a_turn_shows_its_message_and_the_pump_goes_on)
{
    w32_post_message(window, msg_out_of_memory, 0, 0);
    w32_post_message(window, msg_record, 0, 0);
    main_event_loop(3);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Zentrel VO|Out of memory.");
    // Unlike the drain above, a single call gets past the exception and handles the message behind
    // it.
    EXPECT_EQ(g_handled.size(), 1u);
}

TEST_F(app_loop, the_run_loop_catches_exceptions_turns_with_the_timer_and_ends_on_the_quit_flag)
{
    ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
    ASSERT_EQ(win_mdi_create_frame(), 0);  // its 100 ms timer keeps the loop turning
    w32_post_message(window, msg_throw, 0, 0);
    w32_post_message(window, msg_out_of_memory, 0, 0);
    w32_post_message(window, msg_record, 0, 0);
    w32_post_message(window, WM_QUIT, 0, 0);  // dispatched and ignored
    w32_set_timer(window, quit_timer, 1000);
    const int64_t turns_before = app_idle_task_count();
    const uint32_t start = w32_tick_ms();
    main_event_loop(2);
    // The quit timer fires after 1000 ms, so a shorter time would mean that an exception or
    // WM_QUIT had ended the loop early.
    const uint32_t elapsed = w32_tick_ms() - start;
    const int64_t turns = app_idle_task_count() - turns_before;
    EXPECT_EQ(g_handled.size(), 1u);
    EXPECT_EQ(g_boxes.size(), 1u);
    // About ten idle turns a second while nothing else happens.
    EXPECT_GE(elapsed, 900u);
    // A 100 ms timer gives about 10 turns in the second; 5 and 25 leave room for a slow or busy
    // machine, yet a loop spinning without a wait would go far past them.
    EXPECT_GE(turns, 5);
    EXPECT_LE(turns, 25);
    win_mdi_shutdown();
    unregister_frame_classes();
}

TEST_F(app_loop, an_exception_asking_to_stop_quits_the_program)
{
    w32_post_message(window, msg_throw_stop, 0, 0);
    w32_set_timer(window, quit_timer, 5000);  // a safety net only
    main_event_loop(2);
    EXPECT_TRUE(g_app.quit);
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace TEST_FILE_NAMESPACE
