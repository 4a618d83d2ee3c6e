#include "video/video_sine.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(video_sine, column_table_of_a_halving)
{
    video_clear_bitmap_state();
    ASSERT_TRUE(sc_sine_setup_h(640, 320, 2.0f));
    const sine_column_record& first = g_sine_scaler.columns[0];
    EXPECT_EQ(first.first, 0);
    EXPECT_EQ(first.taps, 5);
    ASSERT_EQ(first.weights.size(), 5u);
    int sum = std::accumulate(first.weights.begin(), first.weights.end(), 0);
    EXPECT_NEAR(sum, 16384, 8);
    // Every column's taps stay inside the source.
    for (const sine_column_record& rec : g_sine_scaler.columns) {
        EXPECT_GE(rec.first, 0);
        EXPECT_LE(rec.first + rec.taps, 640);
        EXPECT_EQ(rec.taps, static_cast<int32_t>(rec.weights.size()));
    }
}

TEST(video_sine, equal_widths_keep_the_centre_tap)
{
    ASSERT_TRUE(sc_sine_setup_h(100, 100, 2.0f));
    const sine_column_record& rec = g_sine_scaler.columns[50];
    int centre = 50 - rec.first;
    for (int t = 0; t < rec.taps; ++t)
        EXPECT_EQ(rec.weights[static_cast<size_t>(t)], t == centre ? 16384 : 0) << t;
}

TEST(video_sine, row_table_narrows_at_the_edges)
{
    ASSERT_TRUE(sc_sine_setup_v(480, 240, 640, 2.0f));
    EXPECT_EQ(g_sine_scaler.rows.size(), 240u);
    for (const sine_row_record& rec : g_sine_scaler.rows)
        for (int32_t off : rec.offsets) {
            EXPECT_GE(off, 0);
            EXPECT_LT(off, 480 * 640);
        }
    EXPECT_EQ(g_sine_scaler.rows[0].offsets[0], 0);
}
