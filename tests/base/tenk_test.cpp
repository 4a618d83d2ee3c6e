/*
 * Checks numbers kept as 32-bit counts of ten-thousandths, so that 29.97 is stored as 299700, and
 * their conversion to and from text, int, float and 16.16 fixed point. Tables cover signs, limits
 * and dropped digits, and round trips check that a value comes back unchanged.
 */
#include "base/tenk.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

TEST(tenk, text_forms)
{
    struct row { int32_t value; const char* text; };
    // Trailing zeros are dropped, and the sign must survive when the whole part is 0, as in
    // "-0.0005". The smallest 32-bit value is included because it has no positive counterpart.
    const row rows[] = {
        {299700, "29.97"}, {10000, "1"}, {5, "0.0005"}, {-15000, "-1.5"}, {0, "0"},
        {-5, "-0.0005"}, {123456789, "12345.6789"}, {2147483647, "214748.3647"},
        {-2147483647 - 1, "-214748.3648"}, {167772170, "16777.217"}, {-10000, "-1"},
    };
    for (const auto& r : rows) {
        char text[tenk_text_max];
        tenk_to_text(r.value, text);
        EXPECT_STREQ(text, r.text) << r.value;
    }
}

TEST(tenk, text_to_tenk_reads_up_to_four_decimals)
{
    struct row { const char* text; int32_t value; };
    // A fifth decimal is dropped, not rounded, reading stops at the first foreign character, and
    // values out of range are held at the 32-bit limits.
    const row rows[] = {
        {"12", 120000}, {"29.97", 299700}, {"0.12345", 1234}, {".5", 5000}, {"-1.5", -15000},
        {"-0.5", -5000}, {"", 0}, {"abc", 0}, {"1.2x9", 12000}, {" 3", 30000},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(text_to_tenk(r.text), r.value) << r.text;
    EXPECT_EQ(text_to_tenk(nullptr), 0);
}

TEST(tenk, round_trip_through_text)
{
    for (int32_t v : {1, 9999, 10001, 299700, -299700, 5994, 2997000, -1}) {
        char text[tenk_text_max];
        tenk_to_text(v, text);
        EXPECT_EQ(text_to_tenk(text), v) << text;
    }
}

TEST(tenk, numeric_conversions_truncate_toward_zero)
{
    EXPECT_EQ(tenk_to_int(299700), 29);
    EXPECT_EQ(tenk_to_int(-299700), -29);
    EXPECT_EQ(tenk_to_int(30000), 3);
    EXPECT_FLOAT_EQ(tenk_to_float(299700), 29.97f);
    EXPECT_EQ(tenk_to_fixed(15000), 98304);  // 1.5 in 16.16
    EXPECT_EQ(int_to_tenk(12), 120000);
    // A million times 10000 is far beyond 2147483647.
    EXPECT_EQ(int_to_tenk(1000000), 2147483647);  // held at the 32-bit limit
    EXPECT_EQ(float_to_tenk(1.5f), 15000);
    EXPECT_EQ(float_to_tenk(-2.25f), -22500);
    EXPECT_EQ(float_to_tenk(1e30f), 2147483647);
    EXPECT_EQ(fixed_to_tenk(98304), 15000);
    // 44100 shifted by 16 exceeds the signed range, so the expected bits are formed unsigned and
    // then cast.
    EXPECT_EQ(int_to_fixed(44100), static_cast<int32_t>(44100u << 16));
}

// Every value a single-precision float can tell apart comes back from a float; products that
// are not whole within the float's precision still truncate.
TEST(tenk, every_value_survives_the_float_round_trip)
{
    // As a float, 29.97 lies slightly low, and the exact product is about 299699.993; simply
    // cutting that off would give 299699.
    for (int32_t v : {299700, 239760, 599400, 7, 1, -7, -299700, 10240000, -10240000})
        EXPECT_EQ(float_to_tenk(tenk_to_float(v)), v) << v;
    // Steps of 7 reach every final digit, and ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (int32_t v = -2000000; v <= 2000000; v += 7)
        ASSERT_EQ(float_to_tenk(tenk_to_float(v)), v) << v;
    EXPECT_EQ(float_to_tenk(1.99999f), 19999);
    EXPECT_EQ(float_to_tenk(0.12345f), 1234);
    EXPECT_EQ(float_to_tenk(-1.99999f), -19999);
}

TEST(tenk, sample_rates_and_snapping)
{
    // 11024 is a special case that becomes 11025, while other rates just lose their fraction, as
    // 11025.5 does below.
    EXPECT_EQ(fixed_to_rate_hz(11024u << 16), 11025);
    EXPECT_EQ(fixed_to_rate_hz(22050u << 16), 22050);
    EXPECT_EQ(fixed_to_rate_hz(0xAC440000u), 44100);
    EXPECT_EQ(fixed_to_rate_hz((11025u << 16) | 0x8000), 11025);

    struct row { float in, out; };
    // Only values slightly above a whole number snap down to it: 7999.995 stays, and 0.004 does
    // not become 0.
    const row rows[] = {{8000.004f, 8000.0f}, {7999.995f, 7999.995f}, {0.004f, 0.004f},
                        {1.005f, 1.0f}, {2.5f, 2.5f}};
    for (const auto& r : rows) {
        float v = r.in;
        EXPECT_EQ(float_snap_whole(&v), 0);
        EXPECT_FLOAT_EQ(v, r.out) << r.in;
    }
}

}  // namespace TEST_FILE_NAMESPACE
