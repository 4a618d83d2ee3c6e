/*
 * Checks the text forms of durations, timecodes, versions, aspect ratios and sizes, and the
 * parsers that read timecodes back. Most tests run a table of inputs and expected texts through
 * one function. Time values are counts of units with scale units to a second, and results are
 * truncated or held at the 32-bit limits instead of wrapping. The aspect test also depends on an
 * installed callback, so the order of its steps matters.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

TEST(format, durations_in_ticks)
{
    struct row { int32_t ticks; const char* text; };
    // There are 60 ticks to a second and the rest is dropped: 3599 / 60 gives 59s. 223500 ticks
    // are 3725 seconds, which is 1h2m5s.
    const row rows[] = {{216000, "1h0m0s"}, {3599, "59s"}, {223500, "1h2m5s"}, {3900, "1m5s"},
                        {0, "0s"}, {3600, "1m0s"}, {2147483647, "9942h3m14s"}};
    for (const auto& r : rows) {
        char text[format_text_max];
        format_duration_ticks(r.ticks, text);
        EXPECT_STREQ(text, r.text) << r.ticks;
    }
}

TEST(format, timecode_with_seconds)
{
    struct row { int32_t value; int32_t scale; uint8_t mode; const char* text; };
    // 2235150 / 600 is 3725.25 seconds. Mode 0 writes every field, mode 1 puts dashes for leading
    // fields that are zero, and mode 2 leaves those out but brings them back when needed, as for a
    // full hour. A scale of 0 or less gives an empty text, since it would be divided by.
    const row rows[] = {
        {2235150, 600, 0, "01:02:05.250"}, {39300, 600, 1, "--:01:05.500"}, {3300, 600, 2, "05.500"},
        {0, 600, 0, "00:00:00.000"},      {0, 600, 1, "--:--:00.000"},  {0, 600, 2, "00.000"},
        {3300, 600, 1, "--:--:05.500"},   {216000000, 600, 0, "100:00:00.000"},
        {2160000, 600, 2, "01:00:00.000"}, {90, 30, 0, "00:00:03.000"},  {100, 0, 0, ""},
        {100, -5, 0, ""},
    };
    for (const auto& r : rows) {
        char text[format_text_max];
        format_timecode_secs(r.value, r.scale, text, r.mode);
        EXPECT_STREQ(text, r.text) << r.value << " mode " << int(r.mode);
    }
}

TEST(format, parse_timecode_reads_the_fraction_as_decimals)
{
    struct row { const char* text; int32_t scale; int32_t value; };
    const row rows[] = {
        {"0:0:5.5", 600, 3300},          // half a second, not five milliseconds
        {"0:0:5.005", 600, 3003},        // 5.005 s
        {"01:02:05.250", 600, 2235150},  // what the formatter writes reads back
        {"00:00:15.000", 1000, 15000},
        {"1", 600, 2160000},             // the text starts with the hours
        {"0:1", 600, 36000},
        {"", 600, 0},
        {"x", 600, 0},
        {"0:0:0.1", 3, 0},               // truncated toward zero
        {"0:0:0.34", 3, 1},
        {"9999999:0:0", 600, 2147483647},
    };
    for (const auto& r : rows) {
        // Starts at a value no row expects, to show that the result is written even for empty or
        // unreadable text.
        int32_t v = -1;
        parse_timecode(r.text, r.scale, &v);
        EXPECT_EQ(v, r.value) << r.text;
    }
    int32_t v = -1;
    parse_timecode(nullptr, 600, &v);
    EXPECT_EQ(v, 0);
}

TEST(format, timecode_round_trip)
{
    for (int32_t value : {0, 1, 599, 600, 3300, 36001, 2235150, 2159999}) {
        char text[format_text_max];
        format_timecode_secs(value, 600, text, 0);
        int32_t back = -1;
        parse_timecode(text, 600, &back);
        // One unit is 1.67 ms, which three decimals cannot hold exactly, so the way back may be
        // off by one.
        EXPECT_NEAR(back, value, 1) << text;
    }
}

TEST(format, smpte_timecodes)
{
    char text[format_text_max];
    // At 30 frames a second and scale 600 a frame is 20 units, so 80 units are 4 frames.
    format_smpte_timecode(600 * 3723 + 80, 600, text);  // 1:02:03 and 4 frames
    EXPECT_STREQ(text, "01:02:03:04");
    format_smpte_timecode(0, 600, text);
    EXPECT_STREQ(text, "00:00:00:00");
    format_smpte_timecode(100, 0, text);
    EXPECT_STREQ(text, "");
    // A null text must be tolerated; there is nothing to compare.
    format_smpte_timecode(1, 600, nullptr);

    struct row { const char* text; int32_t scale; int16_t result; int32_t value; };
    // Fields are counted from the right, unlike parse_timecode: "12" is 12 frames, 12 * 20 = 240,
    // and "1:00" is one second. Failures give -1 and set the value to 0.
    const row rows[] = {
        {"12", 600, 0, 240}, {"1:00", 600, 0, 600}, {"1:0:0", 600, 0, 36000},
        {"01:02:03:04", 600, 0, 600 * 3723 + 80}, {"", 600, -1, 0}, {"x", 600, -1, 0},
        {"1:2:3:4:5", 600, -1, 0},
        // Out of range: held at the 32-bit limits, never wrapped.
        {"9999:00:00:00", 600, 0, 2147483647}, {"-9999:00:00:00", 600, 0, -2147483647 - 1},
        {"1:00", 2147483600, 0, 2147483600}, {"2:00", 2147483600, 0, 2147483647}, {"2147483647", 2147483647, 0, 2147483647},
        {"0:0:0:29", 2147483640, 0, 2075900852},
    };
    for (const auto& r : rows) {
        int32_t v = -7;
        EXPECT_EQ(parse_smpte_timecode(r.text, &v, r.scale), r.result) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
    int32_t v = -7;
    EXPECT_EQ(parse_smpte_timecode(nullptr, &v, 600), -1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(parse_smpte_timecode("1", nullptr, 600), -1);
}

TEST(format, versions_and_clock_texts)
{
    char text[format_text_max];
    // The high 16 bits are the major version and the low 16 bits the minor one.
    format_version_fixed(0x00050001, text);
    EXPECT_STREQ(text, "5.1");
    sys_get_time_text(text);
    EXPECT_EQ(std::string(text).size(), 8u);
    sys_get_date_text(text);
    EXPECT_EQ(std::string(text).size(), 10u);
}

namespace {
// Stands in for the project window. On false the sizes are left unset, so the caller must not read
// them.
bool fake_window(int32_t choice, int32_t* w, int32_t* h)
{
    if (choice == 2)
        return false;  // no crop rectangle
    *w = 320;
    *h = 240;
    return true;
}
}  // namespace

TEST(format, aspect_ratios)
{
    struct row { aspect_choice choice; int16_t result; float ratio; };
    // The ratio is height over width: 30000 / 40000 = 0.75, and a width of 0 is refused. Choices
    // 4, 5 and 6 are fixed ratios that ignore the sizes. The row for choice 1 expects failure, so
    // this table must run before the callback is installed.
    const row rows[] = {
        {{3, 40000, 30000}, 0, 0.75f}, {{3, 0, 30000}, -1, 0}, {{4, 0, 0}, 0, 0.75f},
        {{5, 0, 0}, 0, 0.5625f},       {{6, 0, 0}, 0, 0.45248869f}, {{0, 0, 0}, -1, 0},
        {{7, 0, 0}, -1, 0},            {{1, 0, 0}, -1, 0},  // no project window
    };
    for (const auto& r : rows) {
        float ratio = 0;
        EXPECT_EQ(aspect_ratio_value(&r.choice, &ratio), r.result) << r.choice.choice;
        if (r.result == 0) {
            EXPECT_FLOAT_EQ(ratio, r.ratio);
        }
    }
    aspect_rect_install(fake_window);
    float ratio = 0;
    aspect_choice source{1, 0, 0};
    EXPECT_EQ(aspect_ratio_value(&source, &ratio), 0);
    EXPECT_FLOAT_EQ(ratio, 0.75f);
    aspect_choice crop{2, 0, 0};
    EXPECT_EQ(aspect_ratio_value(&crop, &ratio), -1);
    // The callback is shared by the process, so it is removed for later tests.
    aspect_rect_install(nullptr);
}

TEST(format, sizes_with_unit_prefixes)
{
    struct row { float value; uint8_t kind, unit; int32_t base; const char* text; };
    // Base 1000 takes small prefix letters and 1024 a capital K or M. Kind 2 multiplies by 8
    // first: 125 bytes are 1000 bits, so "1.0 kbits". Below the base the number is cut to a whole
    // one, so 999.9 shows as 999.
    const row rows[] = {
        {1536, 0, 0, 1024, "1.5 Kbytes"},
        {1536, 0, 2, 1024, "1.5"},          // no unit text, no prefix
        {125, 2, 0, 1000, "1.0 kbits"},     // bytes shown as bits
        {125, 2, 1, 1000, "1.0 kbits/sec"},
        {1000, 0, 1, 1000, "1.0 kbytes/sec"},
        {999, 0, 0, 1000, "999 bytes"},
        {999.9f, 0, 5, 1000, "999"},
        {3 * 1024 * 1024, 0, 0, 7, "3.0 Mbytes"},  // any base but 1000 is 1024
        {2.5e9f, 0, 0, 1000, "2.5 gbytes"},
        {5e12f, 0, 0, 1000, "5000.0 gbytes"},     // giga is the largest prefix
        {0, 0, 0, 1024, "0 bytes"},
        {-3, 0, 0, 1024, "-3 bytes"},  // below the base: whole, with its sign
        {-5000, 0, 0, 1000, "-5000 bytes"},
    };
    for (const auto& r : rows) {
        char text[format_size_text_max];
        format_size_units(r.value, text, r.kind, r.unit, r.base);
        EXPECT_STREQ(text, r.text) << r.value;
    }
}

}  // namespace TEST_FILE_NAMESPACE
