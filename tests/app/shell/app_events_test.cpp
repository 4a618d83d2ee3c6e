/*
 * Checks how numbered events reach the routines set for them: a routine goes into a slot of a
 * window's table, an event is raised by its number, and the arguments must arrive unchanged. The
 * recorder appends its arguments to one shared vector, so each check empties it before raising
 * anything. Slots keep their routine until it is replaced, so a test sets those it filled back to
 * null.
 */
#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {
std::vector<intptr_t> g_calls;
void record(intptr_t a, intptr_t b, intptr_t c)
{
    g_calls.insert(g_calls.end(), {a, b, c});
}
}  // namespace

TEST(app_events, ids_outside_a_table_are_refused_and_raising_without_a_routine_does_nothing)
{
    EXPECT_FALSE(win_set_button_proc(24, record));
    EXPECT_FALSE(win_set_button_proc_wizard(3, record));
    EXPECT_TRUE(win_set_button_proc_events(3, record));
    g_calls.clear();
    win_event_process(8, 1, 2, 3);
    win_event_events(2, 1, 2, 3);
    EXPECT_TRUE(g_calls.empty());
    win_event_events(3, 640, 480, 0);
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{640, 480, 0}));
    EXPECT_TRUE(win_set_button_proc_events(3, nullptr));
    g_calls.clear();
    win_event_events(3, 1, 1, 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST(app_events, priority_commands_raise_batch_event_8)
{
    ASSERT_TRUE(win_set_button_proc(8, record));
    struct row {
        int32_t command;
        int32_t priority;
    } rows[] = {{40070, 10}, {40075, 5}, {40079, 1}};
    // The priority is 40080 less the command: 40070 gives 10, 40075 gives 5 and 40079 gives 1.
    // 40080 itself would give 0 and must raise nothing.
    for (const row& r : rows) {
        g_calls.clear();
        win_mdi_frame_command(static_cast<w32_wparam>(r.command), 0);
        EXPECT_EQ(g_calls, (std::vector<intptr_t>{r.priority, 0, 0})) << r.command;
    }
    g_calls.clear();
    win_mdi_frame_command(40080, 0);
    EXPECT_TRUE(g_calls.empty());
    win_set_button_proc(8, nullptr);
}

// Event 12 of the batch window carries the address of a path: it must arrive whole.
TEST(app_events, an_address_passes_through_an_event_whole)
{
    static const char path[] = "/m/a.mov";
    const auto address = reinterpret_cast<intptr_t>(path);
    ASSERT_TRUE(win_set_button_proc(12, record));
    g_calls.clear();
    // With 64-bit pointers, INTPTR_MAX cut to 32 bits would come back as -1, so a narrowed
    // argument shows.
    win_event_process(12, address, -1, INTPTR_MAX);
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{address, -1, INTPTR_MAX}));
    win_set_button_proc(12, nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
