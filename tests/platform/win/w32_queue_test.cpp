/*
 * Tests window classes, windows, the message queue, timers, atoms and accelerators through their
 * public calls. Where a test needs to see messages, it registers a class with recording_proc,
 * which appends each one it receives to g_seen; the test clears that list, acts, and checks what
 * was recorded. Sent messages reach the procedure inside the call, while posted ones and timer
 * ticks wait until a loop gets and dispatches them. The list and the queue outlive a single test,
 * so the queue tests drain leftovers before they measure anything.
 */
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// One call of recording_proc. The lparam is kept as a bare number: where it carried a pointer, as
// for WM_CREATE, don't follow it after the call.
struct seen_message {
    w32_hwnd hwnd;
    uint32_t message;
    w32_wparam wparam;
    w32_lparam lparam;
};
std::vector<seen_message> g_seen;
std::string g_create_title;

// Records before it decides, so even a refused creation leaves its WM_CREATE in the list. That
// message is answered here and never reaches the default procedure: -1 for a window named
// "refuse", 0 for other names. The name must not be null, since it is assigned to a std::string.
w32_lresult recording_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    g_seen.push_back({hwnd, message, wparam, lparam});
    if (message == WM_CREATE) {
        auto cs = reinterpret_cast<const w32_createstruct*>(lparam);
        g_create_title = cs->name;
        return std::string(cs->name) == "refuse" ? -1 : 0;
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// The result of the registration is not checked; a failure shows only when the test then gets no
// window.
void register_test_class(const char* name)
{
    w32_wndclass wc{};
    wc.proc = recording_proc;
    wc.class_name = name;
    // Offset 4 is the last one where a four-byte value still fits.
    wc.window_extra = 8;
    w32_register_class(&wc);
}

// Counts over all windows, unlike the own() filter in the queue test, so clear g_seen first when
// only new messages matter.
int count(uint32_t message)
{
    int n = 0;
    for (const seen_message& m : g_seen)
        n += m.message == message;
    return n;
}

}  // namespace

// Both attempts use the same structure and change only the name, so the refusal can come from
// nothing but the name.
TEST(w32_classes, a_name_registers_once_and_unknown_classes_make_no_window)
{
    w32_wndclass wc{};
    wc.proc = recording_proc;
    wc.class_name = "OnceClass";
    EXPECT_NE(w32_register_class(&wc), 0);
    wc.class_name = "onceclass";  // names compare without letter case
    EXPECT_EQ(w32_register_class(&wc), 0);
    EXPECT_EQ(w32_create_window(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr), nullptr);
}

TEST(w32_windows, creation_and_destruction_reach_the_procedure_children_first)
{
    register_test_class("LifeClass");
    g_seen.clear();
    w32_hwnd top = w32_create_window(0, "LifeClass", "Top", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr,
                                     nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(g_create_title, "Top");
    w32_hwnd child = w32_create_window(0, "LifeClass", "Child", WS_CHILD, 0, 0, 50, 50, top, 7, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(w32_get_parent(child), top);
    // The setter answers with the value it replaces, here the zero of fresh extra bytes.
    EXPECT_EQ(w32_set_window_long(child, 4, 99), 0);
    EXPECT_EQ(w32_get_window_long(child, 4), 99);
    EXPECT_EQ(w32_get_window_long(child, 8), 0);  // outside the 8 extra bytes

    // Drops the creation messages, so the two entries expected below come from the destruction
    // alone.
    g_seen.clear();
    EXPECT_TRUE(w32_destroy_window(top));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].hwnd, child);
    EXPECT_EQ(g_seen[0].message, static_cast<uint32_t>(WM_DESTROY));
    EXPECT_EQ(g_seen[1].hwnd, top);
    // The dead handles are used on purpose: they must be recognised as gone, and a post to one
    // must fail instead of queueing.
    EXPECT_FALSE(w32_is_window(top));
    EXPECT_FALSE(w32_is_window(child));
    EXPECT_FALSE(w32_post_message(top, WM_USER, 0, 0));
}

TEST(w32_windows, a_procedure_that_refuses_creation_leaves_no_window)
{
    register_test_class("RefuseClass");
    // Compared with a starting count, not with zero, because other tests may have left windows. A
    // null result alone would not show a half-made window still counted.
    const int32_t before = w32_window_count();
    EXPECT_EQ(w32_create_window(0, "RefuseClass", "refuse", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(w32_window_count(), before);
}

TEST(w32_queue, posted_messages_come_back_in_order_and_quit_ends_get)
{
    register_test_class("QueueClass");
    w32_hwnd w = w32_create_window(0, "QueueClass", "Q", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // What another test's windows left in the queue (a timer's tick, a posted message) is not
    // this test's: it starts from an empty queue and counts the messages of its own window.
    w32_msg stale{};
    while (w32_peek_message(&stale, nullptr, true)) {
    }
    g_seen.clear();
    // Returns a copy of the list as it stands at the moment of the call, so it has to be called
    // again after more messages are dispatched.
    const auto own = [w] {
        std::vector<seen_message> mine;
        for (const seen_message& m : g_seen)
            if (m.hwnd == w)
                mine.push_back(m);
        return mine;
    };
    w32_post_message(w, WM_USER + 1, 1, 10);
    w32_post_message(w, WM_USER + 2, 2, 20);
    // Quit comes after two posted messages, and both must be handed out before get returns false.
    // The exit code 3 comes back in wparam.
    w32_post_quit_message(3);
    EXPECT_EQ(w32_send_message(w, WM_USER + 3, 3, 30), 0);
    ASSERT_EQ(own().size(), 1u);  // sent at once, ahead of the queue

    w32_msg msg{};
    // Passing false leaves the message in the queue, so the next get returns the same WM_USER + 1.
    EXPECT_TRUE(w32_peek_message(&msg, nullptr, false));
    EXPECT_EQ(msg.message, static_cast<uint32_t>(WM_USER + 1));
    EXPECT_TRUE(w32_get_message(&msg, nullptr));
    w32_dispatch_message(&msg);
    EXPECT_TRUE(w32_get_message(&msg, nullptr));
    w32_dispatch_message(&msg);
    EXPECT_FALSE(w32_get_message(&msg, nullptr));
    EXPECT_EQ(msg.message, static_cast<uint32_t>(WM_QUIT));
    EXPECT_EQ(msg.wparam, 3u);
    const std::vector<seen_message> seen = own();
    // Entry 0 is the sent message; the dispatched ones follow in posting order, with lparam 10 and
    // then 20.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].lparam, 10);
    EXPECT_EQ(seen[2].lparam, 20);
    // The get that reported the quit also removed it. One left behind would end a later loop
    // early.
    EXPECT_FALSE(w32_peek_message(&msg, nullptr, true));
    w32_destroy_window(w);
}

TEST(w32_timers, a_timer_wakes_the_waiting_loop_and_is_never_queued_twice)
{
    register_test_class("TimerClass");
    w32_hwnd w = w32_create_window(0, "TimerClass", "T", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(w32_set_timer(w, 1234, 20));
    // Without the creation messages, the last entry after the loop is the third tick, with the
    // timer's id in its wparam.
    g_seen.clear();
    w32_msg msg{};
    for (int i = 0; i < 3; ++i) {
        w32_wait_message();
        ASSERT_TRUE(w32_get_message(&msg, nullptr));
        w32_dispatch_message(&msg);
    }
    EXPECT_EQ(count(WM_TIMER), 3);
    EXPECT_EQ(g_seen.back().wparam, 1234u);

    // Not taken for a while: still one message for the timer.
    const uint32_t start = w32_tick_ms();
    // 120 ms spans six periods of the 20 ms timer. Peeking without removal takes no tick, so the
    // due ticks must collapse into one message. The unsigned subtraction stays right when the tick
    // counter wraps.
    while (w32_tick_ms() - start < 120)
        w32_peek_message(nullptr, nullptr, false);
    EXPECT_EQ(w32_queue_length(), 1);
    EXPECT_TRUE(w32_kill_timer(w, 1234));
    EXPECT_FALSE(w32_kill_timer(w, 1234));
    w32_destroy_window(w);
    EXPECT_EQ(w32_queue_length(), 0);  // a destroyed window's messages go with it
}

// The loop's bounded wait, as a job that only waits uses it: it gives up after its time with
// nothing queued, returns at once with a message queued, and a message arriving (a timer's
// tick) ends a long wait early. The bounds are wide: they tell a wait from a spin or a hang.
TEST(w32_queue, a_bounded_wait_ends_at_its_time_or_at_the_first_message)
{
    register_test_class("WaitClass");
    w32_hwnd w = w32_create_window(0, "WaitClass", "W", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    w32_msg msg{};
    // A leftover message would end the first case's wait at once.
    while (w32_peek_message(&msg, nullptr, true)) {
    }
    struct wait_case {
        const char* what;
        int32_t wait_ms;
        bool post_first;
        uint32_t timer_ms;  // 0: no timer
        bool expected;
        // The lower bounds sit under the nominal times, 50 for a 60 ms wait and 20 for a 30 ms
        // timer, because the timer starts before the clock is read. In the two 5000 ms cases the
        // upper bounds fail a wait that runs to its end.
        uint32_t at_least_ms, below_ms;
    };
    const wait_case cases[] = {
        {"nothing comes", 60, false, 0, false, 50, 3000},
        {"a message is waiting", 5000, true, 0, true, 0, 1000},
        {"a timer ticks first", 5000, false, 30, true, 20, 3000},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.post_first)
            w32_post_message(w, WM_USER + 7, 0, 0);
        if (c.timer_ms) {
            ASSERT_TRUE(w32_set_timer(w, 77, c.timer_ms));
        }
        const uint32_t start = w32_tick_ms();
        EXPECT_EQ(w32_wait_message_for(c.wait_ms), c.expected);
        const uint32_t took = w32_tick_ms() - start;
        EXPECT_GE(took, c.at_least_ms);
        EXPECT_LT(took, c.below_ms);
        // The wait only reports a message and leaves it queued, so the result and the queue length
        // must agree.
        EXPECT_EQ(w32_queue_length() > 0, c.expected);
        if (c.timer_ms)
            w32_kill_timer(w, 77);
        // Runs after the timer is killed, so no new tick can follow the draining and the next case
        // starts empty.
        while (w32_peek_message(&msg, nullptr, true)) {
        }
    }
    w32_destroy_window(w);
}

TEST(w32_atoms, texts_of_any_length_are_counted_and_kept_byte_for_byte)
{
    const w32_atom a = w32_global_add_atom("file /m/movie.mov");
    // Win32 string atoms start at 0xC000; lower values are integer atoms.
    ASSERT_GE(a, 0xC000);
    // Adding the same text again gives the same atom and a second reference, so it takes two
    // deletes to remove it.
    EXPECT_EQ(w32_global_add_atom("file /m/movie.mov"), a);
    // Names that differ in letter case are different files here.
    const w32_atom upper = w32_global_add_atom("FILE /m/MOVIE.mov");
    EXPECT_NE(upper, a);
    EXPECT_EQ(w32_global_atom_text(upper), "FILE /m/MOVIE.mov");
    w32_global_delete_atom(upper);
    char text[8];
    // Seven characters and the terminating zero fill the 8 bytes; the result does not count the
    // zero.
    EXPECT_EQ(w32_global_get_atom_name(a, text, sizeof text), 7);  // cut to the buffer
    EXPECT_STREQ(text, "file /m");
    EXPECT_EQ(w32_global_delete_atom(a), 0);
    EXPECT_GT(w32_global_get_atom_name(a, text, sizeof text), 0);  // one reference left
    EXPECT_EQ(w32_global_delete_atom(a), 0);
    EXPECT_EQ(w32_global_get_atom_name(a, text, sizeof text), 0);
    EXPECT_EQ(w32_global_atom_text(a), "");
    EXPECT_EQ(w32_global_add_atom(""), 0);
    // Far beyond the 255 characters of a Win32 string atom. The byte 0xE9 followed by 'x' is not
    // valid UTF-8, so a conversion through Unicode would change the text.
    const std::string long_latin1 = "file /m/caf\xe9" + std::string(5000, 'x');
    const w32_atom b = w32_global_add_atom(long_latin1.c_str());
    ASSERT_NE(b, 0);
    EXPECT_EQ(w32_global_atom_text(b), long_latin1);
    w32_global_delete_atom(b);
}

TEST(w32_accelerators, a_matching_key_becomes_one_command)
{
    register_test_class("AccelClass");
    w32_hwnd w = w32_create_window(0, "AccelClass", "A", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    const w32_accel entries[] = {{FVIRTKEY | FCONTROL, 'E', 40050}, {FVIRTKEY, VK_ESCAPE, 40051}};
    w32_haccel table = w32_create_accelerator_table(entries, 2);
    struct row {
        uint16_t key;
        uint32_t held;
        int command;  // 0: not taken
    } rows[] = {{'E', FCONTROL, 40050}, {'E', 0, 0}, {'E', FCONTROL | FSHIFT, 0}, {VK_ESCAPE, 0, 40051}, {'X', FCONTROL, 0}};
    // Modifiers must match exactly: 'E' is taken with Control, but not alone or with Control and
    // Shift together.
    for (const row& r : rows) {
        g_seen.clear();
        // The held modifiers travel in the message's last field, so the test needs no real
        // keyboard state.
        w32_msg msg{w, WM_KEYDOWN, r.key, 1, 0, {0, 0}, r.held};
        EXPECT_EQ(w32_translate_accelerator(w, table, &msg), r.command != 0) << r.key;
        if (r.command) {
            // Nothing is dispatched here, so the command must reach the procedure during the
            // translate call itself.
            ASSERT_EQ(g_seen.size(), 1u);
            EXPECT_EQ(g_seen[0].message, static_cast<uint32_t>(WM_COMMAND));
            // The high word 1 marks an accelerator and the low word is the command: 40050 gives
            // 65536 + 40050 = 105586.
            EXPECT_EQ(g_seen[0].wparam, (1u << 16) | static_cast<uint32_t>(r.command));
        } else {
            EXPECT_TRUE(g_seen.empty());
        }
    }
    w32_destroy_accelerator_table(table);
    w32_destroy_window(w);
}

}  // namespace TEST_FILE_NAMESPACE
