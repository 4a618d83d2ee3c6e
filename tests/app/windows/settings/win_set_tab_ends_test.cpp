#include "win_set_tab_image_fixture.h"

#include "app/windows/settings/win_set_tab_ends.h"
#include "settings/settings_formats.h"

#include <cstring>

namespace TEST_FILE_NAMESPACE {

using namespace picture_test;

namespace {

constexpr int16_t video_fade = 1, audio_fade = 2, hold = 3, quality_frames = 4, link = 5, in_point = 6,
                  out_point = 7;

int32_t scale_600()
{
    return 600;
}

}  // namespace

// In and out points are stored in the normal form the time-code writer gives, at the input
// window's time scale when it shows a source (else thousandths). A time too large to keep is
// refused and the field shows the stored time again.
TEST_F(picture_tab, in_and_out_points_are_stored_in_normal_form)
{
    struct row {
        const char* typed;
        bool source_at_600;
        int16_t item;
        const char* stored;
        const char* field_after;
    };
    const row rows[] = {
        // The digits after the point are a decimal fraction of a second, as the job reads them.
        {"0:0:1.5", false, in_point, "00:00:01.500", "0:0:1.5"},
        {"1:30", false, in_point, "01:30:00.000", "1:30"},
        {"90", false, in_point, "90:00:00.000", "90"},
        {"", false, in_point, "00:00:00.000", ""},
        {"x", false, out_point, "00:00:00.000", "x"},
        {"0:0:0.999", true, in_point, "00:00:00.998", "0:0:0.999"},
        {"999999:0:0", true, in_point, "00:00:05.000", "00:00:05.000"},
        {"-1:0:0", false, out_point, "00:00:15.000", "00:00:15.000"},
    };
    static const win_set_picture_source with_source{nullptr, nullptr, scale_600};
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        std::strcpy(current().begin_end_in_point_time, "00:00:05.000");
        std::strcpy(current().begin_end_out_point_time, "00:00:15.000");
        win_set_picture_source_install(r.source_at_600 ? &with_source : nullptr);
        open_tab(9);
        type(r.item, 1, r.typed);
        EXPECT_STREQ(r.item == in_point ? current().begin_end_in_point_time : current().begin_end_out_point_time,
                     r.stored);
        EXPECT_EQ(text(r.item, 1), r.field_after);
    }
    // The tab does not compare the two points: an out point before the in point is kept.
    win_set_picture_source_install(nullptr);
    open_tab(9);
    type(in_point, 1, "0:0:10");
    type(out_point, 1, "0:0:2");
    EXPECT_STREQ(current().begin_end_in_point_time, "00:00:10.000");
    EXPECT_STREQ(current().begin_end_out_point_time, "00:00:02.000");
}

// A fade colour outside 1..4 stored in a setting is shown, and stored, as 1 or 4 once the
// video fade group is refreshed while on; "Other..." runs the colour picker at once, and
// cancelling it keeps the colour and the choice 4.
TEST_F(picture_tab, fade_colours_are_kept_in_range_and_picked)
{
    current().begin_end_video_fade_in = 1;
    current().begin_end_video_fade_out = 1;
    current().begin_end_video_fade_from_color = 0;
    current().begin_end_video_fade_to_color = 9;
    open_tab(9);
    EXPECT_EQ(current().begin_end_video_fade_from_color, 1);
    EXPECT_EQ(current().begin_end_video_fade_to_color, 4);
    EXPECT_EQ(value(video_fade, 4), 1);
    EXPECT_EQ(value(video_fade, 8), 4);
    EXPECT_EQ(shown_controls(video_fade), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    dialogs().answer = [](const w32_modal_request& request, std::string* answer) {
        if (std::string(request.kind) != "choose_color")
            return IDCANCEL;
        *answer = "#FF0000";
        return IDOK;
    };
    choose(video_fade, 4, 4);
    ASSERT_EQ(dialogs().seen.size(), 1u);
    EXPECT_EQ(dialogs().seen[0].text, "Choose the colour to fade in from:");
    EXPECT_EQ(current().begin_end_video_fade_from_color, 4);
    EXPECT_EQ(current().begin_end_video_fade_from_color_rgb.red, 0xFFFF);
    EXPECT_EQ(current().begin_end_video_fade_from_color_rgb.green, 0);

    const settings_rgb before = current().begin_end_video_fade_to_color_rgb;
    choose(video_fade, 8, 2);  // white: no picker, the colour kept for later
    EXPECT_EQ(dialogs().seen.size(), 1u);
    dialogs().answer = nullptr;  // cancelled
    choose(video_fade, 8, 4);
    EXPECT_EQ(dialogs().seen.size(), 2u);
    EXPECT_EQ(current().begin_end_video_fade_to_color, 4);
    EXPECT_EQ(current().begin_end_video_fade_to_color_rgb.red, before.red);
    EXPECT_EQ(current().begin_end_video_fade_to_color_rgb.blue, before.blue);

    type(video_fade, 5, "1.25");
    EXPECT_EQ(current().begin_end_video_fade_in_duration, 12500);
    choose(video_fade, 1, 0);
    EXPECT_EQ(shown_controls(video_fade), (std::vector<int16_t>{1, 2, 7, 8, 9, 10}));
}

// The groups offered by output: AVI shows the video fade whenever video is processed and hides
// the high-quality frames and the end link; QuickTime offers both; the start and end durations
// are never shown; without processed video the video fade is hidden.
TEST_F(picture_tab, the_begin_and_end_groups_offered_follow_the_output)
{
    struct row {
        const char* what;
        uint8_t format;
        bool video_processed;
        std::vector<int16_t> shown;
    };
    const row rows[] = {
        {"AVI", settings_fmt::avi, true, {video_fade, audio_fade, in_point, out_point}},
        {"QuickTime", settings_fmt::quicktime, true, {video_fade, quality_frames, link, in_point, out_point}},
        {"no processed video", settings_fmt::avi, false, {audio_fade, in_point, out_point}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        current().output_format = r.format;
        current().tracks_audio_tracks_action = 1;  // QuickTime: the sound is copied, not faded
        g_media_out.format_video = r.video_processed;
        open_tab(9);
        std::vector<int16_t> shown;
        for (int16_t item = 1; item <= 7; ++item)
            if (group_shown(item))
                shown.push_back(item);
        EXPECT_EQ(shown, r.shown);
        EXPECT_FALSE(group_shown(hold));
    }
}

// The end-frame link is kept as typed up to 255 bytes of whole characters, never cut inside
// a character.
TEST_F(picture_tab, the_end_link_is_kept_in_whole_characters)
{
    struct row {
        std::string text;
        size_t max;
        size_t kept;
    };
    const std::string e_acute = "\xC3\xA9";
    const std::string euro = "\xE2\x82\xAC";
    const row rows[] = {
        {"http://example.org/", 255, 19},
        {std::string(254, 'a') + e_acute, 255, 254},   // the é would be cut: left out
        {std::string(253, 'a') + e_acute, 255, 255},
        {std::string(252, 'a') + euro, 255, 255},
        {std::string(253, 'a') + euro, 255, 253},
        {std::string(253, 'a') + "\xC3", 255, 253},    // a text read ending inside a character
        {std::string(300, 'a'), 255, 255},
    };
    for (const row& r : rows)
        EXPECT_EQ(win_set_utf8_prefix(r.text.c_str(), r.max), r.kept) << r.text.size();

    current().output_format = settings_fmt::quicktime;
    open_tab(9);
    ASSERT_TRUE(wanted(link, 1));
    const std::string typed = std::string(250, 'a') + euro + euro;  // 256 bytes
    type(link, 1, typed);
    const std::string stored = current().begin_end_end_frame_link_url;
    EXPECT_LE(stored.size(), 255u);
    EXPECT_EQ(stored, typed.substr(0, stored.size()));
    EXPECT_GE(stored.size(), 253u);
}

}  // namespace TEST_FILE_NAMESPACE
