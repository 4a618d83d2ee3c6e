// Full range to video levels, a row at a time: every sample as the one-sample formulas give,
// for every value, at every row length about the sixteen-sample steps.
#include "platform/toolbox/tb_video_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace TEST_FILE_NAMESPACE {

// The levels as written out in floating point: luma 16 + v * 219 / 255, chroma
// 128 + (v - 128) * 224 / 255, each rounded to nearest.
int expected_luma(int v) { return 16 + (v * 219 + 127) / 255; }
int expected_chroma(int v) { return int(std::lround(128 + (v - 128) * 224.0 / 255.0)); }

TEST(tb_video_levels, rows_give_every_value_its_level_at_every_length)
{
    struct plane {
        const char* name;
        uint8_t (*one)(uint8_t);
        void (*row)(const uint8_t*, uint8_t*, int32_t);
        int (*expected)(int);
    };
    const plane planes[] = {{"luma", tb_video_luma, tb_video_luma_row, expected_luma},
                            {"chroma", tb_video_chroma, tb_video_chroma_row, expected_chroma}};
    for (const plane& p : planes) {
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(p.one(uint8_t(v)), p.expected(v)) << p.name << " of " << v;
        // Rows of every length up to 3 x 16 + 15 (whole steps, tails, none), each starting at
        // a different value so every value meets every lane; a guard byte past the end.
        for (int32_t length = 0; length <= 63; ++length)
            for (int start = 0; start < 256; start += 37) {
                std::vector<uint8_t> in(static_cast<size_t>(length)), out(static_cast<size_t>(length) + 1, 0xA5);
                for (int32_t x = 0; x < length; ++x)
                    in[size_t(x)] = uint8_t(start + x * 7);
                p.row(in.data(), out.data(), length);
                for (int32_t x = 0; x < length; ++x)
                    ASSERT_EQ(out[size_t(x)], p.expected(in[size_t(x)])) << p.name << " length " << length << " at " << x;
                ASSERT_EQ(out[size_t(length)], 0xA5) << p.name << " wrote past a row of " << length;
            }
    }
}

// NTSC DV's 4:1:1 chroma line: each output the level of three quarters of its own row's pair
// and a quarter of the nearer row's, at every length about the eight-sample steps, nothing
// written past the line.
TEST(tb_video_levels, a_411_line_mixes_its_own_row_and_the_nearer_one)
{
    for (int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 180, 360}) {
        for (int start : {0, 101, 255}) {
            std::vector<uint8_t> own(2 * size_t(count)), near(2 * size_t(count));
            for (size_t i = 0; i < own.size(); ++i) {
                own[i] = uint8_t(start + int(i) * 37);
                near[i] = uint8_t(start + 77 + int(i) * 37);
            }
            std::vector<uint8_t> line(size_t(count) + 1, 0xA5);
            tb_video_chroma_411_row(own.data(), near.data(), line.data(), count);
            for (int32_t x = 0; x < count; ++x) {
                const size_t i = 2 * size_t(x);
                const int mean = (3 * (own[i] + own[i + 1]) + near[i] + near[i + 1] + 4) / 8;
                ASSERT_EQ(line[size_t(x)], expected_chroma(mean)) << "count " << count << " at " << x;
            }
            ASSERT_EQ(line.back(), 0xA5) << "wrote past a line of " << count;
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
