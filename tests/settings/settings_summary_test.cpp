// The settings summary: its separator rules and the rules of each category as tables of
// settings and the texts they give. Expected texts are built from the resource file's own
// numbered texts, so the tests hold whatever their wording. The stock settings' summaries
// through the real program are a golden file (tests/app, zentrel_run).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/text_res.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_fixup.h"
#include "settings/settings_option.h"
#include "settings/settings_summary.h"
#include "settings_doc_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

std::string T(int16_t id, std::initializer_list<std::string> args = {})
{
    return text_res_fill(id, args);
}

// A media layer and codec tables for the describers: Apple Cinepak, Sorenson Video (the
// professional edition at `sorenson_version`), IMA 4:1; every output carries video and sound.
struct stand_in {
    // The lambdas in make() capture nothing, so a test reaches them through function statics like
    // this one. It returns a reference so that a test can assign a version; the value then stays
    // until SetUp puts 3 back.
    static int16_t& sorenson_version()
    {
        static int16_t v = 3;
        return v;
    }
    static bool& sound_flag()
    {
        static bool set = false;
        return set;
    }
    // One entry per call of set_item_status, in call order, each holding index, status and error
    // in that order. The batch test reads them by position.
    static std::vector<std::vector<int16_t>>& statuses()
    {
        static std::vector<std::vector<int16_t>> s;
        return s;
    }
    static settings_summary_services make()
    {
        settings_summary_services s{};
        // The format id is ignored, so formats as different as 4, 10 and 52 get the same flags.
        // Differences between rows therefore come from the record and the describers, not from
        // these flags.
        s.format_info = [](uint8_t, settings_format_flags* out) {
            *out = settings_format_flags{true, true, false};
            return true;
        };
        s.set_output_sound = [] { sound_flag() = true; };
        // The QuickTime sound row formats this same 5512 to build its expected text, so the two
        // numbers have to change together.
        s.audio_data_rate = [](uint8_t, const settings_record&) { return int32_t(5512); };
        // Format 8 is answered as 9 and 201 as 1; any other id comes back as it was given, so 52
        // stays 52.
        s.codec_format = [](uint8_t f) -> uint8_t { return f == 8 ? 9 : f == 201 ? 1 : f; };
        // For an unknown type the buffer is left untouched and the answer is false, so a caller
        // must not read the name then. The "zzzz" row relies on this.
        s.video_codec_name = [](uint32_t type, uint32_t, char* out, int32_t size) {
            const char* name = type == tb_fourcc("cvid") ? "Apple Cinepak"
                             : type == tb_fourcc("SVQ1") ? "Sorenson Video Compressor"
                             : type == tb_fourcc("SVQ3") ? "Sorenson Video 3"
                                                          : nullptr;
            if (name)
                std::snprintf(out, static_cast<size_t>(size), "%s", name);
            return name != nullptr;
        };
        // The codec questions are answered yes for any type, even "zzzz", which has no name here.
        // When a row expects no quality, the cause is thus in the record, not in the codec's
        // abilities.
        s.video_codec_spatial_quality = [](uint32_t, uint32_t) { return true; };
        s.video_codec_temporal_quality = [](uint32_t, uint32_t) { return true; };
        s.video_codec_temporal = [](uint32_t, uint32_t) { return true; };
        s.video_codec_query = [](uint32_t, uint32_t, int16_t) { return true; };
        s.avi_video_codec_data_rate = [](uint32_t) { return true; };
        // Only "ima4" has a sound name; for other types, "Mp3!" among them, the buffer is not
        // written.
        s.sound_codec_name = [](uint32_t type, char* out, int32_t size) {
            if (type != tb_fourcc("ima4"))
                return false;
            std::snprintf(out, static_cast<size_t>(size), "IMA 4:1");
            return true;
        };
        s.sorenson_pro = [] { return true; };
        s.sorenson_major_version = [] { return sorenson_version(); };
        // The size is fixed and the record's own width and height are not looked at. The custom
        // display size row shows this: the record says 320 by 240, and 480 by 360 appears as the
        // second size.
        s.scaled_output_size = [](settings_record&, int16_t* w, int16_t* h) {
            *w = 480;
            *h = 360;
            return true;
        };
        s.item_count = [] { return int16_t(2); };
        // Both texts are written before the index is checked, so for index 2 and above they are
        // filled although the answer is false. Index 0 names the setting "Nowhere", which the
        // batch test needs as one that cannot be loaded; index 1 gets the custom setting mark.
        s.item = [](int16_t index, char* source, int32_t ss, char* setting, int32_t sts) {
            std::snprintf(source, static_cast<size_t>(ss), "clip%d.mov", index);
            std::snprintf(setting, static_cast<size_t>(sts), "%s", index == 0 ? "Nowhere" : ":<*Custom Setting*>:");
            return index < 2;
        };
        s.set_item_status = [](int16_t index, int16_t status, int16_t error) {
            statuses().push_back({index, status, error});
        };
        return s;
    }
};

class summary_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is built once and, being static, outlives every test, so the installed pointer
        // stays valid. Installing is repeated each time because TearDown installs null.
        static const settings_summary_services services = stand_in::make();
        settings_summary_services_install(&services);
        // The statics keep their values between tests. Without these resets, a version of 1 left
        // by the Sorenson table or a status from the batch test would show up in the next test.
        stand_in::sorenson_version() = 3;
        stand_in::sound_flag() = false;
        stand_in::statuses().clear();
        // Handles are disposed of while the record still refers to them, and only then are the
        // defaults written over it. TearDown keeps the same order.
        g_settings_current.dispose_handles();
        set_curr_deflt(g_settings_current);
        // Options are cleared after the defaults are set, so a row shows just the options it
        // switches on itself.
        g_settings_current.clear_options();
        g_settings_item.clear_options();
    }
    void TearDown() override
    {
        settings_summary_services_install(nullptr);
        g_settings_current.dispose_handles();
        set_curr_deflt(g_settings_current);
    }

    static std::string summary(int category, bool detail, uint8_t selector = 0)
    {
        char text[settings_summary_size];
        // The buffer is filled with 'x' and has no terminator, so a right answer needs the call to
        // start the text afresh and end it itself. Even an expected empty text proves that a
        // terminator was written at the first byte.
        std::memset(text, 'x', sizeof text);
        settings_summary_category_text(selector, g_settings_current, text, category, detail);
        return text;
    }
};

// The option goes into g_settings_current, not into the record passed to a row's function. The two
// agree because the loops pass that same global.
void on(uint8_t group, uint8_t item)
{
    g_settings_current.option_set(group, item, 1);
}

}  // namespace

TEST(summary_separators, the_rules_keep_one_separator_and_trim_the_end)
{
    // Both result columns start from the row's text; the trim column is not the append result
    // trimmed.
    struct row {
        const char* text;
        const char* after_append;
        const char* after_trim;
    };
    // An empty text gets no separator, and one that already ends with ", " gets no second one. A
    // comma alone is not a separator, so "ab," becomes "ab,, " and is left as it is by the trim.
    // The trim empties a text of one character: "a" gives "".
    const row rows[] = {
        {"", "", ""},
        {"a", "a, ", ""},
        {"ab", "ab, ", "ab"},
        {"ab, ", "ab, ", "ab"},
        {", ", ", ", ""},
        {"ab,", "ab,, ", "ab,"},
        {"a b ", "a b , ", "a b "},
    };
    for (const row& r : rows) {
        char text[settings_summary_size];
        std::strcpy(text, r.text);
        summary_append_separator(text);
        EXPECT_STREQ(text, r.after_append) << "'" << r.text << "'";
        // The text is copied again because the append above has changed it.
        std::strcpy(text, r.text);
        summary_trim_separator(text);
        EXPECT_STREQ(text, r.after_trim) << "'" << r.text << "'";
    }
    // A text full to its last byte is never written past.
    std::string full(settings_summary_size - 1, 'z');
    // With settings_summary_size - 1 characters and the terminator, not one byte is free for the
    // separator's two. The append must leave the text as it was rather than add a part of it.
    char text[settings_summary_size];
    std::strcpy(text, full.c_str());
    summary_append_separator(text);
    EXPECT_EQ(std::string(text), full);
}

TEST_F(summary_test, categories_outside_the_describers_are_empty)
{
    for (int category : {0, 7, 12, 18, -1}) {
        // The buffer starts as "left" so that the check for an empty text shows the call cleared
        // it, besides returning -1.
        char text[settings_summary_size] = "left";
        EXPECT_EQ(settings_summary_category_text(0, g_settings_current, text, category, true), -1) << category;
        EXPECT_STREQ(text, "") << category;
    }
}

// Each row makes a setting from the defaults with no options, and gives one category's text.
TEST_F(summary_test, each_rule_gives_its_text)
{
    struct row {
        const char* what;
        std::function<void(settings_record&)> make;
        int category;
        bool detail;
        std::function<std::string()> expected;
        // Placed last with a default so that rows can leave it out; only the batch item row gives
        // another value, 2.
        uint8_t selector = 0;
    };
    const std::string sorenson = "Sorenson";
    const row rows[] = {
        {"QuickTime with only the suffix, in detail",
         [](settings_record& r) {
             r.output_format = 1;
             settings_set_text(r.output_file_suffix_value, ".mov");
             on(1, 4);
         },
         1, true, [] { return T(27121) + " (.mov)"; }},
        {"QuickTime, streaming server path in detail",
         [](settings_record& r) {
             r.output_format = 1;
             r.output_set_server_url_override_default = 1;
             settings_set_text(r.output_set_server_url_value, "rtsp://example/");
             on(1, 5);
             on(1, 15);
             on(1, 20);
             // Mode 2 adds no text of its own here, whereas mode 3 in the next row puts text 27143
             // directly after 27140.
             r.output_quicktime_autoplay_mode = 2;
         },
         1, true, [] { return T(27121) + ", " + T(27133) + ", " + T(27140) + ", " + T(27203) + "rtsp://example/"; }},
        {"QuickTime autoplay mode without the server path",
         [](settings_record& r) {
             r.output_format = 1;
             on(1, 20);
             r.output_quicktime_autoplay_mode = 3;
             // Option 19's text comes after option 20's, so the order in the summary does not
             // follow the item numbers.
             on(1, 19);
         },
         1, false, [] { return T(27121) + ", " + T(27140) + T(27143) + ", " + T(27144); }},
        {"flatten only is the whole track text",
         [](settings_record& r) {
             r.output_format = 1;
             on(2, 1);
             // The option for video tracks is on as well, yet only one text is expected:
             // flattening replaces the track by track description.
             on(2, 2);
         },
         2, false, [] { return T(23079); }},
        {"a track both copied and processed",
         [](settings_record& r) {
             r.output_format = 1;
             on(2, 2);
             on(2, 10);
             r.tracks_video_tracks_action = 3;
             r.tracks_video_tracks_preload = 1;
             r.output_quicktime_video_track_high_quality = 1;
             r.tracks_other_tracks_1_action = 1;
             r.tracks_other_tracks_1_preload = 0;
             // The type is held as a number and has to come out as its four letters, "sbtl",
             // filled into text 27091.
             r.tracks_other_tracks_1_type = tb_fourcc("sbtl");
         },
         2, false,
         [] { return T(27165) + T(27179) + T(27168) + T(27169) + ", " + T(27166) + T(27091, {"sbtl"}); }},
        {"AVI video copied, audio processed",
         [](settings_record& r) {
             r.output_format = 9;
             on(2, 12);
             on(2, 14);
             r.tracks_video_tracks_action = 1;
             r.tracks_audio_tracks_action = 2;
         },
         2, false, [] { return T(27001) + ", " + T(27003); }},
        {"MPEG-2 aspect 7 reads 4:3",
         [](settings_record& r) {
             r.output_format = 52;
             r.video_encode_mpeg_mpeg2_aspect_ratio = 7;
             r.video_encode_ntsc_or_pal_format = 2;
         },
         3, false, [] { return T(27100, {"4:3"}) + ", " + T(27170); }},
        {"MPEG-1 aspect in ten-thousandths",
         [](settings_record& r) {
             r.output_format = 51;
             // The value is split at ten thousand: 11250 / 10000 gives "1" and the remainder gives
             // "1250", passed as two separate arguments.
             r.video_encode_mpeg_mpeg1_aspect_ratio = 11250;
             r.video_encode_ntsc_or_pal_format = 1;
         },
         3, false, [] { return T(27099, {"1", "1250"}) + ", " + T(27171); }},
        {"image size at a custom display size, in detail",
         [](settings_record& r) {
             r.output_format = 1;
             on(3, 3);
             r.video_encode_image_size_width = 320;
             r.video_encode_image_size_height = 240;
             r.video_encode_display_size_display_at = 4;
             r.video_encode_image_size_scale_quality = 1;
         },
         3, true, [] { return T(27094, {"320", "240"}) + T(27097, {"480", "360"}) + ", " + T(27214); }},
        {"an adjustment on at 0 is left out",
         [](settings_record& r) {
             on(4, 1);
             on(4, 2);
             // The gamma option is on, but its amount of 0 drops it together with its separator,
             // so the text starts with brightness. A negative amount keeps its sign.
             r.video_process_gamma_amount = 0;
             r.video_process_brightness_amount = -5;
         },
         4, true, [] { return T(27026) + " -5"; }},
        {"Apple Cinepak reads Cinepak; quality 512 is 50 %",
         [](settings_record& r) {
             r.output_format = 1;
             r.video_encode_quicktime_codec_type = tb_fourcc("cvid");
             r.video_encode_quicktime_spatial_quality_value = 512;
             // The top value 1023 must read 100%, while 512 reads 50% and 256 in the next row
             // reads 25%. Cutting 1023 * 100 / 1024 = 99.9 down would give 99.
             r.video_encode_quicktime_temporal_quality_value = 1023;
             r.video_encode_keyframes_type = 2;
             // Frame rates are kept in ten-thousandths: 150000 / 10000 gives "15".
             r.video_encode_frame_rate_value = 150000;
         },
         5, false, [] { return "Cinepak, " + T(27105) + " 50%, " + T(27107) + " 100%, " + T(27103, {"15"}); }},
        {"a codec not in the table adds no name",
         [](settings_record& r) {
             r.output_format = 1;
             // The name service answers false, so the text begins with the quality, with no
             // separator left in front of it.
             r.video_encode_quicktime_codec_type = tb_fourcc("zzzz");
             r.video_encode_quicktime_spatial_quality_value = 256;
             r.video_encode_keyframes_type = 3;
             r.video_encode_frame_rate_value = 100000;
         },
         5, false, [] { return T(27105) + " 25%, " + T(27103, {"10"}); }},
        {"a data-rate mode of 3 shows no qualities",
         [](settings_record& r) {
             r.output_format = 1;
             r.video_encode_quicktime_codec_type = tb_fourcc("cvid");
             on(5, 15);
             r.video_encode_quicktime_data_rate_mode = 3;
             r.video_encode_frame_rate_value = 150000;
             r.video_encode_data_rate_mode = 2;
             r.video_encode_data_rate_size = 700;
         },
         5, false, [] { return "Cinepak, " + T(27103, {"15"}) + ", " + T(27200, {"700"}) + ", " + T(27040); }},
        {"the batch item's own setting: frame rate only with its own option",
         [](settings_record& r) {
             r.output_format = 1;
             r.video_encode_quicktime_codec_type = tb_fourcc("cvid");
             // With selector 0 a codec and a frame rate show without any option on, as in the
             // Cinepak row. With selector 2 neither appears, and the text is empty.
             r.video_encode_frame_rate_value = 150000;
         },
         5, true, [] { return std::string(); }, 2},
        {"animated GIF below one frame a second shows no rate",
         [](settings_record& r) {
             r.output_format = 4;
             // 5000 / 10000 is half a frame a second; the rate is dropped rather than shown as 0.
             r.video_encode_frame_rate_value = 5000;
         },
         5, false, [] { return std::string(); }},
        {"animated GIF at 10 frames a second",
         [](settings_record& r) {
             r.output_format = 4;
             r.video_encode_frame_rate_value = 100000;
         },
         5, false, [] { return T(27103, {"10"}); }},
        {"ASF rate mode ends with 1",
         [](settings_record& r) {
             r.output_format = 8;
             r.video_encode_frame_rate_value = 150000;
             on(5, 18);
             r.video_encode_data_rate_mode = 1;
             r.video_encode_data_rate_bytes_per_second = 20000;
         },
         5, false,
         [] {
             char size[320];
             // The last argument is 1024 here but 1000 in the sound row further down. Each has to
             // match the way that category's rate is formatted.
             format_size_units(20000, size, 0, 0, 1024);
             return T(27103, {"15"}) + ", " + T(27111, {size}) + "1";
         }},
        {"Sorenson Video Pro options",
         [](settings_record& r) {
             r.output_format = 1;
             r.video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
             r.video_encode_keyframes_type = 3;
             r.video_encode_keyframes_frequency = 0;
             // A quality of 0 is still shown, as " 0%", unlike an adjustment of 0 in category 4,
             // which is left out.
             r.video_encode_quicktime_spatial_quality_value = 0;
             r.video_encode_frame_rate_value = 150000;
             on(5, 13);
             on(5, 11);
             on(5, 12);
             r.video_encode_quicktime_sorenson_block_refresh_frames = 4.5f;
             r.video_encode_min_quality_value = 200;
             r.video_encode_quicktime_sorenson_options_frame_drop = 1;
         },
         5, true,
         [] {
             return "Sorenson, " + T(27104) + " 0%, " + T(27103, {"15"}) + ", " + T(27051) + ", " + T(27054) +
                    T(27114, {"4.5"}) + ", " + T(27115, {"200"}) + T(27055);
         }},
        {"MP3 through a QuickTime movie is described as an export",
         [](settings_record& r) {
             r.output_format = 1;
             // The describer treats this setting as an export and changes the record while doing
             // so, which is one reason the loop starts each row from fresh defaults.
             r.audio_encode_quicktime_codec = tb_fourcc("Mp3!");
         },
         8, false, [] { return std::string(); }},
        {"QuickTime sound with its codec, rate and format",
         [](settings_record& r) {
             r.output_format = 1;
             r.audio_encode_quicktime_codec = tb_fourcc("ima4");
             on(8, 3);
             on(8, 5);
             on(8, 2);
             r.audio_encode_sample_depth_bits = 16;
             r.audio_encode_stereo_on = 1;
             // The rate is shown in thousands: 44100 / 1000 gives "44.1".
             r.audio_encode_sample_rate_hz = 44100;
             on(8, 22);
             r.audio_process_high_pass_limit = 80;
         },
         8, true,
         [] {
             char size[320];
             format_size_units(5512, size, 0, 0, 1000);
             return "IMA 4:1, " + std::string(size) + T(27172) + ", " + T(23127, {"16"}) + T(27062) + " " + T(23128) +
                    T(23129) + T(23130, {"44.1"}) + ", " + T(27128, {"80"});
         }},
        {"a video fade-in of 1.5 seconds in detail",
         [](settings_record& r) {
             r.output_format = 9;
             on(9, 1);
             r.begin_end_video_fade_in = 1;
             // Durations are in ten-thousandths of a second, so 15000 reads "1.5s".
             r.begin_end_video_fade_in_duration = 15000;
             r.begin_end_video_fade_out = 0;
             // The fade-out has a duration but its flag is 0, so these 2 seconds must not appear.
             r.begin_end_video_fade_out_duration = 20000;
         },
         9, true, [] { return T(27073) + " 1.5s"; }},
        {"a video fade-in alone, brief",
         [](settings_record& r) {
             r.output_format = 9;
             on(9, 1);
             r.begin_end_video_fade_in = 1;
             r.begin_end_video_fade_out = 0;
             r.begin_end_video_fade_out_duration = 20000;
         },
         17, false, [] { return T(27077); }},
        {"both fades out only, in detail; the held frames",
         [](settings_record& r) {
             r.output_format = 1;
             r.tracks_video_tracks_action = 2;
             on(2, 2);
             on(9, 1);
             r.begin_end_video_fade_in = 0;
             r.begin_end_video_fade_out = 1;
             r.begin_end_video_fade_out_duration = 20000;
             on(9, 3);
             r.begin_end_hold_first = 0;
             r.begin_end_hold_last = 1;
             // 5000 / 10000 gives "0.5". The first frame's hold flag is 0, so only the last frame
             // is mentioned, although one option covers both.
             r.begin_end_hold_last_duration = 5000;
         },
         9, true, [] { return T(27074) + T(27075) + " 2s, " + T(27082) + T(27118, {"0.5"}); }},
        {"the alternate choices of a QuickTime movie",
         [](settings_record& r) {
             r.output_format = 1;
             on(10, 1);
             on(10, 2);
             on(10, 4);
             r.output_quicktime_alternate_connection_speed = 3;
             r.output_quicktime_alternate_language_name = 2;
             r.output_quicktime_alternate_quality_value = 5;
         },
         10, false, [] { return T(27175) + ", " + T(10002) + ", " + T(23143, {"5"}); }},
        {"unknown speed and language codes name nothing",
         [](settings_record& r) {
             r.output_format = 1;
             on(10, 1);
             on(10, 2);
             r.output_quicktime_alternate_connection_speed = 28;
             // Both options are on, but neither code has a name, so neither text nor a stray
             // separator may remain.
             r.output_quicktime_alternate_language_name = 100;
         },
         10, false, [] { return std::string(); }},
        {"alternates of a Windows Media setting are empty",
         [](settings_record& r) {
             r.output_format = 10;
             on(10, 1);
             // Option and speed are those that give text 27175 for a QuickTime movie; the output
             // format alone makes this one empty.
             r.output_quicktime_alternate_connection_speed = 3;
         },
         10, false, [] { return std::string(); }},
        {"metadata: a fixed text and free entry 20, values cut to 127",
         [](settings_record& r) {
             on(11, 1);
             on(11, 25);
             settings_set_text(r.metadata_title_value, std::string(140, 't').c_str());
             // The free entries start at option 6: item 6 is entry 0, as in the next row, and item
             // 25 is entry 19, the twentieth.
             settings_set_text(r.metadata_other[19].type, "Writer");
             settings_set_text(r.metadata_other[19].value, "me");
         },
         11, false, [] { return T(27237) + ": " + std::string(127, 't') + ", " + T(27236) + ": me"; }},
        {"metadata: a type that names no kind shows only its value",
         [](settings_record& r) {
             on(11, 6);
             // An unknown kind loses its label but not the ": " before the value.
             settings_set_text(r.metadata_other[0].type, "no such kind");
             settings_set_text(r.metadata_other[0].value, "x");
         },
         11, false, [] { return ": x"; }},
    };
    for (const row& c : rows) {
        // The fixture ran SetUp just once for the whole table, so it is called again here.
        // Otherwise options and fields from earlier rows would add to the later texts.
        SetUp();
        c.make(g_settings_current);
        EXPECT_EQ(summary(c.category, c.detail, c.selector), c.expected()) << c.what;
    }
}

// An MP3 setting is summarised as an export, and its sub-format names the MP3 exporter after.
TEST_F(summary_test, an_mp3_movie_setting_becomes_an_export_and_says_so_in_its_subformat)
{
    g_settings_current.output_format = 1;
    g_settings_current.audio_encode_quicktime_codec = tb_fourcc("Mp3!");
    // Asked before the summary runs, because describing category 8 changes this record.
    EXPECT_TRUE(settings_is_mp3_output(g_settings_current));
    // The text is not used; the call is made for its effects, the export sub-format and the call
    // to set_output_sound checked next.
    summary(8, true);
    // The sub-format ends with a space, while the codec that led to it ends with "!".
    EXPECT_EQ(settings_export_subtype(g_settings_current), tb_fourcc("Mp3 "));
    EXPECT_TRUE(stand_in::sound_flag());
    // Format 6 is set only now, since the summary above needed the QuickTime format 1.
    g_settings_current.output_format = 6;
    EXPECT_TRUE(settings_is_mp3_output(g_settings_current));
}

// Temporal scalability below version 2 names its layers; the other options by version.
TEST_F(summary_test, sorenson_options_follow_the_compressor_version)
{
    struct row {
        int16_t version;
        uint8_t scalability;
        std::vector<uint8_t> items;
        std::function<std::string()> expected;
    };
    // At version 1 the scalability value picks the layers, 2 giving 30/15 and 3 giving 30/20/10,
    // and items 1 and 5 give nothing. From version 2 on item 2 shows without layers, and at
    // version 3 items 1 and 5 have texts.
    const row rows[] = {
        {1, 2, {2}, [] { return T(27053) + ": 30/15"; }},
        {1, 3, {2}, [] { return T(27053) + ": 30/20/10"; }},
        {1, 1, {1, 5}, [] { return std::string(); }},
        {2, 2, {2, 3, 4}, [] { return T(27057) + ", " + T(27053) + ", " + T(27051) + ", " + T(27020); }},
        {3, 2, {1, 5}, [] { return T(27056) + ", " + T(27058); }},
    };
    for (const row& c : rows) {
        SetUp();
        // This has to follow SetUp, which puts the version back to 3.
        stand_in::sorenson_version() = c.version;
        g_settings_current.video_encode_quicktime_sorenson_temporal_scalability_on = c.scalability;
        for (uint8_t item : c.items)
            on(6, item);
        EXPECT_EQ(summary(6, false), c.expected()) << c.version;
    }
}

// Batch items as alternates: an item whose setting cannot be loaded gets status 4 and is
// reported; an item past the batch gives nothing.
TEST_F(summary_test, a_batch_item_whose_setting_cannot_be_loaded_is_marked_and_reported)
{
    // Made before the first summary so that a report raised during that call is caught.
    st::report_catcher reports;
    EXPECT_EQ(summary(13, false), "");
    // An ASSERT, because the next lines read entry 0 and must not run on an empty list.
    ASSERT_EQ(stand_in::statuses().size(), 1u);
    EXPECT_EQ(stand_in::statuses()[0][0], 0);
    EXPECT_EQ(stand_in::statuses()[0][1], 4);
    ASSERT_EQ(reports.reports().size(), 1u);
    // The report has to name the item's source, clip0.mov, which the item service gives for index
    // 0.
    EXPECT_NE(reports.reports()[0].find("clip0.mov"), std::string::npos) << reports.all();
    EXPECT_EQ(summary(16, false), "");
    // Still one entry: asking for an item past the batch marks nothing.
    EXPECT_EQ(stand_in::statuses().size(), 1u);
}

}  // namespace TEST_FILE_NAMESPACE
