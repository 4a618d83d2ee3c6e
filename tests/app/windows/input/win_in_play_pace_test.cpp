// The player's schedule: over ten seconds of loop turns it shows the movie's own number of
// pictures whatever the turns' spacing, and a long stall starts a new schedule rather than a
// burst of catch-up steps.
#include "app/windows/input/win_in_play_pace.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// Calls step_due every turn_us for duration_us; returns the steps taken.
int steps_over(int64_t duration_us, int64_t turn_us, int64_t step_us)
{
    win_in_play_pace pace;
    int steps = 0;
    for (int64_t now = 0; now < duration_us; now += turn_us)
        steps += pace.step_due(now, step_us) ? 1 : 0;
    return steps;
}

TEST(win_in_play_pace, ten_seconds_show_the_movies_own_number_of_pictures)
{
    struct row {
        const char* name;
        int64_t turn_us, step_us;
        int expected;
    };
    // A step of whole milliseconds since the last step gave 303 pictures on 1 ms turns and 286 on
    // 7 ms turns.
    const row rows[] = {
        {"29.97 fps, turns of 1.1 ms", 1100, 33366, 300},
        {"29.97 fps, turns of 1 ms", 1000, 33366, 300},
        {"30 fps, turns of 7 ms", 7000, 33333, 300},
        {"25 fps, turns of 3 ms", 3000, 40000, 250},
        {"15 fps, turns of 16.7 ms", 16700, 66666, 150},
    };
    for (const row& r : rows)
        EXPECT_NEAR(steps_over(10'000'000, r.turn_us, r.step_us), r.expected, 1) << r.name;
}

TEST(win_in_play_pace, a_stall_starts_a_new_schedule_and_reset_steps_at_once)
{
    win_in_play_pace pace;
    EXPECT_TRUE(pace.step_due(0, 40000));
    EXPECT_FALSE(pace.step_due(39999, 40000));
    EXPECT_TRUE(pace.step_due(40000, 40000));
    // One second without a turn: one step, then the next is a whole step later, not 24 at once.
    EXPECT_TRUE(pace.step_due(1'040'000, 40000));
    EXPECT_FALSE(pace.step_due(1'041'000, 40000));
    EXPECT_TRUE(pace.step_due(1'080'000, 40000));
    // Two frames late (within the allowance): the missed steps come on the next turns.
    EXPECT_TRUE(pace.step_due(1'205'000, 40000));
    EXPECT_TRUE(pace.step_due(1'206'000, 40000));
    EXPECT_TRUE(pace.step_due(1'207'000, 40000));
    EXPECT_FALSE(pace.step_due(1'208'000, 40000));
    pace.reset();
    EXPECT_TRUE(pace.step_due(1'209'000, 40000));
    EXPECT_FALSE(pace.step_due(1'210'000, 40000));
    // A step of 0 (a damaged sample table) is taken as 1 µs, never a division or a hang.
    EXPECT_TRUE(pace.step_due(5'000'000, 0));
}

} // namespace

} // namespace TEST_FILE_NAMESPACE
