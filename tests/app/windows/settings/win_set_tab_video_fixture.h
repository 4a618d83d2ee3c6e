// The video and Sorenson Video tabs built from the program's own layouts in a window of the
// pane fixture, with their real handlers, and the compressor and MPEG facts a test sets.
#pragma once

#include "pane_fixture.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_tab_sorenson.h"
#include "app/windows/settings/win_set_tab_video.h"
#include "engine/quicktime/qt_vcodec.h"
#include "settings/settings_option.h"

#include <string>
#include <vector>

namespace video_tab_test {

using namespace pane_test;

// Runs a settings tab in a test window and drives it by sending control and group numbers to the
// window's own change and toggle functions, after which a test reads the edited record or the
// controls. SetUp replaces the tabs' facts with functions that answer from the g_ variables, so a
// test changes an answer by assigning a variable. Handlers, facts and the rate-unit preference are
// process-wide, so SetUp saves them and TearDown puts them back.
inline constexpr int16_t video = 5;
inline constexpr int16_t sorenson_tab = 6;

inline std::vector<std::string> entries_of(int32_t index)
{
    std::vector<std::string> out;
    // Entries count from 1, so out[i] is the entry with pop-up value i + 1. A failed read or an
    // empty text ends the list.
    for (int32_t n = 1; n <= 80; ++n) {
        char text[128] = {};
        if (ditem_popup_get_item_text(index, n, text) != 0 || text[0] == '\0')
            break;
        out.emplace_back(text);
    }
    return out;
}

// The facts a test gives the tabs in place of the engine's.
inline bool g_pro = false;
inline int16_t g_version = 1;
inline bool g_hardware = false;
inline uint8_t g_software_mode = 3;
inline bool pro_answer() { return g_pro; }
inline int16_t version_answer() { return g_version; }
inline bool hardware_answer(uint8_t) { return g_hardware; }
inline uint8_t software_answer() { return g_software_mode; }
// A compressor that takes only "No Spikes" and "2-pass VBR" (and so data-rate control).
inline bool spikes_and_vbr_only(tb_ostype, tb_ostype, int16_t question)
{
    return question == 2 || question == 4 || question == 5;
}
inline bool no_rate_control(tb_ostype, tb_ostype, int16_t) { return false; }

class video_tab : public pane_window {
protected:
    void SetUp() override
    {
        pane_window::SetUp();
        // Taken before the install below, so that TearDown puts back the handlers found here.
        previous5_ = win_set_tab_handlers_of(video);
        previous6_ = win_set_tab_handlers_of(sorenson_tab);
        win_set_tab_video_install();
        // These outlive a test: one that leaves g_hardware true would otherwise change the next.
        g_pro = false;
        g_version = 1;
        g_hardware = false;
        g_software_mode = 3;
        win_set_video_facts f;
        f.svq1_is_pro = pro_answer;
        f.svq1_major_version = version_answer;
        f.mpeg_hardware_able = hardware_answer;
        f.mpeg_software_mode = software_answer;
        previous_facts_ = win_set_video_facts_replace(f);
        win_set_panes_use_layouts(0);
        qt_codecs_init();
        saved_units_ = g_prefs.u8(prefs_at_rate_units);
        // Both records are reset because edited() may return either, depending on the target.
        for (uint8_t selector : {settings_sel_current, settings_sel_item}) {
            settings_record& s = settings_copy_by_selector(selector);
            s = settings_record{};
            s.output_format = 1;
            s.tracks_video_tracks_action = 2;
            s.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
            s.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
            for (int16_t item = 1; item <= 45; ++item)
                s.option_set(video, uint8_t(item), 1);
            for (int16_t item = 1; item <= 7; ++item)
                s.option_set(sorenson_tab, uint8_t(item), 1);
        }
    }
    void TearDown() override
    {
        g_prefs.set_u8(prefs_at_rate_units, saved_units_);
        win_set_video_facts_replace(previous_facts_);
        win_set_tab_handlers_replace(video, previous5_);
        win_set_tab_handlers_replace(sorenson_tab, previous6_);
        // No earlier chooser is saved, so this clears whatever a test installed.
        win_set_sorenson_use_file_chooser(nullptr);
        pane_window::TearDown();
    }

    // Chosen anew at each call: what a test writes before the target becomes 2 goes to the current
    // setting, not to the item's.
    settings_record& edited() { return settings_copy_by_selector(win_set_panes_host().target == 2 ? 2 : 0); }
    settings_record& current() { return settings_copy_by_selector(0); }

    void build_tab(int16_t tab = video)
    {
        win_set_build_tab_panes(tab);
        pump();
    }
    bool shown(int16_t item) { return win_set_group_at(item)->visible != 0; }
    // A control the refresh wants shown (it shows while its group is on and in view).
    bool wanted(int16_t item, int16_t k) { return (win_set_group_at(item)->wanted & (1u << k)) != 0; }
    int32_t at(int16_t item, int16_t k) { return win_set_find_control(item, k); }
    std::string field(int16_t item, int16_t k)
    {
        char text[255] = {};
        ditem_edit_get_text(at(item, k), text);
        return text;
    }
    void change(int16_t item, int16_t k, int32_t value, int16_t tab = video)
    {
        // Tab, group and control share one number: tab 5, group 18, control 1 gives 51801.
        win_set_control_changed(window_, tab * 10000 + item * 100 + k, value);
        pump();
    }
    void type(int16_t item, int16_t k, const char* text, int16_t tab = video)
    {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(at(item, k), 0) << item << "/" << k;
        // The text goes in before the change is announced, since the value sent is 0 and the
        // handler can learn the entry only from the field.
        ditem_edit_set_text(at(item, k), text);
        change(item, k, 0, tab);
    }
    void toggle(int16_t item, int32_t on, int16_t tab = video)
    {
        // Control digits of 00 mean the group itself: group 23 on tab 5 is 52300.
        win_set_group_toggled(window_, tab * 10000 + item * 100, on);
        pump();
    }

    win_set_tab_handlers previous5_, previous6_;
    win_set_video_facts previous_facts_;
    uint8_t saved_units_ = 1;
};

}  // namespace video_tab_test
