/*
 * Loads the audio tab's groups from the edited setting. The entry point builds a fresh view of the
 * setting and passes it to the refresh of one group, which works out whether the group applies to
 * the output family, fills its controls and records which ones to show. Several refreshes also
 * correct the setting, when the chosen compressor or format cannot take a stored value, so a
 * refresh is not a pure read. The rate pop-up shares a remembered custom rate with the change
 * handler, and installing the tab sets that rate from the current setting.
 */
#include "app/windows/settings/win_set_tab_audio.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_audio_parts.h"
#include "base/format.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "engine/avi/avi_codecs.h"
#include "engine/compress.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/real/real_tables.h"
#include "engine/source/audio_checks.h"
#include "engine/wm/wm_tables.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_fixup.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_tabs.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// File-local, in a namespace of its own so that unity builds never meet another file's helpers.
namespace tab_audio_refresh {

// The last rate outside the standard list, in hertz, which the general rate menu is given besides
// the current one; 0 means there is none.
int32_t g_custom_rate = 0;

// Standard rates of the general rate pop-up, a 0 being its separator line.
constexpr int32_t standard_rates[] = {4000, 6000, 8000, 0, 11025, 22050, 44100};

// Connection rates of the SureStream streams, bits per second.
constexpr int32_t stream_bit_rates[8] = {28000, 56000, 60000, 120000, 150000, 150000, 150000, 200000};

// Gives 0 for a control that does not exist in the built tab; the helpers below then do nothing.
int32_t control(int16_t item, int16_t k)
{
    return win_set_find_control(item, k);
}

void set_value(int16_t item, int16_t k, int32_t value)
{
    if (const int32_t index = control(item, k))
        ditem_set_value(index, value);
}

void enable(int16_t item, int16_t k, bool on)
{
    if (const int32_t index = control(item, k))
        ditem_enable(index, on);
}

void set_text(int16_t item, int16_t k, const char* text)
{
    const int32_t index = control(item, k);
    const ditem_rec* r = ditem_get(index);
    if (!r)
        return;
    // An editable field and a plain text item take their text through different calls, so the
    // item's kind decides.
    if (r->kind == ditem_text_field)
        ditem_edit_set_text(index, text);
    else
        ditem_set_text(index, text);
}

void fill_popup(int16_t item, int16_t k, const std::vector<std::string>& entries, int32_t selected)
{
    const int32_t index = control(item, k);
    if (!index)
        return;
    // Slots are 33 bytes, so snprintf cuts an entry to 32 bytes and ends it with a zero.
    std::vector<std::array<char, 33>> slots(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        std::snprintf(slots[i].data(), 33, "%s", entries[i].c_str());
    ditem_set_menu_items(index, int32_t(slots.size()),
                         reinterpret_cast<const char (*)[33]>(slots.empty() ? nullptr : slots.data()));
    // A selection below 1 means no entry matched; no value is set then, and the control keeps what
    // the menu call left.
    if (selected >= 1)
        ditem_set_value(index, selected);
}

// What a refresh ends with: the group shown when its condition holds; its controls from..to
// wanted when it is on as well (the panes show them only while the group is on).
void show_group(int16_t item, bool condition)
{
    // The controls are reset here, so a refresh must call its show helpers after this one or their
    // wishes are lost.
    win_set_group_show(item, condition);
    win_set_group_controls_hide(item, false);
}

bool group_on(int16_t item)
{
    const win_set_group* g = win_set_group_at(item);
    // A group that was not built counts as off.
    return g && g->on;
}

void show(int16_t item, int16_t from, int16_t to)
{
    win_set_controls_show(item, from, to, true);
}

void hide(int16_t item, int16_t from, int16_t to)
{
    win_set_controls_show(item, from, to, false);
}

std::string unit_text()
{
    char text[256];
    return text_res_get_into(text, audio_tab::bits_unit() ? 1517 : 1518, sizeof text);
}

std::string khz_text(int32_t hz)
{
    char text[33];
    // Three decimals are always written, so 44100 becomes "44.100" and 8000 becomes "8.000".
    std::snprintf(text, sizeof text, "%.3f", hz * 0.001);
    return text;
}

// ---- groups 1 to 5: compressor, rate, size, data rate, channels ----

// The QuickTime compressors' names are kept in the classic single-byte character set ("µLaw"):
// the pop-ups take UTF-8.
std::vector<std::string> utf8_names(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& name : names) {
        std::string text;
        for (unsigned char c : name) {
            if (c < 0x80) {
                text.push_back(char(c));
            } else {
                // Bytes from 0x80 up are taken as the code points of the same number and become
                // two bytes: 0xB5 turns into 0xC2 0xB5.
                text.push_back(char(0xC0 | (c >> 6)));
                text.push_back(char(0x80 | (c & 0x3F)));
            }
        }
        // Conversion can lengthen a name; one that no longer fits the 32 usable bytes of a menu
        // slot is passed on as it was.
        out.push_back(text.size() > 32 ? name : text);
    }
    return out;
}

std::vector<std::string> avi_codec_names(uint8_t format, int32_t tag, int32_t* selected)
{
    std::vector<std::string> names;
    *selected = 0;
    for (int16_t position = 0;; ++position) {
        const int32_t at = avi_acodec_at_menu_index(position, format);
        if (at < 0)
            break;
        char name[256] = {};
        avi_acodec_name(at, name);
        names.emplace_back(name);
        // Menu positions count from 0 here and pop-up entries from 1. When the tag is not in the
        // list, selected stays 0 and the pop-up is given no value.
        if (at == tag)
            *selected = position + 1;
    }
    return names;
}

void refresh_codec(audio_tab::view& v)
{
    settings_record& s = v.edited;
    bool condition = false;
    // All controls are hidden first, so the format text in control 2 does not stay behind when the
    // compressor or the family changes.
    hide(1, 1, 20);
    if (v.family == format_quicktime || v.family == format_qt_export) {
        condition = v.raw == format_qt_export ? media_option_available(8, 1) : true;
        // The menu is built before its names are read from g_qt_acompress on the next line.
        qt_scodec_build_menu(int16_t(control(1, 1)), nullptr, nullptr);
        fill_popup(1, 1, utf8_names(g_qt_acompress.menu_names), qt_scodec_menu_index(s.audio_encode_quicktime_codec));
        if (qt_scodec_is_voxware(s.audio_encode_quicktime_codec)) {
            std::string format;
            qt_audio_format_text(&format);
            set_text(1, 2, format.c_str());
            show(1, 2, 2);
        }
    } else if (v.family == format_avi) {
        condition = true;
        int32_t selected = 0;
        const std::vector<std::string> names =
            avi_codec_names(g_settings_current.output_format, s.audio_encode_windows_media_codec, &selected);
        fill_popup(1, 1, names, selected);
    } else if (audio_tab::is_mpeg(v.family)) {
        condition = audio_tab::audio_processed(v) && !audio_tab::is_vcd(s);
        const int32_t layer = s.audio_encode_mpeg_layer;
        // The entries are not in layer order: layer 2 is the first, layer 3 the second and layer 1
        // the third. An unknown layer selects the second.
        fill_popup(1, 1, mpeg_fill_audio_format_menu().entries, layer == 2 ? 1 : layer == 3 ? 2 : layer == 1 ? 3 : 2);
    } else if (v.family == format_windows_media) {
        condition = true;
        wm_audio_popup_init(s, int16_t(control(1, 1)));
        set_value(1, 1, wm_audio_codec_index(s.audio_encode_windows_media_codec));
    }
    // A batch item's own setting cannot change its compressor.
    if (v.target == 2)
        condition = false;
    show_group(1, condition);
    if (condition) {
        show(1, 1, 1);
        // QuickTime and the other families keep their compressor in separate fields, so a Voxware
        // code left in the QuickTime field must not bring up its format text for another family.
        if (v.family != format_avi && !audio_tab::is_mpeg(v.family) && v.family != format_windows_media &&
            qt_scodec_is_voxware(s.audio_encode_quicktime_codec))
            show(1, 2, 2);
    }
}

// Each kind of output has its own way to pick a rate within the group: controls 1 and 2 are the
// typed rate with its menu, 4 is the MPEG choice, 5 the pop-up for Windows Media and some AVI
// compressors, and 6 the MP3 one. Control 3 accompanies each of them. The special cases return
// early, so the general part sees only what remains.
void refresh_rate(audio_tab::view& v)
{
    settings_record& s = v.edited;
    const bool on = group_on(2);
    if (v.family == format_windows_media) {
        show_group(2, true);
        wm_audio_rate_popup(int16_t(control(2, 5)), s);
        set_value(2, 5, wm_audio_rate_index(s.audio_encode_sample_rate_hz, s));
        if (on)
            win_set_controls_show(2, 3, 3, true), show(2, 5, 5);
        return;
    }
    if (v.family == format_qt_export && media_is_mp3_output(g_settings_current)) {
        show_group(2, true);
        // The clamp may change the stored rate and must come before the lookup below, so that the
        // selected entry matches what is stored.
        mp3_clamp_sample_rate(g_settings_current);
        std::vector<std::string> rates;
        for (int16_t i = 1; i <= 8; ++i)
            rates.push_back(khz_text(mp3_rate_at(i)));
        fill_popup(2, 6, rates, mp3_rate_index(g_settings_current.audio_encode_sample_rate_hz));
        if (on)
            show(2, 3, 3), show(2, 6, 6);
        return;
    }
    if (audio_tab::is_mpeg(v.family)) {
        const bool condition = audio_tab::audio_processed(v) && !audio_tab::is_vcd(s);
        show_group(2, condition);
        const int32_t rate = s.audio_encode_sample_rate_hz;
        // 32000 is entry 1 and 48000 entry 3; any other rate, 44100 among them, selects entry 2.
        set_value(2, 4, rate == 32000 ? 1 : rate == 48000 ? 3 : 2);
        if (on && condition)
            show(2, 3, 4);
        return;
    }
    bool condition = false;
    if (v.family == format_quicktime)
        condition = !qt_scodec_is_voxware(s.audio_encode_quicktime_codec);
    else if (v.family == format_avi)
        condition = true;
    else if (v.family == format_qt_export)
        condition = media_option_available(8, 2);
    show_group(2, condition);
    if (!on || !condition)
        return;
    set_text(2, 1, khz_text(s.audio_encode_sample_rate_hz).c_str());
    win_set_rate_menu();
    if (v.family != format_avi) {
        show(2, 1, 3);
        return;
    }
    // A compressor missing from the AVI table has no rate flags to judge by, so the rate controls
    // stay hidden.
    const int16_t entry = avi_acodec_find(s.audio_encode_windows_media_codec);
    if (entry < 0)
        return;
    const uint32_t* flags = g_avi_codecs.audio[entry].rate_flags;
    // The typed rate is offered only when flag 1 stands without flags 2 and 3; otherwise pop-up 5
    // replaces field and menu. win_set_rate_menu picks the pop-up it fills from the same flags, so
    // the two decisions have to stay in step.
    if (flags[1] && !flags[2] && !flags[3])
        show(2, 1, 3);
    else
        show(2, 3, 3), show(2, 5, 5);
}

void refresh_size(audio_tab::view& v)
{
    settings_record& s = v.edited;
    bool condition = false;
    if (v.family == format_quicktime)
        condition = !qt_scodec_is_voxware(s.audio_encode_quicktime_codec);
    else if (v.family == format_qt_export)
        condition = media_option_available(8, 3);
    else if (v.family == format_avi)
        condition = true;
    show_group(3, condition);
    if (!condition || !group_on(3))
        return;
    bool take8 = true, take16 = true;
    if (v.family == format_avi) {
        take8 = avi_acodec_supports_depth(s.audio_encode_windows_media_codec, 8) != 0;
        take16 = avi_acodec_supports_depth(s.audio_encode_windows_media_codec, 16) != 0;
    } else if (!(v.raw == format_qt_export && settings_export_subtype(g_settings_current) == tb_fourcc("WAVE"))) {
        // A WAVE export skips this test and keeps both sizes; other QuickTime outputs ask the
        // compressor.
        take8 = qt_scodec_supports_size(s.audio_encode_quicktime_codec, 8);
        take16 = qt_scodec_supports_size(s.audio_encode_quicktime_codec, 16);
    }
    // This is a reference, so the corrections below are stored in the setting. With a compressor
    // that takes only 16 bits, a stored 8 becomes 16. If neither size is supported, the second
    // test has the last word and the result is 8.
    int16_t& bits = s.audio_encode_sample_depth_bits;
    if (bits == 8 && !take8)
        bits = 16;
    if (bits == 16 && !take16)
        bits = 8;
    enable(3, 1, take8);
    enable(3, 2, take16);
    set_value(3, 1, bits == 8);
    set_value(3, 2, bits == 16);
    show(3, 1, 2);
}

std::vector<std::string> kilo_texts(const int32_t* bps, int32_t count)
{
    std::vector<std::string> out;
    const bool bits = audio_tab::bits_unit();
    for (int32_t i = 0; i < count; ++i) {
        char text[33];
        // 128000 bits per second gives "128" in kilobits or "16" in kilobytes, and 20000 gives
        // "2.5" in kilobytes, since %g writes no needless zeros.
        std::snprintf(text, sizeof text, "%g", bits ? bps[i] / 1000.0 : bps[i] / 8000.0);
        out.emplace_back(text);
    }
    return out;
}

void refresh_data_rate(audio_tab::view& v)
{
    settings_record& s = v.edited;
    const bool mp3 = v.family == format_qt_export && media_is_mp3_output(g_settings_current);
    hide(4, 1, 20);
    if (v.family == format_windows_media) {
        show_group(4, true);
        wm_audio_bitrate_popup(int16_t(control(4, 1)), s);
        set_value(4, 1, wm_audio_bitrate_index(s.audio_encode_data_rate_bits_per_second, s));
        set_text(4, 2, unit_text().c_str());
        show(4, 1, 2);
        return;
    }
    bool condition = false;
    if (v.family == format_avi) {
        condition = true;
        // Prepares the list for this compressor; the index lookup and the g_avi_codecs.rates used
        // below depend on it, so it comes first.
        avi_acodec_rate_list(s.audio_encode_windows_media_codec);
        const int16_t at = avi_acodec_rate_index(s.audio_encode_data_rate_bits_per_second);
        fill_popup(4, 1, kilo_texts(g_avi_codecs.rates, g_avi_codecs.rate_count), at + 1);
    } else if (mp3) {
        condition = media_option_available(8, 4);
        // The bit rate is fitted before the menu's index is asked for, since the fit can change
        // the stored rate.
        mp3_fit_bitrate(g_settings_current);
        char texts[17][16];
        mp3_bitrate_menu_texts(audio_tab::bits_unit(), texts);
        fill_popup(4, 1, std::vector<std::string>(texts, texts + 17), mp3_bitrate_index());
        set_value(4, 3, g_settings_current.audio_encode_mp3_vbr_mode != 0);
        set_value(4, 4, g_settings_current.audio_encode_mp3_vbr_mode);
    } else if (v.family == format_qt_export) {
        condition = media_option_available(8, 4);
    } else if (audio_tab::is_mpeg(v.family)) {
        // Layer 1 gets no data rate here; it is the one layer for which refresh_channels offers
        // mono and stereo.
        condition = audio_tab::audio_processed(v) && !audio_tab::is_vcd(s) && s.audio_encode_mpeg_layer != 1;
        const mpeg_popup popup = mpeg_fill_audio_bitrate_menu(audio_tab::bits_unit());
        fill_popup(4, 1, popup.entries, popup.selected);
    }
    show_group(4, condition);
    if (!condition)
        return;
    set_text(4, 2, unit_text().c_str());
    if (v.family == format_qt_export && !mp3) {
        // No list of this exporter's rates exists: the rate is typed.
        char text[33];
        std::snprintf(text, sizeof text, "%d",
                      s.audio_encode_data_rate_bits_per_second / (audio_tab::bits_unit() ? 1000 : 8000));
        set_text(4, 5, text);
        show(4, 2, 2), show(4, 5, 5);
        return;
    }
    // The usual case is a pop-up with its unit; MP3 adds the check box for variable bit rate.
    show(4, 1, 2);
    if (mp3)
        show(4, 3, 3);
}

void refresh_channels(audio_tab::view& v)
{
    settings_record& s = v.edited;
    bool condition = false;
    bool mono_ok = true, stereo_ok = true;
    // A reference into the setting: the corrections below are stored, even when the group ends up
    // hidden or off, because they run before the early return.
    uint8_t& stereo = s.audio_encode_stereo_on;
    if (v.family == format_quicktime) {
        condition = !qt_scodec_is_voxware(s.audio_encode_quicktime_codec);
        stereo_ok = qt_scodec_supports_stereo(s.audio_encode_quicktime_codec);
    } else if (v.family == format_avi) {
        condition = true;
        stereo_ok = avi_acodec_supports_stereo(s.audio_encode_windows_media_codec) != 0;
    } else if (v.family == format_qt_export) {
        condition = media_option_available(8, 5);
        if (media_is_mp3_output(g_settings_current)) {
            bool at_most_128 = false, at_least_20 = false;
            mp3_bitrate_range_flags(&at_most_128, &at_least_20);
            // For MP3 the bit rate limits the channels: mono needs the first flag and stereo the
            // second.
            mono_ok = at_most_128;
            stereo_ok = at_least_20;
        } else if (settings_export_subtype(g_settings_current) == tb_fourcc("AIFF")) {
            stereo_ok = qt_scodec_supports_stereo(s.audio_encode_quicktime_codec);
        }
        // Only exports move mono up to stereo. The general test further down runs later, so when
        // neither is possible the result is mono.
        if (!stereo && !mono_ok)
            stereo = 1;
    } else if (audio_tab::is_mpeg(v.family)) {
        condition = audio_tab::audio_processed(v) && s.audio_encode_mpeg_layer == 1;
    } else if (v.family == format_windows_media) {
        condition = audio_tab::audio_processed(v);
        // Mode 0 allows only mono and mode 1 only stereo; any other mode allows both.
        const int16_t mode = wm_audio_apply_format(s);
        mono_ok = mode != 1;
        stereo_ok = mode != 0;
    }
    if (stereo && !stereo_ok)
        stereo = 0;
    show_group(5, condition);
    if (!condition || !group_on(5))
        return;
    enable(5, 1, mono_ok);
    enable(5, 2, stereo_ok);
    set_value(5, 1, stereo == 0);
    set_value(5, 2, stereo == 1);
    set_value(5, 3, s.audio_encode_mp3_joint_stereo != 0);
    // Joint stereo has a meaning only with two channels, so its box is disabled for mono.
    enable(5, 3, stereo != 0);
    show(5, 1, 2);
}

// ---- groups 6 to 9, 18, 19: compressor options ----

bool is_qdesign(uint32_t codec)
{
    return codec == tb_fourcc("QDMC") || codec == tb_fourcc("QDM2");
}

bool qt_options_family(const audio_tab::view& v, uint32_t subtype_wanted)
{
    if (v.family == format_quicktime)
        return true;
    // QuickTime output always qualifies; an export does so only when its subtype is the wanted
    // one.
    return v.family == format_qt_export && settings_export_subtype(g_settings_current) == subtype_wanted;
}

void refresh_qdesign(audio_tab::view& v)
{
    settings_record& s = v.edited;
    const uint32_t codec = s.audio_encode_quicktime_codec;
    const bool condition = is_qdesign(codec) && qt_options_family(v, tb_fourcc("AIFF"));
    show_group(6, condition);
    if (!condition)
        return;
    // Done before the pop-up is filled, so the selected entry belongs to the rate that is stored
    // afterwards.
    qdesign_clamp_bitrate(g_settings_current);
    std::vector<std::string> rates;
    for (int16_t i = 0;; ++i) {
        const int32_t bps = qdesign_bitrate_at(g_settings_current, i);
        // The rates are read one by one until the first that is zero or negative, which ends the
        // list.
        if (bps <= 0)
            break;
        rates.push_back(std::to_string(audio_tab::bits_unit() ? bps / 1000 : bps / 8000));
    }
    fill_popup(6, 1, rates, qdesign_bitrate_index(g_settings_current, s.audio_encode_data_rate_bits_per_second) + 1);
    set_text(6, 2, unit_text().c_str());
    // The two compressors have separate controls, 3 to 10 for QDMC and 11 to 17 for QDM2, though
    // some of them load the same fields.
    if (codec == tb_fourcc("QDMC")) {
        set_value(6, 4, s.audio_encode_quicktime_qdesign_music_optimize);
        set_value(6, 6, s.audio_encode_quicktime_qdesign_music_attack_sensitivity);
        set_value(6, 8, s.audio_encode_quicktime_qdesign_music_spectral_emphasis);
        set_value(6, 10, s.audio_encode_quicktime_qdesign_music_spectral_spread);
    } else {
        set_value(6, 12, s.audio_encode_quicktime_qdesign_music_attack_sensitivity);
        set_value(6, 14, s.audio_encode_quicktime_qdesign_music_spectral_spread);
        const int16_t mode = s.audio_encode_quicktime_qdesign_music_optimize_mode;
        // Modes 83 and 67 select button 17 and any other mode button 16, so exactly one of the
        // pair is set.
        const bool speech = mode == 83 || mode == 67;
        set_value(6, 16, speech ? 0 : 1);
        set_value(6, 17, speech ? 1 : 0);
    }
    // Without the pro compressor only the data rate and its unit are offered; the values loaded
    // above stay out of sight.
    if (!qdesign_is_pro(g_settings_current)) {
        show(6, 1, 2);
        return;
    }
    if (codec == tb_fourcc("QDMC")) {
        show(6, 1, 4);
        // Controls 5 to 10 set the details by hand and appear only for choice 7 of the pop-up.
        if (s.audio_encode_quicktime_qdesign_music_optimize == 7)
            show(6, 5, 10);
    } else {
        show(6, 1, 2), show(6, 11, 17);
    }
}

void refresh_qdesign_note(audio_tab::view& v)
{
    const settings_record& s = v.edited;
    bool condition = is_qdesign(s.audio_encode_quicktime_codec);
    // An export shows the note only when the compressor is not the pro one, while QuickTime output
    // shows it for either QDesign compressor.
    if (v.family == format_qt_export)
        condition = condition && !qdesign_is_pro(g_settings_current);
    else
        condition = condition && v.family == format_quicktime;
    show_group(7, condition);
    if (condition)
        show(7, 1, 3);
}

void refresh_speech(audio_tab::view& v)
{
    settings_record& s = v.edited;
    const bool condition = s.audio_encode_quicktime_codec == tb_fourcc("Qclp") && qt_options_family(v, tb_fourcc("AIFF"));
    show_group(8, condition);
    if (!condition)
        return;
    g_qt_acompress.settings_codec = tb_fourcc("Qclp");
    audio_tab::keep_speech_settings(s);
    int16_t& mode = s.audio_encode_quicktime_purevoice_mode;
    // Modes outside 1 and 2 are replaced by 1 in the setting, so the control is given one of those
    // two.
    if (mode < 1 || mode > 2)
        mode = 1;
    set_value(8, 1, mode);
    set_value(8, 2, s.audio_encode_quicktime_purevoice_stream_format);
    show(8, 1, 2);
}

void refresh_speed(audio_tab::view& v)
{
    const bool condition = v.family == format_qt_export && media_option_available(8, 9);
    show_group(9, condition);
    if (!condition)
        return;
    const uint8_t mode = v.edited.audio_encode_speed_vs_quality_mode;
    if (media_is_mp3_output(g_settings_current)) {
        // The stored mode counts from 0 and the entries from 1: 0 gives 1, 2 gives 3, and
        // everything else gives 2.
        set_value(9, 4, mode == 0 ? 1 : mode == 2 ? 3 : 2);
        show(9, 4, 4);
    } else {
        set_value(9, 1, mode);
        show(9, 1, 3);
    }
}

void refresh_streams(audio_tab::view& v, int16_t item)
{
    // Groups 10 to 17 are streams 1 to 8. Group 12 gives stream 3, which uses option 25 of tab 5
    // and the third connection rate, 60000.
    const int16_t k = int16_t(item - 9);
    settings_record& s = v.edited;
    const bool condition = v.raw == format_real;
    show_group(item, condition);
    const bool on = group_on(item);
    // A sound stream goes with the video stream of the same number.
    settings_option_set(settings_sel_current, 5, uint8_t(22 + k), on ? 1 : 0);
    if (!condition || !on)
        return;
    const settings_real_stream& stream = s.audio_encode_real_surestream[k - 1];
    const std::vector<std::string> names =
        real_list_codecs(s.output_real_compatibility_version, stream_bit_rates[k - 1]);
    char stored[32] = {};
    real_lookup_audio_codec_name(stream.codec, stream.flavor, stored);
    int32_t selected = 0;
    // Stops at the first name equal to the stored one. If the list for this version and rate lacks
    // it, selected stays 0 and no entry is chosen.
    for (size_t i = 0; i < names.size() && !selected; ++i)
        if (names[i] == stored)
            selected = int32_t(i + 1);
    fill_popup(item, 1, names, selected);
    show(item, 1, 1);
}

void refresh_options_button(audio_tab::view& v)
{
    const bool considered = v.family == format_quicktime ||
                            (v.raw == format_qt_export && settings_export_subtype(g_settings_current) == tb_fourcc("AIFF"));
    if (!considered) {
        show_group(19, false);
        return;
    }
    // When the compressor cannot be opened, the group is left as it was, neither shown nor hidden.
    if (qt_acomp_open(v.edited.audio_encode_quicktime_codec) != 0)
        return;
    // No sound compressor here has a dialog of its own.
    const bool condition = audio_tab::compressor_has_dialog();
    show_group(19, condition);
    if (condition)
        show(19, 1, 1);
}

// ---- groups 20 to 28: processing and the resulting rate ----

bool processing_condition(const audio_tab::view& v, int16_t item)
{
    if (v.family == format_qt_export)
        return media_option_available(8, item);
    if (audio_tab::is_mpeg(v.family))
        return audio_tab::audio_processed(v);
    // For AVI the volume group also needs the audio tracks action to be 2; the other processing
    // groups have no such condition there.
    if (item == 20 && v.family == format_avi)
        return v.edited.tracks_audio_tracks_action == 2;
    return true;
}

void refresh_processing(audio_tab::view& v, int16_t item)
{
    settings_record& s = v.edited;
    const bool condition = processing_condition(v, item);
    show_group(item, condition);
    if (!condition || !group_on(item))
        return;
    // Runs before the controls are loaded, so any amounts a preset puts into the setting are the
    // ones displayed.
    audio_tab::apply_presets(s, item);
    char text[64];
    switch (item) {
    case 20:
        set_value(20, 1, s.audio_process_volume_type);
        set_value(20, 2, s.audio_process_volume_volume_percent);
        set_value(20, 3, s.audio_process_volume_normalize_percent);
        show(20, 1, 1);
        // Type 2 shows the normalize percentage in control 3 and type 1 the volume in control 2.
        // For other types the next test hides both again.
        show(20, s.audio_process_volume_type == 2 ? 3 : 2, s.audio_process_volume_type == 2 ? 3 : 2);
        if (s.audio_process_volume_type != 1 && s.audio_process_volume_type != 2)
            hide(20, 2, 3);
        break;
    case 21:
        // The low-pass limit is stored in hertz and shown in kilohertz, 8000 as "8", whereas the
        // high-pass limit below is shown as stored.
        std::snprintf(text, sizeof text, "%g", s.audio_process_low_pass_limit * 0.001);
        set_text(21, 2, text);
        show(21, 1, 3);
        break;
    case 22:
        std::snprintf(text, sizeof text, "%g", double(s.audio_process_high_pass_limit));
        set_text(22, 2, text);
        show(22, 1, 3);
        break;
    case 23:
        set_value(23, 1, s.audio_process_noise_removal_type);
        set_value(23, 2, s.audio_process_noise_removal_threshold);
        show(23, 1, 1);
        // Type 4 is the choice that opens the amounts for editing. The range, gate and reverb
        // groups use 4 in the same way; the notch group uses 5.
        if (s.audio_process_noise_removal_type == 4)
            show(23, 2, 3);
        break;
    case 24:
        set_value(24, 1, s.audio_process_dynamic_range_type);
        set_value(24, 2, s.audio_process_dynamic_range_min_amplitude);
        set_value(24, 4, s.audio_process_dynamic_range_max_amplitude);
        set_value(24, 6, s.audio_process_dynamic_range_lookahead);
        show(24, 1, 1);
        if (s.audio_process_dynamic_range_type == 4)
            show(24, 2, 7);
        break;
    case 25:
        set_value(25, 1, s.audio_process_noise_gate_type);
        set_value(25, 2, s.audio_process_noise_gate_threshold);
        set_value(25, 4, audio_tab::tenths(s.audio_process_noise_gate_min_duration));
        show(25, 1, 1);
        if (s.audio_process_noise_gate_type == 4)
            show(25, 2, 5);
        break;
    case 26:
        set_value(26, 1, s.audio_process_notch_kind);
        set_text(26, 3, std::to_string(s.audio_process_notch_center).c_str());
        set_text(26, 6, std::to_string(s.audio_process_notch_width).c_str());
        set_text(26, 9, std::to_string(s.audio_process_notch_overtones).c_str());
        show(26, 1, 1);
        if (s.audio_process_notch_kind == 5)
            show(26, 2, 9);
        break;
    case 27:
        set_value(27, 1, s.audio_process_reverb_kind);
        set_value(27, 2, s.audio_process_reverb_decay);
        set_value(27, 4, s.audio_process_reverb_mix);
        show(27, 1, 1);
        if (s.audio_process_reverb_kind == 4)
            show(27, 2, 5);
        break;
    default: break;
    }
}

void refresh_summary(audio_tab::view& v)
{
    bool condition = false;
    if (v.family == format_quicktime)
        condition = settings_option_is_on(v.target, 8, 3) && settings_option_is_on(v.target, 8, 5);
    else if (v.family == format_real)
        condition = true;
    else if (v.family == format_qt_export)
        condition = media_option_available(8, 28);
    show_group(28, condition);
    if (!condition)
        return;
    // The rate is worked out as for an output that carries sound; the engine's own flags are
    // left as they were, so other pages (the summary) do not change with a visit to this tab.
    const bool audio_on = g_media_out.audio_on, format_audio = g_media_out.format_audio;
    // Both flags are restored right after the line is made. Nothing between may return early, or
    // the engine would go on with audio forced on.
    g_media_out.audio_on = g_media_out.format_audio = true;
    const std::string line = audio_tab::data_rate_line(v.edited, v.target, settings_video_data_rate());
    g_media_out.audio_on = audio_on;
    g_media_out.format_audio = format_audio;
    set_text(28, 1, line.c_str());
    show(28, 1, 1);
}

}  // namespace tab_audio_refresh

void win_set_audio_refresh(int16_t item)
{
    using namespace tab_audio_refresh;
    if (item < 1 || item > 28 || !win_set_group_at(item))
        return;
    // The view is made anew at each call, so a correction stored by one group's refresh is seen by
    // the next.
    audio_tab::view v = audio_tab::view_of_edited();
    switch (item) {
    case 1: refresh_codec(v); break;
    case 2: refresh_rate(v); break;
    case 3: refresh_size(v); break;
    case 4: refresh_data_rate(v); break;
    case 5: refresh_channels(v); break;
    case 6: refresh_qdesign(v); break;
    case 7: refresh_qdesign_note(v); break;
    case 8: refresh_speech(v); break;
    case 9: refresh_speed(v); break;
    case 18: show_group(18, v.raw == format_qt_export && media_option_available(8, 18)); break;
    case 19: refresh_options_button(v); break;
    case 28: refresh_summary(v); break;
    default:
        // By now only 10 to 17, the streams, and 20 to 27, the processing groups, are left.
        if (item >= 10 && item <= 17)
            refresh_streams(v, item);
        else
            refresh_processing(v, item);
        break;
    }
}

void win_set_rate_menu()
{
    using namespace tab_audio_refresh;
    audio_tab::view v = audio_tab::view_of_edited();
    settings_record& s = v.edited;
    if (v.family == format_avi) {
        const int16_t entry = avi_acodec_find(s.audio_encode_windows_media_codec);
        if (entry < 0)
            return;
        // The settings are fixed before the list is searched, so the comparison below uses the
        // corrected rate.
        avi_audio_fix_settings(s);
        const audio_tab::rate_list list = audio_tab::avi_rate_list(g_avi_codecs.audio[entry].rate_flags);
        std::vector<std::string> texts;
        int32_t selected = 0;
        for (size_t i = 0; i < list.rates.size(); ++i) {
            texts.push_back(khz_text(list.rates[i]));
            if (list.rates[i] == s.audio_encode_sample_rate_hz)
                selected = int32_t(i + 1);
        }
        // The list ends with an empty entry, which no rate can select.
        texts.emplace_back("");
        // A compressor without a typed rate uses pop-up 5, the others the menu beside the field,
        // control 2.
        fill_popup(2, list.without_field ? 5 : 2, texts, selected);
        return;
    }
    // Receives the custom rate by address, so building the menu can update it as well as read it.
    const audio_tab::rate_menu menu = audio_tab::general_rate_menu(s.audio_encode_sample_rate_hz, &g_custom_rate);
    fill_popup(2, 2, menu.entries, menu.selected);
}

int32_t win_set_custom_rate()
{
    using namespace tab_audio_refresh;
    return g_custom_rate;
}

void win_set_set_custom_rate(int32_t hz)
{
    using namespace tab_audio_refresh;
    g_custom_rate = hz;
}

// Takes the custom rate from the current setting. 32000 is not in the standard list and is kept,
// 44100 is listed and gives 0, and 800 gives 0 because rates below 1000 are not kept.
void win_set_note_custom_rate()
{
    using namespace tab_audio_refresh;
    const int32_t rate = g_settings_current.audio_encode_sample_rate_hz;
    bool standard = rate == 0;
    for (int32_t r : standard_rates)
        standard = standard || r == rate;
    g_custom_rate = standard || rate < 1000 ? 0 : rate;
}

void win_set_tab_audio_install()
{
    using namespace tab_audio_refresh;
    // From here on the dispatcher sends this tab's refreshes and changes to the two handlers. The
    // custom rate is noted at the same time, so the first rate menu does not start from an old
    // value.
    win_set_tab_handlers_replace(win_set_audio_tab, {win_set_audio_refresh, win_set_audio_changed});
    win_set_note_custom_rate();
}
