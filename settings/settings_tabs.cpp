/*
 * Works out which of the 17 tabs a setting shows, and the video data rate of the current setting.
 * winset_tabs_vis asks the installed services for the output's flags, sets a base choice, lets the
 * output format adjust it and applies the batch preset case last. It also remembers those flags
 * for settings_video_data_rate, so a tab choice must have succeeded before a rate can be given.
 * Installing services forgets them again.
 */
#include "settings/settings_tabs.h"

#include "settings/settings_formats.h"

#include <algorithm>
#include <cstdint>

#include "settings/settings_record.h"

namespace {

settings_tab_services g_tab_services{};
settings_format_flags g_last_flags{};
// False until format_info has delivered flags; g_last_flags means nothing before that.
bool g_flags_known = false;

// Tab n of the array.
bool& tab(bool* visible, int n)
{
    // Tabs count from 1, so n must be 1 to 17: tab 17 is visible[16].
    return visible[n - 1];
}

bool option_on(uint8_t selector, uint8_t group, uint8_t item)
{
    return settings_copy_by_selector(selector).option_is_on(group, item);
}

void tabs_by_format(uint8_t selector, bool flatten_only, const settings_format_flags& f, bool* v)
{
    const bool V = f.video, A = f.audio, S = f.still;
    switch (g_settings_current.output_format) {
    case settings_fmt::quicktime:
        // With flatten_only, tabs 5 and 9 go too; the caller has already turned off 3 and 8.
        tab(v, 5) = V && !flatten_only;
        tab(v, 9) = (V || A) && !flatten_only;
        tab(v, 11) = true;
        break;
    case settings_fmt::asf:
    case settings_fmt::windows_media:
        tab(v, 8) = true;
        tab(v, 5) = V && settings_copy_by_selector(selector).tracks_video_tracks_action == 2 && option_on(selector, 2, 2);
        tab(v, 9) = V || A;
        tab(v, 11) = true;
        break;
    case settings_fmt::real:
        tab(v, 5) = V;
        // A still picture without audio gets no tab 9.
        tab(v, 9) = (V && !S) || A;
        tab(v, 11) = true;
        break;
    case settings_fmt::avi:
        tab(v, 5) = V;
        tab(v, 9) = V || A;
        break;
    case settings_fmt::qtif:
        tab(v, 5) = V;
        break;
    case settings_fmt::quicktime_export:
        // Overwrites the caller's choice for 3 and 8 as well; without the service these tabs are
        // all off.
        for (int n = 3; n <= 12; ++n)
            tab(v, n) = g_tab_services.category_available && g_tab_services.category_available(n);
        break;
    case settings_fmt::mpeg1:
    case settings_fmt::mpeg2: {
        // These read the copy the settings window edits, whatever copy was asked for.
        const uint8_t window = g_tab_services.window_selector ? g_tab_services.window_selector() : selector;
        tab(v, 3) = V && option_on(window, 2, 2);
        tab(v, 5) = V && option_on(window, 2, 2);
        tab(v, 8) = option_on(window, 2, 3);
        tab(v, 9) = V || A;
        break;
    }
    default:
        tab(v, 5) = V;
        tab(v, 9) = (V && !S) || A;
        break;
    }
}

// A preset chosen in the batch window for several settings shows the alternates' tabs.
void tabs_for_presets(bool* v)
{
    const int n = g_tab_services.preset_count ? g_tab_services.preset_count() : 0;
    if (n <= 1)
        return;
    // Three settings show 13, 14, 15 and 17; the fourth adds 16.
    tab(v, 13) = tab(v, 14) = true;
    tab(v, 15) = n > 2;
    tab(v, 16) = n > 3;
    for (int hidden : {1, 3, 5, 8, 9})
        tab(v, hidden) = false;
    tab(v, 17) = true;
}

}  // namespace

void settings_tab_services_install(const settings_tab_services* services)
{
    // The table is copied, so the caller's struct may go away afterwards; null empties every slot.
    g_tab_services = services ? *services : settings_tab_services{};
    g_flags_known = false;
}

const settings_tab_services* settings_installed_tab_services()
{
    return &g_tab_services;
}

int16_t winset_tabs_vis(uint8_t selector, bool* visible)
{
    if (!visible || selector > 2)
        return -50;
    // This path returns before format_info is asked, so the remembered flags stay as they were.
    if (selector == 2) {
        // A batch item's own setting overrides processing and delivery options only.
        for (int n : {3, 4, 5, 8, 9, 11})
            tab(visible, n) = true;
        for (int n : {1, 2, 6, 7, 10})
            tab(visible, n) = false;
        return 0;
    }
    const bool flatten_only = option_on(selector, 2, 1);
    settings_format_flags f{};
    // Asked before anything is written, so a failure leaves both the array and the remembered
    // flags untouched.
    if (!g_tab_services.format_info || !g_tab_services.format_info(selector, &f))
        return -1;
    g_last_flags = f;
    g_flags_known = true;
    const bool keep = !(g_settings_current.output_format == settings_fmt::quicktime && flatten_only);
    for (int n = 1; n <= settings_tab_count; ++n)
        tab(visible, n) = false;
    tab(visible, 1) = true;
    tab(visible, 3) = keep && f.video;
    tab(visible, 8) = keep && f.audio;
    tabs_by_format(selector, flatten_only, f, visible);
    // Must come before the preset step, which turns some of 13 to 17 on again.
    for (int n : {2, 4, 6, 10, 12, 13, 14, 15, 16, 17})
        tab(visible, n) = false;
    tabs_for_presets(visible);
    return 0;
}

int32_t settings_video_data_rate()
{
    if (!g_flags_known)
        return -1;
    if (!g_last_flags.video)
        return 0;
    const settings_record& r = g_settings_current;
    switch (r.output_format) {
    case settings_fmt::quicktime:
        return r.option_is_on(5, 15) ? r.video_encode_data_rate_bytes_per_second : -1;
    case settings_fmt::real:
        // Audience n is switched by option (5, 22 + n); its rate is in kilobits per second.
        for (int n = 1; n <= 8; ++n) {
            // The first enabled audience wins. A stored 300 gives 300 * 128 = 38400 bytes per
            // second; the product is 64 bits wide and capped at INT32_MAX, so it cannot wrap.
            if (r.option_is_on(5, static_cast<uint8_t>(22 + n)))
                return static_cast<int32_t>(std::min<uint64_t>(uint64_t{r.video_encode_real_surestream_bitrates[n - 1]} * 128u, INT32_MAX));
        }
        return r.video_encode_data_rate_bytes_per_second;
    case settings_fmt::asf:
        return g_tab_services.asf_max_stream_bitrate ? g_tab_services.asf_max_stream_bitrate() : -1;
    default:
        return -1;
    }
}
