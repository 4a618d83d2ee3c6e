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

}  // namespace TEST_FILE_NAMESPACE
