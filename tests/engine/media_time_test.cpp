#include "engine/media_time.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

struct scale_case {
    int32_t t, from, to, expected;
};

// Rounds to the nearest unit, halves upward for positive times, and never forms t x b.
TEST(scale_time, converts_to_the_nearest_unit)
{
    const scale_case cases[] = {
        {1, 3, 2, 1},          {7, 600, 2997, 35},     {0, 600, 44100, 0},
        {600, 600, 44100, 44100}, {1, 2, 1, 1},        {-1, 2, 1, 0},
        {2147483647, 600, 600, 2147483647},            {2000000000, 1000, 1000, 2000000000},
        {1500, 600, 90000, 225000},                    {5, 0, 600, 5},
    };
    for (const scale_case& c : cases) {
        EXPECT_EQ(scale_time(c.t, c.from, c.to), c.expected) << c.t << " " << c.from << "->" << c.to;
    }
}

TEST(scale_time, source_fields_read_back)
{
    g_time = {};
    g_time.src_scale = 2997;
    g_time.src_duration = 12345;
    EXPECT_EQ(qtm_get_time_scale(), 2997);
    EXPECT_EQ(qtm_get_duration(), 12345);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
