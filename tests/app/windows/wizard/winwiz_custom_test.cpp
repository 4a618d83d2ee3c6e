// The custom adjustments page of the wizard with no window: what each of its controls does to
// the page-30 values (laid over the setting at Finish and by Save Setting), where the page
// puts its controls for the rates and codecs of the build, and what the controls show.
#include "app/services/app_prefs.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_build_env.h"
#include "app/windows/wizard/winwiz_custom.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_vcodec.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_current.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The scratch values, the wizard's rates and the unit preference, restored afterwards.
struct custom_page : ::testing::Test {
    // These hold a copy of state shared by the whole process. The control handler writes straight
    // into it, so without the copy one test's edits would become the next test's starting values.
    wizard_custom_values saved_values;
    wizard_rates saved_rates;
    uint8_t saved_units = 0;
    void SetUp() override
    {
        saved_values = winwiz_custom_values();
        saved_rates = g_wizard_settings();
        saved_units = g_prefs.u8(prefs_at_rate_units);
    }
    void TearDown() override
    {
        // Both accessors hand out the live object, so assigning through the call is what puts the
        // old contents back.
        winwiz_custom_values() = saved_values;
        g_wizard_settings() = saved_rates;
        g_prefs.set_u8(prefs_at_rate_units, saved_units);
    }
};

// Lists the visible control numbers in ascending order, each followed by a space. The expected
// strings in the layout table therefore end with a space too.
std::string shown(const wizard_custom_layout& l)
{
    std::string s;
    for (int i = 0; i < wizard_custom_count; ++i)
        if (l.control[size_t(i)].shown)
            s += std::to_string(wizard_custom_first + i) + " ";
    return s;
}

// Control numbers start at wizard_custom_first, so the number less that base is the array index.
// There is no range check: the caller must pass a number that belongs to the page.
int16_t top(const wizard_custom_layout& l, int16_t control)
{
    return l.control[size_t(control - wizard_custom_first)].top;
}

// Searches only the first labels_used entries, since the entries after them are not part of this
// layout.
bool has_label(const wizard_custom_layout& l, int16_t text)
{
    for (int i = 0; i < l.labels_used; ++i)
        if (l.labels[size_t(i)].text == text)
            return true;
    return false;
}

}  // namespace

// Each field and menu writes its own value into the page-30 values and nothing else; the data
// rate keeps the sound's share and gives the picture the rest, never below 0.
TEST_F(custom_page, each_control_changes_its_value)
{
    // One edit and the whole state expected after it. Fields deliver their text and menus their
    // position, counted from 1: position 2 of the channels menu is stereo, position 1 of the
    // sample size menu is 8 bit.
    struct edit {
        const char* what;
        int16_t control;
        const char* text;
        int32_t position;
        uint8_t units;  // 0 kilobits, 1 kilobytes
        wizard_custom_values want;
        double total, video;  // the wizard's rates afterwards
    };
    // The picture rate here is 70000 while the wizard's own rates say 70110. The two differ, so an
    // edit of the size or the sound that wrongly copied one over the other would show.
    wizard_custom_values start;
    start.width = 320;
    start.height = 240;
    start.frame_rate = 300000;
    start.video_rate = 70000;
    start.sample_rate = 44100;
    start.sample_bits = 16;
    // Copies the start values and applies one change, so every member a case does not name is
    // expected to stay as it was. It reads start when called, so start must be filled in before
    // the table is built.
    auto with = [&](auto change) {
        wizard_custom_values v = start;
        change(v);
        return v;
    };
    const double audio = 22050;
    // Rates are in bytes a second. 400 kilobits is 400 * 1024 / 8 = 51200, less 22050 of sound
    // leaves 29150; 100 kilobytes is 102400 and leaves 80350. 100 kilobits is only 12800, less
    // than the sound, so the picture gets 0. Frame rates are held in ten-thousandths: 12.5 becomes
    // 125000.
    const std::vector<edit> cases = {
        {"width", 51, "200", 0, 0, with([](auto& v) { v.width = 200; }), 92160, 70110},
        {"height", 52, "150", 0, 0, with([](auto& v) { v.height = 150; }), 92160, 70110},
        {"a height past the largest side is held", 52, "99999", 0, 0, with([](auto& v) { v.height = 4096; }), 92160,
         70110},
        {"frame rate", 53, "12.5", 0, 0, with([](auto& v) { v.frame_rate = 125000; }), 92160, 70110},
        {"400 kilobits", 54, "400", 0, 0, with([](auto& v) { v.video_rate = 51200 - 22050; }), 51200, 29150},
        {"100 kilobytes", 54, "100", 0, 1, with([](auto& v) { v.video_rate = 102400 - 22050; }), 102400, 80350},
        {"100 kilobits is below the sound: no picture rate, never negative", 54, "100", 0, 0,
         with([](auto& v) { v.video_rate = 0; }), 12800, 0},
        {"a total of 0", 54, "0", 0, 0, with([](auto& v) { v.video_rate = 0; }), 0, 0},
        {"11.025 kHz", 57, "11.025", 2, 0, with([](auto& v) { v.sample_rate = 11025; }), 92160, 70110},
        {"stereo", 58, "", 2, 0, with([](auto& v) { v.stereo = true; }), 92160, 70110},
        {"8 bit", 59, "", 1, 0, with([](auto& v) { v.sample_bits = 8; }), 92160, 70110},
        {"the quality menu does nothing", 55, "", 1, 0, start, 92160, 70110},
    };
    for (const edit& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case begins from the same values, rates and flag, because the handler changes them
        // in place and edits would otherwise add up.
        winwiz_custom_values() = start;
        g_wizard_settings() = wizard_rates{92160, audio, 70110, 0};
        g_prefs.set_u8(prefs_at_rate_units, c.units);
        // Set beforehand so that clearing it can be seen. Only control 55, which changes nothing,
        // leaves it set.
        settings_modified = true;
        winwiz_custom_control_hit(c.control, c.text, c.position);
        const wizard_custom_values& v = winwiz_custom_values();
        EXPECT_EQ(v.width, c.want.width);
        EXPECT_EQ(v.height, c.want.height);
        EXPECT_EQ(v.frame_rate, c.want.frame_rate);
        EXPECT_EQ(v.video_rate, c.want.video_rate);
        EXPECT_EQ(v.sample_rate, c.want.sample_rate);
        EXPECT_EQ(v.stereo, c.want.stereo);
        EXPECT_EQ(v.sample_bits, c.want.sample_bits);
        EXPECT_DOUBLE_EQ(g_wizard_settings().total, c.total);
        EXPECT_DOUBLE_EQ(g_wizard_settings().video, c.video);
        EXPECT_EQ(settings_modified, c.control == 55) << "a change clears the setting's modified flag";
    }
}

// The codec menus take the codec at the chosen position of the installed lists; a position off
// the list changes nothing.
TEST_F(custom_page, the_codec_menus_take_the_listed_codec)
{
    qt_codecs_init();
    qt_scodec_init();
    // The menu names are filled by these calls, and the positions used below are counted from
    // them, so they must come before the sizes are read.
    qt_vcodec_build_menu(0, nullptr, nullptr);
    qt_scodec_build_menu(0, nullptr, nullptr);
    ASSERT_FALSE(g_qt_vcodecs.menu_names.empty());
    ASSERT_FALSE(g_qt_acompress.menu_names.empty());
    const int32_t last_video = int32_t(g_qt_vcodecs.menu_names.size());
    const int32_t last_sound = int32_t(g_qt_acompress.menu_names.size());
    winwiz_custom_values() = wizard_custom_values{};
    winwiz_custom_control_hit(50, "", last_video);
    // The menu position counts from 1 but the video lookups count from 0, hence the minus 1. The
    // sound lookup further down takes the menu position as it is.
    EXPECT_EQ(winwiz_custom_values().video_codec, qt_vcodec_type_at(int16_t(last_video - 1)));
    EXPECT_EQ(winwiz_custom_values().video_codec_maker, qt_vcodec_maker_at(int16_t(last_video - 1)));
    winwiz_custom_control_hit(56, "", last_sound);
    EXPECT_EQ(winwiz_custom_values().sound_codec, qt_scodec_at_menu_index(int16_t(last_sound)));
    const wizard_custom_values before = winwiz_custom_values();
    // One past the last entry is the nearest position off each list, where an off-by-one in the
    // bounds check would show.
    winwiz_custom_control_hit(50, "", last_video + 1);
    winwiz_custom_control_hit(56, "", last_sound + 1);
    EXPECT_EQ(winwiz_custom_values().video_codec, before.video_codec);
    EXPECT_EQ(winwiz_custom_values().sound_codec, before.sound_codec);
}

// Which controls the page shows, and where, for the build's rates, output format and codec.
TEST(wizard_custom_layout, rows_follow_the_rates_and_the_codec)
{
    struct row {
        const char* what;
        // In order: the source has a picture, the output is QuickTime, the video rate, the sound
        // rate, the setting's own rate, and the codec.
        wizard_custom_facts facts;
        const char* controls;
        // Rows are 23 pixels apart. Without the codec row the frame rate moves up from 94 to 71
        // and the size from 117 to 94, but a hidden frame-rate row leaves its gap and the size
        // stays at 117.
        int16_t frame_rate_top, size_top;  // 0 when hidden
        int16_t note;                      // the no-video or no-sound note drawn, 0 none
    };
    const uint32_t svq1 = tb_fourcc("SVQ1"), jpeg = tb_fourcc("jpeg"), mjpa = tb_fourcc("mjpa");
    const std::vector<row> rows = {
        {"QuickTime with both", {true, true, 70110, 22050, 70110, svq1}, "50 51 52 53 54 56 57 58 59 ", 94, 117, 0},
        {"Motion JPEG has no frame-rate row", {true, true, 70110, 22050, 70110, jpeg}, "50 51 52 54 56 57 58 59 ", 0,
         117, 0},
        {"Motion JPEG A: the size row keeps its place", {true, true, 70110, 22050, 70110, mjpa},
         "50 51 52 54 56 57 58 59 ", 0, 117, 0},
        {"not QuickTime: no codec row, no sound rows", {true, false, 70110, 22050, 70110, svq1}, "51 52 53 54 ", 71,
         94, 0},
        {"a negative video rate counts as 0", {true, true, -9250, 22050, 70110, svq1}, "54 56 57 58 59 ", 0, 0, 23038},
        {"no picture in the source", {false, true, 70110, 22050, 70110, svq1}, "54 56 57 58 59 ", 0, 0, 23038},
        {"no sound", {true, true, 92160, 0, 92160, svq1}, "50 51 52 53 54 ", 94, 117, 23039},
        {"the setting has no rate of its own", {true, true, 70110, 22050, 0, svq1}, "50 51 52 53 56 57 58 59 ", 94,
         117, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const wizard_custom_layout l = wiz_custom_layout(r.facts, false);
        EXPECT_EQ(shown(l), r.controls);
        if (r.frame_rate_top) {
            EXPECT_EQ(top(l, 53), r.frame_rate_top);
        }
        if (r.size_top) {
            EXPECT_EQ(top(l, 51), r.size_top);
            EXPECT_EQ(top(l, 52), r.size_top);
            EXPECT_EQ(l.control[52 - wizard_custom_first].left, 415);
        }
        if (r.note) {
            EXPECT_TRUE(has_label(l, r.note));
        }
        // The no-video note stands in place of the video rows, so the two must never appear
        // together.
        EXPECT_FALSE(has_label(l, 23038) && l.video_rows);
        // The total rate keeps its place whichever rows above it are hidden.
        if (l.control[54 - wizard_custom_first].shown) {
            EXPECT_EQ(top(l, 54), 336);
        }
    }
    EXPECT_TRUE(has_label(wiz_custom_layout(rows[0].facts, true), 23025)) << "kilobytes";
    EXPECT_TRUE(has_label(wiz_custom_layout(rows[0].facts, false), 23283)) << "kilobits";
}

// What the controls show when the page is set up.
TEST(wizard_custom_layout, controls_show_the_values)
{
    struct row {
        int32_t frame_rate, sample_rate;
        bool stereo;
        int16_t bits;
        double total;
        bool kilobytes;
        const char *rate_text, *total_text;
        int32_t rate_position, channels, size;
    };
    // Totals are cut to whole units, not rounded: 12800 bytes is 12.5 kilobytes and reads "12",
    // and 1000 bytes is 7.8 kilobits and reads "7". A sample rate that is not in the menu gives
    // position 0, no entry chosen.
    const std::vector<row> rows = {
        {299700, 22050, false, 16, 12800, false, "29.97", "100", 4, 1, 2},
        {150000, 44100, true, 8, 12800, true, "15", "12", 6, 2, 1},
        {300000, 48000, true, 16, 92160, true, "30", "90", 7, 2, 2},
        {120000, 12000, false, 16, 1000, false, "12", "7", 0, 1, 2},  // 12 kHz is not listed
    };
    for (const row& r : rows) {
        wizard_custom_values v;
        v.width = 320;
        v.height = 240;
        v.frame_rate = r.frame_rate;
        v.sample_rate = r.sample_rate;
        v.stereo = r.stereo;
        v.sample_bits = r.bits;
        // The total is passed separately because the page values hold only the picture's share of
        // it.
        const wizard_custom_contents c = wiz_custom_contents(v, r.total, r.kilobytes);
        SCOPED_TRACE(r.rate_text);
        EXPECT_EQ(c.width, "320");
        EXPECT_EQ(c.height, "240");
        EXPECT_EQ(c.frame_rate, r.rate_text);
        EXPECT_EQ(c.total_rate, r.total_text);
        EXPECT_EQ(c.sample_rate_position, r.rate_position);
        EXPECT_EQ(c.channels_position, r.channels);
        EXPECT_EQ(c.sample_size_position, r.size);
    }
}

}  // namespace TEST_FILE_NAMESPACE
