// The video tab's refresh: for each group, whether it applies to the edited setting's output
// format and compressor, which of its controls show, and their values. It writes into the
// setting only to keep it consistent (a data-rate mode the compressor cannot take, a data-rate
// kind of 0, the QuickTime data-rate option of a group that cannot apply, and the SureStream
// audio streams that follow the video streams).
#include "app/windows/settings/win_set_tab_video.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_sorenson.h"
#include "app/windows/settings/win_set_tab_video_parts.h"
#include "base/format.h"
#include "base/tenk.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "engine/avi/avi_codecs.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/quicktime/qt_avr_profiles.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/real/real_tables.h"
#include "engine/source/audio_checks.h"
#include "engine/source/media_in.h"
#include "engine/wm/wm_tables.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "settings/settings_current.h"
#include "settings/settings_option.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

using namespace win_set_video;

namespace {

constexpr int16_t text_seconds_between_key_frames = 1512;
constexpr int16_t text_frames_between_key_frames = 1516;
constexpr int16_t text_rate_at_most = 1514;
constexpr int16_t text_rate = 1515;
constexpr int16_t text_per_second = 27172;

// The frame-rate pop-up's list: positions 0 and 1 never match a rate (the typed rate and the
// separator), 2 to 12 are the standard rates.
struct standard_rate {
    // The rate in ten-thousandths of a frame per second: 29.97 is 299700, so rates compare exactly
    // as integers.
    int32_t tenk;
    const char* text;
};
constexpr std::array<standard_rate, 13> standard_rates{{{-99, "xxx"},
                                                        {-99, "-"},
                                                        {75000, "7.5"},
                                                        {80000, "8"},
                                                        {100000, "10"},
                                                        {120000, "12"},
                                                        {125000, "12.5"},
                                                        {150000, "15"},
                                                        {239760, "23.976"},
                                                        {240000, "24"},
                                                        {250000, "25"},
                                                        {299700, "29.97"},
                                                        {300000, "30"}}};

// A missing text becomes an empty string, since a std::string cannot be built from a null pointer.
std::string numbered_text(int16_t id)
{
    const char* t = text_res_get(id);
    return t ? t : "";
}

// This and the two setters below take index 0 as a control that is not built and do nothing, so a
// refresh can set values without testing each control.
void set_int(int32_t index, int32_t n)
{
    if (index)
        ditem_edit_set_int(index, n);
}

void set_text(int32_t index, const std::string& text)
{
    if (index)
        ditem_edit_set_text(index, text.c_str());
}

void set_value(int32_t index, int32_t v)
{
    if (index)
        ditem_set_value(index, v);
}

// Rounds to one decimal for display only: 12.34 shows as "12.3", and the stored value keeps its
// precision.
std::string one_decimal(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Ends a refresh: the group shows (with its check box) or not.
void finish(int16_t item, bool available)
{
    win_set_group_show(item, available);
}

// The data-rate kind pop-up: entry 1 names the shown unit; a kind of 0 becomes 1 ("Rate").
void unit_popup(int32_t index)
{
    settings_record& s = edited();
    if (s.video_encode_data_rate_mode == 0)
        s.video_encode_data_rate_mode = 1;
    // The kind was already put right above, so the setting becomes consistent even when the pop-up
    // is not built.
    if (!index)
        return;
    ditem_popup_set_item_text(index, 1, g_prefs.u8(prefs_at_rate_units) == 2 ? "Kbits/sec" : "KBytes/sec");
    ditem_set_value(index, s.video_encode_data_rate_mode);
}

// Keeps the order of the codes, so pop-up entry p + 1 names codes[p]; refresh_depth relies on this
// to select the stored depth.
std::vector<std::string> depth_names(const int16_t* codes, int16_t count)
{
    std::vector<std::string> names;
    for (int16_t i = 0; i < count; ++i) {
        char name[256] = {};
        media_depth_name(false, codes[i], name);
        names.emplace_back(name);
    }
    return names;
}

// Fills the one compressor pop-up from the list that belongs to the output family: QuickTime, AVI,
// Real or Windows Media. A batch item never gets this group.
void refresh_compressor(int16_t item)
{
    const settings_record& s = edited();
    const uint8_t f = family();
    // An export component counts as QuickTime here only when it offers option 1 of this tab.
    const bool quicktime = f == fmt_quicktime || (f == fmt_qt_export && media_option_available(5, 1)) ||
                           f == fmt_pict || f == fmt_qtif;
    const bool real = f == fmt_real && s.output_real_compatibility_version >= 6;
    const bool available = !batch() && (quicktime || f == fmt_avi || real || f == fmt_windows_media);
    const int32_t popup = control(item, 1);
    if (available && quicktime) {
        qt_vcodec_build_menu(int16_t(popup), nullptr, nullptr);
        // This takes the edited record and runs before the selection below is read, so the pop-up
        // shows the compressor as it stands after the mapping. A reported change marks the
        // settings modified only when the current setting is the one edited.
        if (qt_vcodec_map_msmpeg4(edited(), format() == fmt_quicktime ? 1 : 0) && target() == settings_sel_current)
            settings_mark_modified();
        set_entries(popup, g_qt_vcodecs.menu_names);
        set_value(popup, qt_vcodec_menu_index(s.video_encode_quicktime_codec_type,
                                              s.video_encode_quicktime_codec_manufacturer) + 1);
    } else if (available && f == fmt_avi && group_on(item)) {
        // The AVI menu depends on the current setting's format, and the same value must be used
        // for the names and for the search, or positions would not match.
        const uint8_t menu_format = current().output_format;
        set_entries(popup, avi_vcodec_menu(menu_format));
        // Positions count from 0 and the search ends at the menu's end mark, uint32_t(-1). A
        // compressor at position 2 selects entry 3; one that is not listed leaves -1, which
        // selects 0.
        int16_t position = -1;
        for (int16_t p = 0; avi_vcodec_at_menu_index(p, menu_format) != uint32_t(-1); ++p)
            if (avi_vcodec_at_menu_index(p, menu_format) == s.video_encode_avi_codec) {
                position = p;
                break;
            }
        set_value(popup, position + 1);
    } else if (available && real) {
        set_entries(popup, real_fill_video_codec_popup());
        set_value(popup, real_codec_list_index(s.video_encode_real_surestream[0].codec,
                                               s.video_encode_real_surestream[0].flavor) + 1);
    } else if (available && f == fmt_windows_media) {
        wm_video_codec_names(int16_t(popup), s);
    }
    show(item, 1, 1, available);
    finish(item, available);
}

void refresh_depth(int16_t item)
{
    settings_record& s = edited();
    const uint8_t f = family();
    const bool qt = f == fmt_quicktime || f == fmt_jpeg || f == fmt_png || f == fmt_pict || f == fmt_qtif;
    const bool exp = f == fmt_qt_export && media_option_available(5, 2);
    const bool available = !batch() && (qt || exp || f == fmt_avi);
    // A reference to the shared list, not a copy: clearing and filling it here changes what other
    // users of depth_codes() see. It is rebuilt only when the group is available and on.
    std::vector<int16_t>& codes = depth_codes();
    if (available && group_on(item)) {
        std::vector<std::string> names;
        codes.clear();
        if (f == fmt_avi) {
            int16_t list[4] = {};
            // The count is held to the array's size, so a larger or negative answer cannot make
            // the assign below read outside the list.
            const int16_t n = std::clamp<int16_t>(avi_vcodec_depth_list(s.video_encode_avi_codec, list), 0, 4);
            codes.assign(list, list + n);
        } else if (exp) {
            int16_t list[16] = {};
            const int16_t n = std::clamp<int16_t>(qtx_depth_list(list), 0, 16);
            codes.assign(list, list + n);
        } else {
            // This call leaves its result in g_qt_vcodecs.depth_codes, which is copied right after
            // it.
            qt_vcodec_depth_list(s.video_encode_quicktime_codec_type, s.video_encode_quicktime_codec_manufacturer,
                                 int16_t(control(item, 1)));
            codes = g_qt_vcodecs.depth_codes;
        }
        names = depth_names(codes.data(), int16_t(codes.size()));
        set_entries(control(item, 1), names);
        // With codes {16, 24, 32} and a stored 24 the index is 1 and entry 2 is selected. A stored
        // depth that is not in the list shows entry 1, and the setting is not changed.
        const auto at = std::find(codes.begin(), codes.end(), s.video_encode_depth_value);
        set_value(control(item, 1), at == codes.end() ? 1 : int32_t(at - codes.begin()) + 1);
    }
    show(item, 1, 1, available);
    finish(item, available);
}

// Decides per family whether a spatial quality can be set. For the QuickTime family the data-rate
// mode matters too: modes 3 and 4 take the slider away, and with Sorenson so does mode 1.
void refresh_spatial(int16_t item)
{
    const settings_record& s = edited();
    const uint8_t f = family();
    const int16_t mode = qt_mode();
    bool available = false;
    if (f == fmt_quicktime || f == fmt_pict || f == fmt_qtif)
        available = qt_vcodec_supports_spatial_quality(s.video_encode_quicktime_codec_type) && mode != 3 &&
                    mode != 4 && !(sorenson() && mode == 1);
    else if (f == fmt_jpeg)
        available = qt_vcodec_supports_spatial_quality(tb_fourcc("jpeg"));
    else if (f == fmt_qt_export)
        available = media_option_available(5, 3);
    else if (f == fmt_avi)
        available = avi_vcodec_supports_quality(s.video_encode_avi_codec) && !option_on(5, 18);
    available = available && !batch();
    if (available && group_on(item))
        set_value(control(item, 1), percent_of(s.video_encode_quicktime_spatial_quality_value));
    show(item, 1, 1, available);
    finish(item, available);
}

// Like the spatial group, but for QuickTime it also needs a key-frame type other than 3. Changing
// that type therefore affects this group as well as group 10.
void refresh_temporal(int16_t item)
{
    const settings_record& s = edited();
    const int16_t mode = qt_mode();
    bool available = false;
    if (family() == fmt_quicktime)
        available = qt_vcodec_supports_temporal_quality(s.video_encode_quicktime_codec_type,
                                                        s.video_encode_quicktime_codec_manufacturer) &&
                    mode != 3 && mode != 4 && s.video_encode_keyframes_type != 3;
    else if (family() == fmt_qt_export)
        available = media_option_available(5, 4);
    available = available && !batch();
    if (available && group_on(item))
        set_value(control(item, 1), percent_of(s.video_encode_quicktime_temporal_quality_value));
    show(item, 1, 1, available);
    finish(item, available);
}

void refresh_avr(int16_t item)
{
    const settings_record& s = edited();
    const bool available =
        !batch() && family() == fmt_quicktime && s.video_encode_quicktime_codec_type == tb_fourcc("AVRn");
    if (available) {
        set_entries(control(item, 1), avr_profile_names());
        // The profile is kept in the spatial quality value, the same field group 3 shows as a
        // percentage. The index counts from 0 and the pop-up from 1.
        set_value(control(item, 1), avr_profile_index(s.video_encode_quicktime_spatial_quality_value) + 1);
    }
    show(item, 1, 1, available);
    finish(item, available);
}

// The group has two pop-ups for the same choice, and one shows at a time: number 1 when the
// software mode is 3, number 2 otherwise. In both, entry 1 is hardware and entry 2 is not.
void refresh_mpeg2_encoder(int16_t item)
{
    const bool available = family() == fmt_mpeg2 && hardware_able() && video_processed();
    if (available && group_on(item)) {
        const bool first = software_mode() == 3;
        set_value(control(item, first ? 1 : 2), hardware() ? 1 : 2);
        show(item, 1, 1, first);
        show(item, 2, 2, !first);
    } else {
        show(item, 1, 2, false);
    }
    finish(item, available);
}

// Video CD closes the MPEG-1 options that use this test: data rate, buffer size and open GOP.
bool mpeg1_open()
{
    return family() == fmt_mpeg1 && video_processed() && !vcd();
}

// The condition shared by the speed, frame-mode and buffer groups: MPEG-2 processed in software
// with mode 3. Turning hardware on hides the last two outright and leaves speed to MPEG-1.
bool mpeg2_software_full()
{
    return family() == fmt_mpeg2 && video_processed() && !hardware() && software_mode() == 3;
}

void refresh_speed(int16_t item)
{
    // MPEG-1 is tested without the Video CD condition of mpeg1_open, so speed can still be chosen
    // for a Video CD.
    const bool available = (family() == fmt_mpeg1 && video_processed()) || mpeg2_software_full();
    if (available)
        set_value(control(item, 1), mpeg_speed_quality_to_item(edited().video_encode_mpeg_speed_vs_quality_mode));
    show(item, 1, 1, available);
    finish(item, available);
}

// The rate field and its pop-up of group 8, loaded from the setting.
void load_frame_rate(int16_t item)
{
    char text[tenk_text_max];
    tenk_to_text(edited().video_encode_frame_rate_value, text);
    set_text(control(item, 1), text);
    // Must follow the line above: the menu reads the rate back from the field, not from the
    // setting.
    win_set_frame_rate_menu();
}

// One group serves every family with a different subset of its eight controls: 1 to 3 for a typed
// rate, 4 for long frames, 5 for an export component, 6 for MPEG in software and 7 for MPEG-2
// hardware. Each branch also hides the numbers it does not use, because the controls may still
// show from the previous format.
void refresh_frame_rate(int16_t item)
{
    const settings_record& s = edited();
    const uint8_t f = family();
    const bool on = group_on(item);
    if (batch() || f == fmt_avi) {
        if (on)
            load_frame_rate(item);
        show(item, 1, 3, on);
        show(item, 4, 8, false);
        finish(item, true);
    } else if (f == fmt_quicktime || f == fmt_windows_media) {
        // QuickTime and Windows Media load and show the rate without asking for the group's on
        // flag, unlike AVI and batch items above.
        load_frame_rate(item);
        show(item, 1, 3, true);
        show(item, 6, 8, false);
        show(item, 5, 5, false);
        if (format() == fmt_quicktime) {
            set_value(control(item, 4), s.video_encode_frame_rate_long_frames ? 1 : 0);
            show(item, 4, 4, true);
            // Long frames replace a fixed rate, so the three rate controls shown just above are
            // hidden again when that box is on.
            show(item, 1, 3, !s.video_encode_frame_rate_long_frames);
        } else {
            show(item, 4, 7, false);
        }
        finish(item, true);
    } else if (f == fmt_qt_export) {
        const bool available = media_option_available(5, 8);
        show(item, 1, 4, false);
        show(item, 5, 5, on && available);
        show(item, 6, 8, false);
        finish(item, available);
    } else if (f == fmt_mpeg1 || f == fmt_mpeg2) {
        const bool hardware_popup = hardware() && f == fmt_mpeg2;
        // MPEG-1 needs no particular software mode but must not be a Video CD; MPEG-2 needs
        // hardware or software mode 3.
        const bool shown = video_processed() && (hardware_popup || software_mode() == 3 || f == fmt_mpeg1) &&
                           !(f == fmt_mpeg1 && vcd());
        const int32_t rate = s.video_encode_frame_rate_value;
        if (on && shown) {
            if (hardware_popup)
                set_value(control(item, 7), std::min<int16_t>(mpeg_framerate_to_menu_item7(rate), 5));
            else
                set_value(control(item, 6), mpeg_framerate_to_menu_item7(rate));
        }
        show(item, 1, 2, false);
        show(item, 3, 3, on && shown);
        show(item, 4, 5, false);
        show(item, 6, 6, !hardware_popup && on && shown);
        show(item, 7, 7, hardware_popup && on && shown);
        show(item, 8, 8, false);
        finish(item, shown);
    } else {
        show(item, 1, 8, false);
        finish(item, false);
    }
}

void refresh_frame_mode(int16_t item)
{
    const bool available = mpeg2_software_full();
    // The stored mode counts only as zero or not zero.
    if (available)
        set_value(control(item, 1), mpeg_frame_mode_to_item(edited().video_encode_frame_mode_value != 0));
    show(item, 1, 1, available);
    finish(item, available);
}

// Shows key-frame controls for a QuickTime compressor that works across frames or for a chosen AVI
// compressor. All twelve are hidden first and each branch brings back its own, so a change of
// format or type leaves none behind.
void refresh_key_frames(int16_t item)
{
    const settings_record& s = edited();
    const bool quicktime = family() == fmt_quicktime && qt_vcodec_does_temporal(s.video_encode_quicktime_codec_type,
                                                                                s.video_encode_quicktime_codec_manufacturer);
    const bool avi = family() == fmt_avi && avi_vcodec_is_set(s.video_encode_avi_codec);
    const bool available = quicktime || avi;
    const int16_t type = s.video_encode_keyframes_type;
    show(item, 1, 12, false);
    if (available && group_on(item)) {
        set_value(control(item, 1), type);
        set_int(control(item, 2), s.video_encode_keyframes_frequency);
        // Only type 2 uses a typed frequency; the number and its label are hidden for the others.
        show(item, 2, 3, type == 2);
        if (quicktime) {
            show(item, 1, 1, true);
            // The natural key-frame controls need both the professional compressor and a type
            // other than 3, while controls 8 to 11 below need only the former.
            if (type != 3 && pro())
                set_value(control(item, 5), s.video_encode_keyframes_natural);
            show(item, 4, 7, type != 3 && pro());
            if (pro())
                set_value(control(item, 9), s.video_encode_keyframes_size);
            show(item, 8, 11, pro());
            if (control(item, 3))
                ditem_set_text(control(item, 3), numbered_text(text_frames_between_key_frames).c_str());
        } else {
            show(item, 12, 12, true);
            // The label gives the frequency's unit: seconds for the MS MPEG-4 compressors, frames
            // for other AVI compressors and for QuickTime.
            if (control(item, 3))
                ditem_set_text(control(item, 3), numbered_text(is_msmpeg4(s.video_encode_avi_codec)
                                                             ? text_seconds_between_key_frames
                                                             : text_frames_between_key_frames)
                                                     .c_str());
        }
    }
    finish(item, available);
}

// Gate for groups 11 and 12. refresh_options_button uses the opposite of the same pair, so the
// compressor's own button gives way when these groups apply.
bool sorenson_pro_recent()
{
    return family() == fmt_quicktime && pro() && recent();
}

void refresh_block_refresh(int16_t item)
{
    const bool available = sorenson_pro_recent();
    if (available && group_on(item))
        ditem_edit_set_text(control(item, 2),
                            one_decimal(edited().video_encode_quicktime_sorenson_block_refresh_frames).c_str());
    show(item, 1, 4, available && group_on(item));
    finish(item, available);
}

void refresh_min_quality(int16_t item)
{
    // Data-rate mode 4 removes this group, so it has to be refreshed when group 15's mode changes.
    const bool available = sorenson_pro_recent() && qt_mode() != 4;
    if (available && group_on(item)) {
        set_value(control(item, 1), edited().video_encode_min_quality_value);
        set_value(control(item, 2), edited().video_encode_quicktime_sorenson_options_frame_drop ? 1 : 0);
    }
    show(item, 1, 2, available && group_on(item));
    finish(item, available);
}

// Group 15, QuickTime data rate: the mode the compressor takes, the rate with its unit, and
// the peak rate of 2-pass VBR.
void refresh_qt_data_rate(int16_t item)
{
    settings_record& s = edited();
    const tb_ostype type = s.video_encode_quicktime_codec_type;
    const tb_ostype maker = s.video_encode_quicktime_codec_manufacturer;
    // Question 5 asks whether the compressor takes a data rate at all; questions 1 to 4 below ask
    // about the single modes.
    const bool applies = family() == fmt_quicktime && win_set_video_facts_now().codec_query(type, maker, 5);
    const bool available = applies && !batch();
    if (!available || !group_on(item)) {
        // A batch item's own setting keeps its data rate: the group is only not edited here,
        // while the encode still follows the option.
        if (!applies || !group_on(item)) {
            settings_option_set(target(), 5, 15, 0);
            // The on state is held in the option, the built group's flag and the check box. All
            // three are cleared together; otherwise a reader of the flag would still see the group
            // on.
            if (win_set_group* g = win_set_group_at(item))
                g->on = 0;
            if (const int32_t box = control(item, 0))
                ditem_set_value(box, 0);
        }
        show(item, 1, 9, false);
        finish(item, available);
        return;
    }
    // A reference, so the replacement below is written into the setting.
    int16_t& mode = s.video_encode_quicktime_data_rate_mode;
    if (!win_set_video_facts_now().codec_query(type, maker, mode)) {
        // Mode 1 stands if nothing is accepted; otherwise the first accepted one in the order 1,
        // 4, 2, 3 is taken. With a stored 3 and a compressor that takes only 2 and 4, the result
        // is 4.
        mode = 1;
        for (int16_t asked : {1, 4, 2, 3})
            if (win_set_video_facts_now().codec_query(type, maker, asked)) {
                mode = asked;
                break;
            }
    }
    const int32_t popup = control(item, 1);
    // Entries the compressor refuses are disabled, not removed, so an entry's number stays equal
    // to its mode.
    for (int16_t e = 1; e <= 4; ++e)
        if (popup)
            ditem_popup_enable(popup, e, win_set_video_facts_now().codec_query(type, maker, e));
    set_value(popup, mode);
    unit_popup(control(item, 3));
    set_text(control(item, 2), rate_text(s));
    if (control(item, 2))
        ditem_set_text(control(item, 2), numbered_text(mode == 2 ? text_rate_at_most : text_rate).c_str());
    show(item, 1, 3, true);
    // A limit of 0 means no peak. The box appears only in mode 4, and the peak rate with its unit
    // only while the box is on too.
    const bool peak = s.video_encode_quicktime_data_rate_vbr_peak_limit != 0;
    set_value(control(item, 4), peak ? 1 : 0);
    // The peak is stored in bytes per second and divided by the shown unit, so a change of unit in
    // the preferences alters the display and not the setting.
    set_text(control(item, 5), one_decimal(double(s.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second) /
                                           rate_unit()));
    if (control(item, 6))
        ditem_set_text(control(item, 6), g_prefs.u8(prefs_at_rate_units) == 2 ? "Kbits/sec" : "KBytes/sec");
    show(item, 4, 4, mode == 4);
    show(item, 5, 6, mode == 4 && peak);
    show(item, 7, 9, pro() && mode == 1);
    set_value(control(item, 7), int32_t(s.video_encode_quicktime_sorenson_bit_rate_control_accuracy));
    finish(item, true);
}

// For QuickTime the button needs a compressor with a settings dialog, for AVI one that has a state
// of its own. Other families never show it.
void refresh_options_button(int16_t item)
{
    const settings_record& s = edited();
    bool available = false;
    if (family() == fmt_quicktime)
        available = !(pro() && recent()) &&
                    win_set_video_facts_now().has_settings_dialog(s.video_encode_quicktime_codec_type);
    else if (family() == fmt_avi)
        available = avi_vcodec_has_state(s.video_encode_avi_codec);
    show(item, 1, 1, available && group_on(item));
    finish(item, available);
}

void refresh_key_frame_interval(int16_t item)
{
    const uint8_t f = format();
    const bool available = f == fmt_real || (f == fmt_qt_export && media_option_available(5, 17)) ||
                           f == fmt_windows_media;
    if (available && group_on(item))
        set_int(control(item, 2), edited().video_encode_keyframes_frequency);
    show(item, 1, 3, available && group_on(item));
    finish(item, available);
}

void refresh_video_data_rate(int16_t item)
{
    const settings_record& s = edited();
    const uint8_t f = format();
    // A batch item always has this group, whatever its format; the format tests below can only add
    // to that.
    bool available = batch();
    if (f == fmt_qt_export)
        available = available || media_option_available(5, 18);
    else if (f == fmt_avi)
        available = available || (video_processed() && avi_vcodec_supports_datarate(s.video_encode_avi_codec));
    show(item, 1, 7, false);
    if (available && group_on(item)) {
        unit_popup(control(item, 2));
        set_text(control(item, 1), rate_text(edited()));
        show(item, 1, 2, true);
    } else {
        // With no data rate to edit, the AVI quality group may apply again. refresh_spatial does
        // not call back here, so this cannot loop.
        win_set_video_refresh(3);
    }
    finish(item, available);
}

// Shows the rate and its unit whenever the group applies and is on, then at most one mode pop-up:
// number 4 for MPEG-2 hardware, number 3 for software mode 3. MPEG-1 with another software mode
// gets the rate alone.
void refresh_mpeg_data_rate(int16_t item)
{
    settings_record& s = edited();
    const uint8_t f = family();
    const bool available = !batch() && (mpeg1_open() || (f == fmt_mpeg2 && video_processed() &&
                                                         (hardware() || software_mode() == 3)));
    const bool on = group_on(item);
    show(item, 1, 6, false);
    if (available && on) {
        unit_popup(control(item, 2));
        set_text(control(item, 1), rate_text(s));
        show(item, 1, 2, true);
        const int16_t entry = mpeg_data_rate_mode_item(s.video_encode_mpeg_data_rate_mode);
        if (f == fmt_mpeg2 && hardware()) {
            set_value(control(item, 4), entry);
            show(item, 4, 4, true);
        } else if (software_mode() == 3) {
            set_value(control(item, 3), entry);
            show(item, 3, 3, true);
            // Only mode 3 has a peak. It is read from the same field as the QuickTime group's
            // peak, so the two formats share one stored value.
            if (s.video_encode_mpeg_data_rate_mode == 3) {
                set_text(control(item, 5), one_decimal(double(s.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second) /
                                                       rate_unit()));
                show(item, 5, 6, true);
            }
        }
    }
    finish(item, available);
}

void refresh_vbv(int16_t item)
{
    // Available for MPEG-1 outside Video CD and for MPEG-2 in software with mode 3, not for the
    // hardware encoder.
    const bool available = mpeg1_open() || mpeg2_software_full();
    if (available && group_on(item))
        set_int(control(item, 1), edited().video_encode_mpeg_video_buffer_verifier_value);
    show(item, 1, 1, available && group_on(item));
    finish(item, available);
}

void refresh_gop(int16_t item)
{
    const settings_record& s = edited();
    const uint8_t f = family();
    // An export component uses only the key-frame distance, controls 1 and 2; the interval pop-up
    // belongs to the MPEG formats.
    const bool exp = f == fmt_qt_export;
    bool available = false;
    if (exp)
        available = media_option_available(5, 22);
    else if (f == fmt_mpeg1)
        available = !vcd();
    else if (f == fmt_mpeg2)
        available = hardware() || software_mode() == 3;
    const bool on = available && group_on(item);
    if (exp) {
        if (on)
            set_int(control(item, 1), s.video_encode_keyframes_frequency);
        show(item, 1, 2, on);
        show(item, 3, 4, false);
    } else if (on) {
        set_int(control(item, 1), s.video_encode_keyframes_frequency);
        set_value(control(item, 4), mpeg_keyframe_interval_to_item(s.video_encode_keyframes_interval));
        show(item, 1, 4, true);
    }
    finish(item, available);
}

void refresh_surestream(int16_t item)
{
    const settings_record& s = edited();
    // Groups 23 to 30 are streams 1 to 8, and the arrays count from 0: group 23 reads entry 0,
    // group 30 entry 7. The audio option switched below is 9 + n, so 10 for group 23 and 17 for
    // group 30. It follows the on flag even while this group is not available, and is written to
    // the current setting whatever the window edits.
    const int n = item - 22;
    const bool available = family() == fmt_real && s.output_real_compatibility_version >= 5;
    const bool on = group_on(item);
    if (available && on) {
        set_int(control(item, 1), int32_t(s.video_encode_real_surestream_bitrates[n - 1]));
        set_int(control(item, 3), int32_t(s.video_encode_real_surestream_max_fps[n - 1]));
        set_value(control(item, 5), s.video_encode_real_surestream_connection[n - 1]);
    }
    show(item, 1, 5, available && on);
    // The SureStream audio stream of the same number is on exactly when this video stream is.
    settings_option_set(settings_sel_current, 8, uint8_t(9 + n), on ? 1 : 0);
    finish(item, available);
}

void refresh_real_vbr(int16_t item)
{
    const bool available = family() == fmt_real;
    if (available && group_on(item))
        set_int(control(item, 2), int32_t(edited().video_encode_real_vbr_latency / 1000));
    show(item, 1, 3, available && group_on(item));
    finish(item, available);
}

void refresh_real_prefs(int16_t item)
{
    const settings_record& s = edited();
    const bool available = family() == fmt_real;
    // Bit 0 of the media tracks tells whether sound is streamed. Without it there is nothing to
    // favor, so controls 2 and 3 are neither loaded nor shown.
    const bool audio = (s.output_real_stream_media_tracks & 1) != 0;
    if (available) {
        // The quality is stored from 0 and the pop-up counts from 1.
        set_value(control(item, 1), s.video_encode_real_video_prefs_quality + 1);
        if (audio)
            set_value(control(item, 2), s.video_encode_real_video_prefs_favor_audio ? 2 : 1);
    }
    show(item, 1, 1, available);
    show(item, 2, 3, available && audio);
    finish(item, available);
}

void refresh_intelligent_stream(int16_t item)
{
    const settings_record& s = edited();
    // Groups 33 to 37 are streams 1 to 5. The bit rates have their own array, but the connection
    // comes from the one the SureStream groups use, so group 33 and group 23 show the same entry.
    const int n = item - 32;
    const bool available = format() == fmt_asf || format() == fmt_windows_media;
    if (available && group_on(item)) {
        set_int(control(item, 1), int32_t(s.video_encode_windows_media_intelligent_stream_bitrate[n - 1]));
        set_value(control(item, 3), s.video_encode_real_surestream_connection[n - 1]);
    }
    show(item, 1, 3, available && group_on(item));
    finish(item, available);
}

void refresh_open_gop(int16_t item)
{
    // The group applies in software too, but its frequency field is loaded and shown only with
    // hardware, so in software the group stands without a control.
    const bool available = mpeg1_open() || (family() == fmt_mpeg2 && video_processed() &&
                                            (hardware() || software_mode() == 3));
    if (available && hardware())
        set_int(control(item, 1), edited().video_encode_mpeg_group_of_pictures_open_gop_closed_gop_frequency);
    show(item, 1, 1, available && hardware());
    finish(item, available);
}

void refresh_chroma(int16_t item)
{
    // Wider than mpeg2_software_full: every software mode except 2 will do, not mode 3 alone.
    const bool available = family() == fmt_mpeg2 && video_processed() && !hardware() && software_mode() != 2;
    if (available)
        set_value(control(item, 1), mpeg_chroma_to_item(edited().video_encode_mpeg_chroma_format_value));
    show(item, 1, 1, available);
    finish(item, available);
}

void refresh_sequence_header(int16_t item)
{
    const bool available = family() == fmt_mpeg2 && video_processed() && hardware();
    if (available && group_on(item))
        set_int(control(item, 1), edited().video_encode_mpeg_sequence_header_frequency_value);
    show(item, 1, 1, available && group_on(item));
    finish(item, available);
}

// Group 42: video and sound together, while the QuickTime data-rate group applies.
void refresh_total(int16_t item)
{
    const settings_record& s = edited();
    // The visible flag of group 15 is a result of its own refresh, so that group has to be
    // refreshed before this one, or the total follows an outdated state.
    const win_set_group* rate = win_set_group_at(15);
    bool available = family() == fmt_quicktime && option_on(5, 15) && rate && rate->visible;
    // Action 2 is process: copied sound has no output rate to be worked out here. For QuickTime,
    // options 3 and 5 of tab 8 must be on as well.
    const bool sound = s.tracks_audio_tracks_action == 2;
    if (!sound || (family() == fmt_quicktime && !(option_on(8, 3) && option_on(8, 5))))
        available = false;
    if (available) {
        // A global flag that is set before the audio rate is worked out and is not put back
        // afterwards.
        g_media_out.format_audio = true;
        const double total = double(audio_calc_datarate_out(target(), current()));
        // An audio rate of 0 or less hides the group, so the video rate is never shown as if it
        // were the total.
        if (total <= 0) {
            available = false;
        } else if (const int32_t label = control(item, 1)) {
            char text[format_size_text_max + 64] = {};
            format_size_units(float(total + double(s.video_encode_data_rate_bytes_per_second)), text,
                              g_prefs.u8(prefs_at_rate_units), 0, 1024);
            // The buffer has 64 bytes beyond the size text; at most 63 characters and the NUL are
            // appended, so the text stays inside it.
            std::strncat(text, numbered_text(text_per_second).c_str(), 63);
            ditem_set_text(label, text);
        }
    }
    show(item, 1, 1, available);
    finish(item, available);
}

void refresh_mpeg2_note(int16_t item)
{
    // The note applies where the encoder choice of group 6 cannot: with no hardware and a software
    // mode below 3.
    const bool available = family() == fmt_mpeg2 && !hardware_able() && software_mode() < 3;
    show(item, 1, 3, available && group_on(item));
    finish(item, available);
}

// Shared by groups 44 and 45, which differ only in the value passed in; the caller has already
// converted it to the unit shown.
void refresh_wm_value(int16_t item, double value)
{
    const bool available = format() == fmt_windows_media;
    if (available && group_on(item))
        set_text(control(item, 1), one_decimal(value));
    show(item, 1, 2, available && group_on(item));
    finish(item, available);
}

// For a group that applies to no format: its controls are hidden as well, since hiding the group
// is a separate step.
void hidden_group(int16_t item, int16_t controls)
{
    show(item, 1, controls, false);
    finish(item, false);
}

void refresh_no_controls(int16_t item, bool available)
{
    finish(item, available);
}

}  // namespace

// Rebuilds the rate pop-up from what the rate field holds and returns that rate, or 0 when there
// is no field. A standard rate is only selected: 25 is at position 10 and selects entry 9, because
// the list starts with position 2. Another rate is put on top: 20 gives "20", a separator and then
// the standard rates, with entry 1 selected.
int32_t win_set_frame_rate_menu()
{
    const int32_t field = control(8, 1);
    int32_t rate = 0;
    if (field)
        ditem_edit_get_tenk(field, &rate);
    size_t position = 0;
    for (size_t p = 0; p < standard_rates.size(); ++p)
        if (standard_rates[p].tenk == rate)
            position = p;
    std::vector<std::string> entries;
    int32_t selected = 1;
    // The two extra entries move every standard rate down by two, so an entry number can be turned
    // back into a rate only by knowing which form of the list is up. A rate of 0 adds nothing, and
    // entry 1 is then 7.5.
    if (position == 0 && rate != 0) {
        char text[tenk_text_max];
        tenk_to_text(rate, text);
        entries = {text, "-"};
    } else if (position > 0) {
        selected = int32_t(position) - 1;
    }
    for (size_t p = 2; p < standard_rates.size(); ++p)
        entries.emplace_back(standard_rates[p].text);
    const int32_t popup = control(8, 2);
    set_entries(popup, entries);
    set_value(popup, selected);
    return rate;
}

// Sends a group number to its refresh; a number without a case or range does nothing. Group 13 is
// always hidden and group 14 has no controls. A refresh may depend on another group's state, as
// group 42 does on 15, so after a change of format the groups are best run in ascending order.
void win_set_video_refresh(int16_t item)
{
    const settings_record& s = edited();
    switch (item) {
    case 1: refresh_compressor(item); break;
    case 2: refresh_depth(item); break;
    case 3: refresh_spatial(item); break;
    case 4: refresh_temporal(item); break;
    case 5: refresh_avr(item); break;
    case 6: refresh_mpeg2_encoder(item); break;
    case 7: refresh_speed(item); break;
    case 8: refresh_frame_rate(item); break;
    case 9: refresh_frame_mode(item); break;
    case 10: refresh_key_frames(item); break;
    case 11: refresh_block_refresh(item); break;
    case 12: refresh_min_quality(item); break;
    case 13: refresh_no_controls(item, false); break;
    case 14: refresh_no_controls(item, family() == fmt_quicktime); break;
    case 15: refresh_qt_data_rate(item); break;
    case 16: refresh_options_button(item); break;
    case 17: refresh_key_frame_interval(item); break;
    case 18: refresh_video_data_rate(item); break;
    case 19: refresh_mpeg_data_rate(item); break;
    case 20: hidden_group(item, 4); break;
    case 21: refresh_vbv(item); break;
    case 22: refresh_gop(item); break;
    case 31: refresh_real_vbr(item); break;
    case 32: refresh_real_prefs(item); break;
    case 38: refresh_no_controls(item, family() == fmt_mpeg2 && video_processed() && hardware()); break;
    case 39: refresh_open_gop(item); break;
    case 40: refresh_chroma(item); break;
    case 41: refresh_sequence_header(item); break;
    case 42: refresh_total(item); break;
    case 43: refresh_mpeg2_note(item); break;
    // The bit rate is shown in units of 1024: a stored 358400 shows as 350.0. Group 45 shows its
    // stored value undivided.
    case 44: refresh_wm_value(item, double(s.video_encode_windows_media_bitrate) / 1024.0); break;
    case 45: refresh_wm_value(item, double(s.video_encode_windows_media_video_prebuf)); break;
    default:
        if (item >= 23 && item <= 30)
            refresh_surestream(item);
        else if (item >= 33 && item <= 37)
            refresh_intelligent_stream(item);
        break;
    }
}

// Puts the video and Sorenson handlers into the dispatch table, refresh first and change second in
// each pair. Until this has run, tabs 5 and 6 do not reach the routines here.
void win_set_tab_video_install()
{
    win_set_tab_handlers_replace(5, {win_set_video_refresh, win_set_video_changed});
    win_set_tab_handlers_replace(6, {win_set_sorenson_refresh, win_set_sorenson_changed});
}
