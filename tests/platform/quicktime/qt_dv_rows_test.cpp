// The DV rows: every value and every row length (the sixteen-at-a-time part and the rest) give
// what the rounding formulas give one sample at a time.
#include "platform/quicktime/qt_dv_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

int luma_formula(int v) { return (v * 219 + 127) / 255 + 16; }
// Rounded half away from 128, as the division truncates toward zero.
int chroma_formula(int v) { return ((v - 128) * 224 + (v >= 128 ? 127 : -127)) / 255 + 128; }

// Bytes that run through every value from `first`, in a stride that mixes neighbours.
std::vector<uint8_t> values(size_t count, int first)
{
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = uint8_t(first + int(i) * 37);
    return v;
}

}  // namespace

TEST(qt_dv_rows, every_value_as_the_formulas_give)
{
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(qt_dv_luma(uint8_t(v)), luma_formula(v)) << v;
        EXPECT_EQ(qt_dv_chroma(uint8_t(v)), chroma_formula(v)) << v;
    }
    EXPECT_EQ(qt_dv_luma(0), 16);
    EXPECT_EQ(qt_dv_luma(255), 235);
    EXPECT_EQ(qt_dv_chroma(0), 16);
    EXPECT_EQ(qt_dv_chroma(128), 128);
    EXPECT_EQ(qt_dv_chroma(255), 240);
}

TEST(qt_dv_rows, rows_of_any_length_as_one_sample_at_a_time)
{
    for (int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 180, 256, 360, 720}) {
        SCOPED_TRACE("count " + std::to_string(count));
        for (int first : {0, 101, 255}) {
            const std::vector<uint8_t> in = values(size_t(count), first);
            // One byte more than the row, which no row function may touch.
            std::vector<uint8_t> luma(size_t(count) + 1, 0xA5), chroma(size_t(count) + 1, 0xA5);
            qt_dv_luma_row(in.data(), luma.data(), count);
            qt_dv_chroma_row(in.data(), chroma.data(), count);
            for (int32_t x = 0; x < count; ++x) {
                ASSERT_EQ(luma[size_t(x)], luma_formula(in[size_t(x)])) << x;
                ASSERT_EQ(chroma[size_t(x)], chroma_formula(in[size_t(x)])) << x;
            }
            EXPECT_EQ(luma.back(), 0xA5);
            EXPECT_EQ(chroma.back(), 0xA5);

            const std::vector<uint8_t> own = values(2 * size_t(count), first), near = values(2 * size_t(count), first + 77);
            std::vector<uint8_t> line(size_t(count) + 1, 0xA5);
            qt_dv_chroma_411_row(own.data(), near.data(), line.data(), count);
            for (int32_t x = 0; x < count; ++x) {
                const size_t i = 2 * size_t(x);
                const int mean = (3 * (own[i] + own[i + 1]) + near[i] + near[i + 1] + 4) / 8;
                ASSERT_EQ(line[size_t(x)], chroma_formula(mean)) << x;
            }
            EXPECT_EQ(line.back(), 0xA5);
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
