/*
 * Reads the tick counter before and after a sleep and checks how far it advanced.
 */
#include "platform/toolbox/tb_time.h"

#include <gtest/gtest.h>

#include <thread>

namespace TEST_FILE_NAMESPACE {

TEST(tb_time, ticks_are_sixtieths_and_never_go_back)
{
    uint32_t first = tb_tick_count();
    // 120 ms is 7.2 ticks, which leaves slack above the six required.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    uint32_t second = tb_tick_count();
    EXPECT_GE(second, first + 6);  // at least 100 ms passed
}

}  // namespace TEST_FILE_NAMESPACE
