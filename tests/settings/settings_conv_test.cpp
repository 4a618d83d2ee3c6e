/*
 * Checks how the fields of a settings record are turned into text and back, and how a text is
 * judged before use. A key path picks a row of the field table, the row yields a converter, and
 * the converter works on a whole record. One test walks the full table, one follows sample values
 * through writing and reading, and one compares the verdicts of the separate check, which needs no
 * record. Limits are tested on both sides where a value stops fitting its field.
 */
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_conv.h"
#include "settings_test_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// Passes the length along, so the copy does not stop at a zero byte inside the text.
std::string str(const kx_string& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// The converter of a row, written from and read into a record of defaults.
struct row_conv {
    explicit row_conv(const char* key_path) : row(st::field(key_path)), conv(settings_conv_make(row)) {}
    std::string write(const settings_record& r)
    {
        kx_string text;
        conv->to_text(&r, text);
        return str(text);
    }
    void read(const char* text, settings_record& r) { conv->from_text(text, &r); }

    // Declared before conv because members are initialised in this order and the converter is made
    // from row.
    const settings_field& row;
    std::unique_ptr<xom_conv> conv;
};

TEST(SettingsConv, TheKeyMapHasOneConverterPerKeyPath)
{
    std::set<std::string> keys;
    const settings_field* rows = settings_fields_table();
    for (int32_t i = 0; i < settings_fields_count(); ++i) {
        keys.insert(rows[i].key_path);
        std::unique_ptr<xom_conv> conv(settings_conv_make(rows[i]));
        ASSERT_NE(conv, nullptr) << rows[i].key_path;
        // The converter is given the start of the record, so a wrong offset would make it read or
        // write another field.
        EXPECT_EQ(conv->get_offset(), rows[i].offset);
    }
    // A repeated key path enters the set once, so this total catches a duplicate as well as a lost
    // row. Adding a field with its own key path means raising the number.
    EXPECT_EQ(keys.size(), 308u);
}

TEST(SettingsConv, ValueTexts)
{
    settings_record r;
    {
        row_conv c("video_encode>quicktime>codec>type<");  // unsigned 32-bit
        // The largest unsigned value is written as its signed twin, -1. Both spellings must read
        // back to the same 32 bits, and the reset to 0 below makes sure the first read really
        // stores them.
        r.video_encode_quicktime_codec_type = 4294967295u;
        EXPECT_EQ(c.write(r), "-1");
        r.video_encode_quicktime_codec_type = 0;
        c.read("-1", r);
        EXPECT_EQ(r.video_encode_quicktime_codec_type, 4294967295u);
        c.read("4294967295", r);
        EXPECT_EQ(r.video_encode_quicktime_codec_type, 4294967295u);
    }
    {
        row_conv c("video_process>blur>radius<");
        r.video_process_blur_radius = 0.2f;
        EXPECT_EQ(c.write(r), "0.200000");
    }
    {
        row_conv c("begin_end>video>fade>to_color_rgb<");
        r.begin_end_video_fade_to_color_rgb = {65535, 32768, 0};
        EXPECT_EQ(c.write(r), "65535, 32768, 0");
        // A text with two of the three parts and no space after the comma is still read; blue ends
        // at 0.
        c.read("10,20", r);
        EXPECT_EQ(r.begin_end_video_fade_to_color_rgb.green, 20);
        EXPECT_EQ(r.begin_end_video_fade_to_color_rgb.blue, 0);
    }
    {
        row_conv c("output>create_html>loop<");
        // A nonzero value other than 1 is written as True as well. Reading goes by the word in
        // either letter case, so the digit 1 below gives 0 although the field held 1.
        r.output_create_html_loop = 2;
        EXPECT_EQ(c.write(r), "True");
        c.read("tRUE", r);
        EXPECT_EQ(r.output_create_html_loop, 1);
        c.read("1", r);
        EXPECT_EQ(r.output_create_html_loop, 0);
    }
    {
        row_conv c("video_process>noise_reduction>type<");  // mild 1, moderate 2, extreme 3, custom 4
        // 7 has no name in this list, so it is written as a number. Reading takes a name in either
        // letter case or a plain number.
        r.video_process_noise_reduction_type = 7;
        EXPECT_EQ(c.write(r), "7");
        c.read("MODERATE", r);
        EXPECT_EQ(r.video_process_noise_reduction_type, 2);
        c.read("3", r);
        EXPECT_EQ(r.video_process_noise_reduction_type, 3);
    }
    {
        row_conv c("video_encode>frame_rate>value<");
        // The field counts ten-thousandths: 299700 / 10000 is 29.97. Trailing zeros are dropped,
        // and the point with them when nothing follows, as in 150000 giving 15.
        r.video_encode_frame_rate_value = 299700;
        EXPECT_EQ(c.write(r), "29.97");
        r.video_encode_frame_rate_value = 150000;
        EXPECT_EQ(c.write(r), "15");
    }
    {
        row_conv c("output>subformat>value<");
        // 43 letters and one pad sign are eleven groups of four, which stand for 33 - 1 = 32
        // bytes.
        std::memset(r.output_subformat_value, 0, sizeof r.output_subformat_value);
        EXPECT_EQ(c.write(r), "Base64:" + std::string(43, 'A') + "=");
    }
    {
        row_conv c("output>file_suffix>value<");
        // Kept for comparison: the 40 letters read below must be cut to 31 without spilling into
        // this other field.
        char after = static_cast<char>(r.output_set_server_url_override_default);
        c.read(std::string(40, 'y').c_str(), r);
        EXPECT_EQ(st::text(r, "output>file_suffix>value<"), std::string(31, 'y'));
        EXPECT_EQ(static_cast<char>(r.output_set_server_url_override_default), after);
    }
}

TEST(SettingsConv, ChecksFollowTheFieldKind)
{
    struct check_case {
        const char* key_path;
        const char* text;
        // cut differs from rejected: a suffix of 32 characters is too long by one and would be
        // shortened, while one of 31 is ok.
        settings_check verdict;
    };
    // Number limits follow the size of the field: 255 fits the count and 256 does not. For the
    // frame rate the scaled value must fit a signed 32-bit integer: 214748.3647 becomes
    // 2147483647, the largest, and one ten-thousandth more is refused. Leading zeros do not count
    // towards the size, and spaces may surround a number but not split it.
    const check_case cases[] = {
        {"video_process>still_source>count<", "255", settings_check::ok},
        {"video_process>still_source>count<", "256", settings_check::rejected},
        {"video_process>still_source>count<", "-1", settings_check::rejected},
        {"output>real>compatibility>version<", "-128", settings_check::ok},
        {"output>real>compatibility>version<", "128", settings_check::rejected},
        {"video_encode>keyframes>size<", "65535", settings_check::ok},
        {"video_encode>quicktime>codec>type<", "-2147483648", settings_check::ok},
        {"video_encode>quicktime>codec>type<", "-2147483649", settings_check::rejected},
        {"video_encode>keyframes>frequency<", " 42 ", settings_check::ok},
        {"video_encode>keyframes>frequency<", "4 2", settings_check::rejected},
        {"video_encode>keyframes>frequency<", "+", settings_check::rejected},
        {"video_process>blur>radius<", "-1.5e3", settings_check::ok},
        {"video_process>blur>radius<", ".5", settings_check::ok},
        {"video_process>blur>radius<", "nan", settings_check::rejected},
        {"video_process>blur>radius<", "1.", settings_check::ok},
        {"begin_end>video>fade>to_color_rgb<", "0,0,0", settings_check::ok},
        {"begin_end>video>fade>to_color_rgb<", "0, 0, 0, 0", settings_check::rejected},
        {"video_encode>frame_rate>value<", "-0.5", settings_check::ok},
        {"video_encode>frame_rate>value<", "214748.3647", settings_check::ok},
        {"video_encode>frame_rate>value<", "214748.3648", settings_check::rejected},
        {"video_encode>frame_rate>value<", "1.", settings_check::ok},
        {"video_encode>frame_rate>value<", ".5", settings_check::ok},
        {"video_encode>frame_rate>value<", "1.99999", settings_check::ok},
        {"video_encode>frame_rate>value<", "000000000000029.97", settings_check::ok},
        {"video_encode>frame_rate>value<", ".", settings_check::rejected},
        {"video_encode>frame_rate>value<", "-", settings_check::rejected},
        {"video_encode>frame_rate>value<", "1.2.3", settings_check::rejected},
        {"video_encode>keyframes>frequency<", "0000000000000042", settings_check::ok},
        {"video_encode>keyframes>frequency<", "0000000000000000", settings_check::ok},
        {"video_encode>keyframes>type<", "Fixed", settings_check::ok},
        {"video_encode>keyframes>type<", "9", settings_check::ok},
        {"output>file_suffix>value<", "1234567890123456789012345678901", settings_check::ok},
        {"output>file_suffix>value<", "12345678901234567890123456789012", settings_check::cut},
        {"output>subformat>value<", "Base64:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", settings_check::rejected},
        {"output>subformat>value<", "Base64:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA+/=", settings_check::ok},
    };
    for (const check_case& c : cases) {
        // Fresh for each case, so a message from an earlier one cannot satisfy the check below.
        std::string problem;
        EXPECT_EQ(settings_conv_check(st::field(c.key_path), c.text, problem), c.verdict) << c.key_path << " " << c.text;
        // A message is due exactly when the verdict is not ok, so a cut text must be explained as
        // well as a rejected one.
        EXPECT_EQ(problem.empty(), c.verdict == settings_check::ok) << problem;
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
