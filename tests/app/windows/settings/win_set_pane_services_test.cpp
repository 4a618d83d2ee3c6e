/*
 * Builds a tab of five groups and calls the Windows Media routines on it directly, checking the
 * pop-up entries, the setting and the groups refreshed. The tab must be built first, because the
 * routines are handed the dialog-item indexes that win_set_find_control returns. One setting
 * record runs through all the calls, so the audio codec chosen first is still in it when the rates
 * are listed and applied.
 */
#include "pane_fixture.h"

#include "engine/wm/wm_tables.h"
#include "settings/settings_record.h"

#include <algorithm>

namespace TEST_FILE_NAMESPACE {

using namespace pane_test;

namespace {

// Reads entries from 1 up to the first failed call or empty text, so a blank entry would hide
// those after it, and a list longer than 80 is cut.
std::vector<std::string> entries_of(int32_t index)
{
    std::vector<std::string> out;
    for (int32_t n = 1; n <= 80; ++n) {
        char text[128] = {};
        if (ditem_popup_get_item_text(index, n, text) != 0 || text[0] == '\0')
            break;
        out.emplace_back(text);
    }
    return out;
}

}  // namespace

// The Windows Media routines fill a pane's pop-ups, select their entries and redraw groups
// through the services the panes install at start-up.
TEST_F(pane_window, the_windows_media_routines_reach_the_panes_through_their_services)
{
    ASSERT_NE(wm_pane_services_installed(), nullptr);
    use_layouts("PANl 1301 \"Audio codec\" fixed=1\n"
                "  popup \"\" 0 0 180 18 0 4\n"
                "PANl 1302 \"Sample rate\" fixed=1\n"
                "  popup \"\" 0 0 180 18 0 4\n"
                "PANl 1303 \"Video codec\" fixed=1\n"
                "  popup \"\" 0 0 180 18 0 4\n"
                "PANl 1304 \"Bit rate\" fixed=1\n"
                "PANl 1305 \"Channels\" fixed=1\n");
    build();
    settings_record setting;
    setting.audio_encode_windows_media_codec = 0;
    wm_audio_popup_init(setting, static_cast<int16_t>(win_set_find_control(1, 1)));
    EXPECT_EQ(entries_of(win_set_find_control(1, 1)), (std::vector<std::string>{"Windows Media Audio", "ACELP.net"}));
    EXPECT_EQ(setting.audio_encode_windows_media_codec, wm_tag_wma);

    wm_audio_rate_popup(static_cast<int16_t>(win_set_find_control(2, 1)), setting);
    const std::vector<std::string> rates = entries_of(win_set_find_control(2, 1));
    // Stops here on an empty list, since front() on an empty vector is undefined.
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.front(), "8.000");

    wm_codec_table_init();
    ASSERT_GE(g_wm_codecs.count, 2);
    // The table counts from 0 and the pop-up from 1, so entries[1] must come back as value 2
    // below.
    setting.video_encode_avi_codec = g_wm_codecs.entries[1].fourcc;
    wm_video_codec_names(static_cast<int16_t>(win_set_find_control(3, 1)), setting);
    EXPECT_EQ(entries_of(win_set_find_control(3, 1)).size(), static_cast<size_t>(g_wm_codecs.count));
    EXPECT_EQ(ditem_get_value(win_set_find_control(3, 1)), 2);  // selected without a callback
    EXPECT_TRUE(state().changes.empty());

    // A rate the bit rate does not allow: the routines redraw the bit-rate and channel groups.
    state().refreshed.clear();
    setting.audio_encode_data_rate_bits_per_second = 160000;
    wm_audio_apply_rate(8000, setting);
    EXPECT_NE(std::find(state().refreshed.begin(), state().refreshed.end(), 4), state().refreshed.end());
    EXPECT_NE(std::find(state().refreshed.begin(), state().refreshed.end(), 5), state().refreshed.end());

    win_set_panes_free();
    EXPECT_EQ(wm_pane_services_installed(), nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
