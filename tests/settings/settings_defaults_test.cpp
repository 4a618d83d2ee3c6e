/*
 * Checks what `set_curr_deflt` and `settings_reset_current` leave in a settings record. Some tests
 * read the global copies straight after `st::reset_copies`. Others fill a local record with
 * foreign values, apply the defaults and look at what changed. Between them they separate three
 * outcomes: fields that get a fixed value, fields that are left as they were, and options, which
 * end up as one exact set. Because the global copies are shared by the tests, the fixture resets
 * them around each one.
 */
#include <cstring>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"
#include "settings/settings_fields.h"
#include "settings/settings_option.h"
#include "settings_test_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// Guards the global copies. One test here edits `g_settings_current` and the current name, so
// without a reset on both sides the result of a later test could depend on the order in which they
// run.
class SettingsDefaults : public ::testing::Test {
protected:
    void SetUp() override { st::reset_copies(); }
    // The live copies give their blocks back before the program ends, as the settings
    // clean-up does at exit.
    void TearDown() override { st::reset_copies(); }
};

// One numeric expectation. A double holds 32-bit integers, four-character codes and float values
// exactly, so a single table with exact comparison serves all these field kinds.
struct default_case {
    const char* key_path;
    double value;
};

// A sample from every area of the defaults, read through the field table.
TEST_F(SettingsDefaults, FieldsTakeTheirDefaults)
{
    // The gate duration is written as `0.2f` on purpose: widening that float to double gives a
    // slightly different number from the literal `0.2`, and the comparison below allows no
    // tolerance.
    const default_case cases[] = {
        {"output>format>name<", 1},
        {"output>quicktime>autoplay>mode<", 1},
        {"output>quicktime>poster_frame>codec<", tb_fourcc("jpeg")},
        {"output>quicktime>poster_frame>codec_mfg<", tb_fourcc("appl")},
        {"output>quicktime>poster_frame>quality<", 768},
        {"output>create_html>add_controller<", 1},
        {"output>create_html>loop<", 0},
        {"output>real>compatibility>version<", 6},
        {"output>real>stream_media>tracks<", 3},
        {"output>avi>interleave>type<", 3},
        {"output>mpeg>use_mpeg_hardware>value<", 1},
        {"output>mpeg>toast_vcd<", 0},
        {"output>quicktime>alternate>connection>speed<", 3},
        {"output>quicktime>alternate>platform>operating_system<", 1},
        {"output>quicktime>alternate>processor>speed<", 200},
        {"output>quicktime>alternate>version>number<", 3},
        {"tracks>video_tracks>action<", 2},
        {"tracks>mpeg>action<", 2},
        {"tracks>music>action<", 1},
        {"tracks>other_tracks_2>type<", tb_fourcc("????")},
        {"tracks>threeD>preload<", 0},
        {"video_process>crop>type<", 1},
        {"video_encode>image_size>scale_quality<", 2},
        {"video_encode>image_size>width<", 320},
        {"video_encode>display_size>height<", 240},
        {"video_encode>image_size>ratio>width<", 40000},
        {"video_encode>image_size>ratio>height<", 30000},
        {"video_encode>mpeg>mpeg-1>aspect_ratio<", 10000},
        {"video_process>deinterlace>type<", 2},
        {"video_process>noise_reduction>amount<", 25},
        {"video_process>noise_reduction>threshold<", 50},
        {"video_process>blur>radius<", 1.5},
        {"video_process>sharpen>amount<", 50},
        {"video_process>still_source>count<", 1},
        {"audio_encode>sample_rate>Hz<", 11025},
        {"audio_encode>quicktime>codec<", tb_fourcc("ima4")},
        {"audio_encode>quicktime>qdesign_music>optimize_mode<", 27},
        {"audio_encode>mp3>vbr_amount<", 50},
        {"audio_encode>real>surestream>stream1>codec<", tb_fourcc("sipr")},
        {"audio_encode>real>surestream>stream2>flavor<", 1},
        {"audio_encode>real>surestream>stream7>flavor<", 13},
        {"audio_process>low_pass>limit<", 20000},
        {"audio_process>dynamic_range>type<", 3},
        {"audio_process>noise_gate>min_duration<", 0.2f},
        {"audio_process>reverb>decay<", 70},
        {"video_encode>data_rate>size<", 5000},
        {"video_encode>keyframes>type<", 2},
        {"video_encode>keyframes>size<", 100},
        {"video_encode>dither>percent<", 100},
        {"video_encode>avi>codec<", 0x64697663},  // 'cvid' with its first character in the low byte
        {"video_encode>frame_mode>value<", 1},
        {"video_encode>quicktime>sorenson>watermark>opacity<", 75},
        {"video_encode>quicktime>sorenson>block_refresh>frames<", 4.0},
        {"video_encode>real>vbr>latency<", 7000},
        {"video_encode>real>surestream>stream1>bitrates<", 12},
        {"video_encode>real>surestream>stream8>bitrates<", 904},
        {"video_encode>real>surestream>stream3>max_fps<", 10},
        {"video_encode>real>surestream>stream6>codec<", tb_fourcc("RV30")},
        {"video_encode>real>surestream>stream7>connection<", 7},
        {"video_encode>windows_media>intelligent_stream>stream4>bitrate<", 64},
        {"video_encode>windows_media>intelligent_stream>stream5>connection<", 5},
        {"video_encode>mpeg>video_buffer_verifier>value<", 20},
        {"video_encode>mpeg>sequence_header_frequency>value<", 1},
        {"begin_end>video>fade>from_color<", 1},
        {"begin_end>video>fade>out_duration<", 5000},
        {"begin_end>audio>fade>in_duration<", 5000},
        {"begin_end>video>high_quality_frames>type<", 1},
        {"begin_end>video>high_quality_frames>quality<", 50},
    };
    // Nothing in this test applies the defaults. The values must already be there after the reset
    // in `SetUp`.
    const settings_record& r = g_settings_current;
    for (const default_case& c : cases)
        EXPECT_EQ(st::number(r, c.key_path), c.value) << c.key_path;

    // From here on the members are read directly instead of through a key path. Colour channels
    // are 16 bits wide, so 65535 is a channel at full strength.
    EXPECT_EQ(r.begin_end_video_fade_to_color_rgb.blue, 65535);
    EXPECT_EQ(r.begin_end_video_fade_to_color_rgb.red, 0);
    EXPECT_EQ(r.video_process_noise_reduction_after_type[2], 5.0f);
    // Four neighbouring bytes are compared in one go. The last one has a different default from
    // the first three, so a loop that gave them all the same value would fail here.
    const uint8_t types[4] = {1, 1, 1, 2};
    EXPECT_EQ(std::memcmp(r.video_process_quicktime_effects_type, types, 4), 0);
    const uint8_t off[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r.video_process_quicktime_effects_enabled, off, 4), 0);
    EXPECT_EQ(r.video_encode_image_size_ratio_code, 4);
    EXPECT_EQ(r.palette_kind, 4);
    EXPECT_EQ(r.palette_colors, 256);
    EXPECT_EQ(r.palette_after_flag, 2);
    EXPECT_EQ(r.palette_buffer_value, 5000);
    EXPECT_EQ(r.output_quicktime_autoplay_after[0], 1);
    EXPECT_EQ(r.output_quicktime_autoplay_after[1], 1);
}

struct text_case {
    const char* key_path;
    const char* text;
};

TEST_F(SettingsDefaults, TextsTakeTheirDefaults)
{
    // Some rows expect an empty text, so the table also covers text fields whose default is to
    // hold nothing.
    const text_case cases[] = {
        {"output>file_suffix>value<", ".mov"},
        {"output>set_server_url>value<", ""},
        {"output>real>html_alt>text<", "Click to launch RealPlayer."},
        {"begin_end>in_point>time<", "00:00:00.000"},
        {"begin_end>out_point>time<", "00:00:15.000"},
        {"metadata>title>value<", ""},
        {"metadata>software>value<", "Encoded with Zentrel 5"},
        {"metadata>other1>type<", "artist"},
        {"metadata>other3>type<", "creation date"},
        {"metadata>other18>type<", "special playback reqs"},
        {"metadata>other20>type<", "writer"},
        {"metadata>other20>value<", ""},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(st::text(g_settings_current, c.key_path), c.text) << c.key_path;
}

// Whatever output format a setting had, its defaults are QuickTime with the ".mov" suffix.
TEST_F(SettingsDefaults, EveryOutputFormatFallsBackToQuickTime)
{
    // The formats come from the field table's own name list, so a format added there is tested
    // without a change here. The assertion matters because an empty list would let the loop pass
    // without checking anything.
    const settings_field& format = st::field("output>format>name<");
    ASSERT_GT(format.name_count, 0);
    for (int32_t n = 0; n < format.name_count; ++n) {
        // A new record for each round keeps the result for one format from hiding a failure for
        // the next.
        settings_record r;
        r.output_format = static_cast<uint8_t>(format.names[n].value);
        // A new record already holds the defaults, so the suffix and depth are first set to values
        // that differ from the expected ones. Only then do the checks prove that `set_curr_deflt`
        // wrote them.
        settings_set_text(r.output_file_suffix_value, ".xyz");
        r.video_encode_depth_value = 8;
        set_curr_deflt(r);
        EXPECT_EQ(r.output_format, 1) << format.names[n].name;
        EXPECT_STREQ(r.output_file_suffix_value, ".mov") << format.names[n].name;
        EXPECT_EQ(r.video_encode_depth_value, 24) << format.names[n].name;
    }
}

TEST_F(SettingsDefaults, ResetCurrentGivesUntitledQuickTime)
{
    // The name and two members are changed first, so the reset has something to undo. Format 9 is
    // what the name "avi" loads as in the document tests, and stereo goes from on back to off.
    settings_set_text(settings_current_name, "Old name");
    g_settings_current.output_format = 9;
    g_settings_current.audio_encode_stereo_on = 1;
    settings_reset_current();
    const settings_record& r = g_settings_current;
    EXPECT_STREQ(settings_current_name, "Untitled");
    EXPECT_EQ(r.output_format, 1);
    EXPECT_EQ(r.video_encode_image_size_width, 320);
    EXPECT_EQ(r.video_encode_image_size_height, 240);
    EXPECT_EQ(r.video_encode_quicktime_codec_type, tb_fourcc("cvid"));
    EXPECT_EQ(r.video_encode_frame_rate_value, 150000);
    EXPECT_EQ(r.video_encode_data_rate_bytes_per_second, 184320);
    EXPECT_EQ(r.audio_encode_sample_rate_hz, 11025);
    EXPECT_EQ(r.audio_encode_stereo_on, 0);
    EXPECT_EQ(r.audio_encode_sample_depth_bits, 16);
    EXPECT_EQ(r.audio_encode_quicktime_codec, tb_fourcc("ima4"));
    EXPECT_EQ(r.audio_encode_data_rate_bits_per_second, 32000);
}

// Pairs of option group and item. Being a set, it answers membership with a `count` of 0 or 1.
const std::set<std::pair<int, int>> default_options = {
    {1, 8},  {1, 9},  {1, 4},  {1, 7},  {1, 5},  {2, 2},  {2, 8},  {2, 3},  {2, 12}, {2, 13},
    {2, 14}, {3, 2},  {3, 3},  {3, 8},  {8, 2},  {8, 3},  {8, 5},  {8, 18}, {8, 11}, {5, 15},
    {5, 18}, {5, 39}, {5, 38}, {5, 34}, {5, 24}, {5, 10}, {5, 17}, {11, 5},
};

// Exactly the 28 default options are on afterwards, whatever was on before.
TEST_F(SettingsDefaults, ExactlyTheDefaultOptionsAreOn)
{
    // A set drops duplicates silently. If a pair were entered twice in the list above, the size
    // would fall below 28 and this would stop the test before the comparisons mislead.
    ASSERT_EQ(default_options.size(), 28u);
    settings_record r;
    // Switches on each option the element table knows, so the defaults have to switch off the ones
    // that are not in the set.
    for (int32_t i = 0; i < settings_option_elements_count(); ++i) {
        const settings_option_element& e = settings_option_elements()[i];
        r.option_set(e.group, e.item, 1);
    }
    // Option (1, 8) is a default one and starts off here. This shows that the defaults also switch
    // options on and do not merely clear the others.
    r.option_set(1, 8, 0);
    set_curr_deflt(r);
    // Counts over the record's own option list, not the element table, so an option that is on but
    // has no row in the table would still raise the total.
    int on = 0;
    for (int32_t i = 0; i < r.option_count(); ++i)
        on += r.options()[i].on != 0;
    EXPECT_EQ(on, 28);
    for (int32_t i = 0; i < settings_option_elements_count(); ++i) {
        // The total alone could match with the wrong options on, so each one is also compared with
        // the set. The `int` casts make the message show numbers, as a one-byte type would be
        // streamed as a character.
        const settings_option_element& e = settings_option_elements()[i];
        EXPECT_EQ(r.option_is_on(e.group, e.item), default_options.count({e.group, e.item}) == 1)
            << int(e.group) << ", " << int(e.item);
    }
}

// A new record holds no options: the copies start with every option off.
TEST_F(SettingsDefaults, NewRecordHasDefaultsButNoOptions)
{
    settings_record r;
    EXPECT_EQ(r.option_count(), 0);
    EXPECT_FALSE(r.any_option_on());
    EXPECT_EQ(r.output_format, 1);
    EXPECT_EQ(g_settings_item.option_count(), 0);
}

// Fields without a default keep what they held; a new record holds zeros there.
TEST_F(SettingsDefaults, FieldsWithoutDefaultKeepTheirValues)
{
    const char* kept[] = {
        "video_encode>mpeg>mpeg-2>aspect_ratio<",
        "video_encode>ntsc_or_pal>format<",
        "video_process>deinterlace>adaptive<",
        "video_process>sharpen>mode<",
        "video_process>black_restore>smoothness<",
        "video_process>white_restore>smoothness<",
        "audio_encode>quicktime>qdesign_music>optimize<",
        "audio_encode>quicktime>purevoice>stream_format<",
        "video_encode>quicktime>data_rate>vbr>peak_limit<",
        "video_encode>quicktime>data_rate>vbr>peak_bytes_per_second<",
        "video_encode>quicktime>sorenson>minimum_quality>value<",
        "video_encode>quicktime>sorenson>options>frame_drop<",
        "video_encode>windows_media>bitrate<",
        "video_encode>windows_media>video_prebuf<",
    };
    // This record is never written to. It shows that the fields start at zero, while `r` shows
    // that they survive the defaults.
    settings_record fresh;
    settings_record r;
    for (const char* path : kept) {
        const settings_field& f = st::field(path);
        EXPECT_EQ(st::number(fresh, f), 0) << path;
        st::fill(r, f, 0x11);
    }
    // Ten bytes are the nine letters and the terminating null, which the string comparison at the
    // end relies on.
    std::memcpy(r.output_subformat_value, "subformat", 10);
    settings_set_text(r.video_encode_quicktime_sorenson_access_key, "key");
    set_curr_deflt(r);
    for (const char* path : kept) {
        // The expected bytes are made by the same fill on a new record, so the check needs no
        // knowledge of the field's type or width. Only the bytes of the one field are compared.
        settings_record want;
        st::fill(want, st::field(path), 0x11);
        EXPECT_TRUE(st::same_bytes(r, want, st::field(path))) << path;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(r.output_subformat_value), "subformat");
    EXPECT_STREQ(r.video_encode_quicktime_sorenson_access_key, "key");
}

// The defaults replace the sound codec's settings block and leave the other blocks alone.
TEST_F(SettingsDefaults, SoundCodecBlockIsDisposed)
{
    settings_record r;
    r.handles[settings_h_sound_codec] = tb_new_handle(16);
    r.handles[settings_h_video_codec] = tb_new_handle(8);
    // If the allocation had failed, the slot would already be null and the check after the
    // defaults would pass without proving anything.
    ASSERT_NE(r.handles[settings_h_sound_codec], nullptr);
    set_curr_deflt(r);
    EXPECT_EQ(r.handles[settings_h_sound_codec], nullptr);
    EXPECT_NE(r.handles[settings_h_video_codec], nullptr);
}

TEST_F(SettingsDefaults, SetTextCutsToTheField)
{
    // The array is filled with 'x' and so holds no null. Any terminator found later was written by
    // `settings_set_text`.
    char field[8];
    std::memset(field, 'x', sizeof(field));
    settings_set_text(field, "0123456789");
    // Eight bytes leave room for seven characters and the terminator, so the ten digits are cut
    // after '6'.
    EXPECT_STREQ(field, "0123456");
    // A null text is accepted and empties the field.
    settings_set_text(field, nullptr);
    EXPECT_STREQ(field, "");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
