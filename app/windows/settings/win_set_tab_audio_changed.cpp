// The Audio tab's change handler: a changed control is stored into the edited setting in the
// setting's units, and the groups that depend on it are refreshed and re-stacked. Typed
// numbers are read without the locale and refused (the field shows the stored value again)
// when their result does not fit the field they go into.
#include "app/windows/settings/win_set_tab_audio.h"

#include "app/services/app_web.h"
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_audio_parts.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "engine/avi/avi_codecs.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/real/real_tables.h"
#include "engine/wm/wm_tables.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_record.h"
#include "settings/settings_tabs.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

// File-local, in a namespace of its own so that unity builds never meet another file's helpers.
namespace tab_audio_change {

// Upper limit for typed values in store_typed; a larger result is refused instead of wrapping when
// stored in 32 bits.
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// QDesign presets: attack sensitivity, spectral emphasis, spectral spread, high-pass limit,
// low-pass limit (-1: none).
constexpr int32_t qdesign_presets[6][5] = {
    {0, 0, 50, 0, -1}, {50, 50, 35, 0, -1}, {75, 25, 35, 0, -1},
    {25, 0, 25, 0, -1}, {25, 75, 25, 150, 6000}, {25, 75, 25, 100, 11025},
};

// Refreshes go through the panes' per-tab table, as every other refresh of the tab does.
void refresh_one(int16_t item)
{
    win_set_group_refresh(item, win_set_audio_tab);
}

// Runs the groups in the order listed. A refresh can itself bring stored values into range, so the
// order decides which group sees values already settled.
void refresh(std::initializer_list<int16_t> items)
{
    for (int16_t item : items)
        refresh_one(item);
}

// Both ends are included: refresh_range(23, 28) refreshes six groups.
void refresh_range(int16_t from, int16_t to)
{
    for (int16_t item = from; item <= to; ++item)
        refresh_one(item);
}

// Two output families share the QuickTime compressor list, so compressor_changed must take the
// same path for both.
bool is_quicktime_family(uint8_t family)
{
    return family == format_quicktime || family == format_qt_export;
}

std::string field_text(int16_t item, int16_t k)
{
    char text[256] = {};
    ditem_edit_get_text(win_set_find_control(item, k), text);
    return text;
}

// A typed number, or false when the field holds none.
bool field_number(int16_t item, int16_t k, double* out)
{
    return win_set_audio_parse_number(field_text(item, k).c_str(), out);
}

// Frees the settings block kept for the previous compressor. `kept` is a reference to the record's
// slot, so clearing it there keeps a later release or options_button from using a disposed handle.
void release_kept_compressor_settings(settings_record& s)
{
    tb_handle& kept = s.handles[settings_h_sound_codec];
    if (kept)
        tb_dispose_handle(kept);
    kept = nullptr;
}

// The rates of the AVI codec's rate pop-up, or empty when the codec has no entry.
std::vector<int32_t> avi_rates(const settings_record& s)
{
    // A negative index means the codec has no entry and must not index the table. Callers check
    // their menu entry against the list size, so an empty list leaves the stored rate alone.
    const int16_t entry = avi_acodec_find(s.audio_encode_windows_media_codec);
    if (entry < 0)
        return {};
    return audio_tab::avi_rate_list(g_avi_codecs.audio[entry].rate_flags).rates;
}

// Each branch turns the menu entry into the codec value of its output family, stores it, then
// refreshes the groups whose choices depend on the codec. An entry that maps to no QuickTime or
// AVI codec returns before anything is stored.
void compressor_changed(audio_tab::view& v, int32_t entry)
{
    settings_record& s = v.edited;
    if (is_quicktime_family(v.family)) {
        // Read before the codec is overwritten; the comparison further down needs the old state to
        // tell whether group 1 must be re-stacked.
        const bool was_voxware = qt_scodec_is_voxware(s.audio_encode_quicktime_codec);
        const tb_ostype type = qt_scodec_at_menu_index(int16_t(entry));
        if (type == 0)
            return;
        s.audio_encode_quicktime_codec = type;
        const bool voxware = qt_scodec_is_voxware(type);
        // The defaults are written into the setting before the refreshes below, so the dependent
        // groups show them.
        if (voxware) {
            qt_voxware_defaults(type, s);
            refresh_one(1);
        }
        // The kept block belongs to the compressor just replaced, so it must not reach the new
        // one.
        release_kept_compressor_settings(s);
        refresh({2, 3, 4, 5, 6, 8, 9});
        refresh_range(19, 28);
        if (voxware != was_voxware)
            group_resize(1);
        group_resize(4);
    } else if (v.family == format_avi) {
        // The menu entry counts from 1 and the codec lookup from 0, so entry 1 asks for index 0. A
        // negative tag means no codec there.
        const int32_t tag = avi_acodec_at_menu_index(int16_t(entry - 1), g_settings_current.output_format);
        if (tag < 0)
            return;
        s.audio_encode_windows_media_codec = tag;
        refresh({3, 2, 5, 4});
        group_resize(4);
        avi_audio_fix_settings(s);
    } else if (audio_tab::is_mpeg(v.family)) {
        s.audio_encode_mpeg_layer = mpeg_menu_item_to_value3(int16_t(entry));
        // Value 1 leaves the channel choice as it was; the other values force stereo on before
        // group 5 is refreshed.
        if (s.audio_encode_mpeg_layer != 1)
            s.audio_encode_stereo_on = 1;
        // The host callback is optional, so it is tested before the call.
        if (win_set_panes_host().update_tabs)
            win_set_panes_host().update_tabs();
        refresh({5, 4});
        group_resize(4);
    } else if (v.family == format_windows_media) {
        s.audio_encode_windows_media_codec = wm_audio_codec_tag(int16_t(entry));
        // The rate is adjusted to the new codec before group 2 is refreshed, so the pop-up selects
        // a rate that is really stored.
        wm_audio_fix_rate(s);
        refresh({5, 2, 4});
    }
}

// `k` names the control that changed: 1 is the typed field, the others are pop-ups whose entries
// are looked up in different rate lists. Every path that stores a rate ends in the shared
// refreshes at the bottom, while a refused text leaves early.
void rate_changed(audio_tab::view& v, int16_t k, int32_t entry)
{
    settings_record& s = v.edited;
    int32_t& rate = s.audio_encode_sample_rate_hz;
    switch (k) {
    case 1: {
        int32_t hz = 0;
        if (!win_set_audio_parse_khz(field_text(2, 1).c_str(), &hz)) {
            refresh_one(2);  // shows the stored rate again
            return;
        }
        rate = hz;
        // The custom rate must be set before the menu is rebuilt, because the rebuild offers it as
        // the first entry.
        win_set_set_custom_rate(hz);
        // The rebuilt list selects the typed rate: first when it is not a standard rate.
        win_set_rate_menu();
        break;
    }
    case 2: {
        const int32_t custom = win_set_custom_rate();
        int32_t hz = 0;
        // A custom rate takes the first place and shifts the standard ones down, so the lookup
        // needs to know of it. Entry 1 keeps the custom rate; a later entry picks a standard rate
        // and drops the custom one.
        if (custom != 0) {
            hz = audio_tab::general_rate_at(entry, custom);
            if (entry > 1)
                win_set_set_custom_rate(0);
        } else if (v.family == format_avi) {
            const std::vector<int32_t> rates = avi_rates(s);
            hz = entry >= 1 && size_t(entry) <= rates.size() ? rates[size_t(entry - 1)] : 0;
        } else {
            hz = audio_tab::general_rate_at(entry, 0);
        }
        // Zero marks an entry without a rate, such as one past the end of the AVI list, and leaves
        // the stored rate untouched.
        if (hz != 0)
            rate = hz;
        refresh_one(2);
        break;
    }
    case 4: rate = mpeg_menu_item_to_samplerate(int16_t(entry)); break;
    case 5:
        if (v.family == format_avi) {
            win_set_set_custom_rate(0);
            const std::vector<int32_t> rates = avi_rates(s);
            // Entries count from 1, so entry 3 reads rates[2]; an entry outside the list changes
            // nothing.
            if (entry >= 1 && size_t(entry) <= rates.size())
                rate = rates[size_t(entry - 1)];
        } else if (v.family == format_windows_media) {
            rate = wm_audio_rate_at(int16_t(entry), s);
            // The data rate is fitted after the new sample rate is known, since the fit takes that
            // rate as its input.
            wm_audio_fit_bitrate(rate, s);
        }
        break;
    case 6: rate = mp3_rate_at(int16_t(entry)); break;
    default: return;
    }
    refresh({4, 28});
    // For AVI the data rate is corrected after the first refresh, so group 4 is refreshed once
    // more to show the corrected value.
    if (v.family == format_avi) {
        avi_audio_fix_datarate(s.audio_encode_windows_media_codec, &s.audio_encode_data_rate_bits_per_second);
        refresh_one(4);
    }
    if (media_is_mp3_output(g_settings_current))
        refresh_one(5);
}

// Control 1 selects 8 bits and any other control 16; the value passed with the change is not
// needed.
void size_changed(audio_tab::view& v, int16_t k)
{
    settings_record& s = v.edited;
    s.audio_encode_sample_depth_bits = k == 1 ? 8 : 16;
    refresh_one(3);
    if (v.raw == format_quicktime || v.raw == format_aiff) {
        // When the compressor cannot take the new size, group 1 is refreshed so that the
        // compressor choice is looked at again.
        if (!qt_scodec_supports_size(s.audio_encode_quicktime_codec, s.audio_encode_sample_depth_bits))
            refresh_one(1);
    } else if (v.family == format_avi) {
        avi_audio_fix_datarate(s.audio_encode_windows_media_codec, &s.audio_encode_data_rate_bits_per_second);
    }
    refresh({28, 4});
    group_resize(28);
}

// Control 1 is the rate pop-up, 3 and 4 set the MP3 variable-rate mode and 5 is the typed rate.
// The stored rate is in bits per second, whichever unit is shown.
void data_rate_changed(audio_tab::view& v, int16_t k, int32_t entry)
{
    settings_record& s = v.edited;
    int32_t& bps = s.audio_encode_data_rate_bits_per_second;
    const bool bytes = !audio_tab::bits_unit();
    switch (k) {
    case 1:
        if (v.raw == format_avi || v.raw == format_asf) {
            // The list holds the codec's rates in bits per second; the pop-up shows them in
            // the preferred unit.
            avi_acodec_rate_list(s.audio_encode_windows_media_codec);
            // The call above fills the shared rate list and its count, so it must come before this
            // check. Entries count from 1.
            if (entry >= 1 && entry <= g_avi_codecs.rate_count)
                bps = g_avi_codecs.rates[entry - 1];
        } else if (v.raw == format_windows_media) {
            // The bit rate is stored first because the format is then picked from it.
            bps = wm_audio_bitrate_at(int16_t(entry), s);
            wm_audio_pick_format(bps, s);
        } else {
            char text[128] = {};
            double kilo = 0;
            int32_t value = 0;
            // There is no rate table for these formats, so the number is read back from the
            // entry's own text. With bits shown, "128" gives 128000; with bytes shown, "16" gives
            // the same. The tiny factor nudges the value up, so that a product just under a whole
            // number does not lose a unit if it is cut off.
            ditem_popup_get_item_text(win_set_find_control(4, 1), entry, text);
            if (win_set_audio_parse_number(text, &kilo) &&
                win_set_audio_kilo_to_bps(kilo * 1.000000001, bytes, &value))
                bps = value;
        }
        refresh_one(5);
        // Sample rate and data rate depend on each other for MP3, so group 2 is refreshed too;
        // rate_changed refreshes group 4 in return.
        if (media_is_mp3_output(g_settings_current))
            refresh_one(2);
        break;
    case 3: {
        uint8_t& mode = g_settings_current.audio_encode_mp3_vbr_mode;
        // Entry 0 switches the mode off. Another entry only switches it on when it was off, so a
        // mode of 3 chosen with control 4 stays 3 and is not reset to 1.
        if (entry == 0)
            mode = 0;
        else if (mode == 0)
            mode = 1;
        refresh_one(4);
        break;
    }
    case 4:
        // Zero is left out because it means off, which is the job of control 3; 255 is the most
        // the byte can hold.
        if (entry >= 1 && entry <= 255)
            g_settings_current.audio_encode_mp3_vbr_mode = uint8_t(entry);
        break;
    case 5: {
        double kilo = 0;
        int32_t value = 0;
        // Only whole numbers are accepted: 128 passes, while 128.5 differs from its truncated
        // value and is refused, and the refresh puts the stored rate back in the field.
        if (field_number(4, 5, &kilo) && kilo == double(int64_t(kilo)) && win_set_audio_kilo_to_bps(kilo, bytes, &value))
            bps = value;
        else
            refresh_one(4);
        break;
    }
    default: break;
    }
}

void channels_changed(audio_tab::view& v, int16_t k, int32_t value)
{
    settings_record& s = v.edited;
    if (k == 1 || k == 2) {
        // Group 5 is not covered by changes_ratio, so the cached ratio is marked stale here, and
        // only for mono or stereo; joint stereo does not need it.
        qt_acomp_rate_changed();
        s.audio_encode_stereo_on = k == 2 ? 1 : 0;
        refresh({5, 28, 4});
        group_resize(28);
        if (v.family == format_avi) {
            // The channel count is stored before the data rate is corrected, and group 4 is
            // refreshed again to show the result.
            avi_audio_fix_datarate(s.audio_encode_windows_media_codec, &s.audio_encode_data_rate_bits_per_second);
            refresh_one(4);
        }
    } else if (k == 3) {
        s.audio_encode_mp3_joint_stereo = value != 0 ? 1 : 0;
        refresh_one(5);
    }
    if (media_is_mp3_output(g_settings_current))
        refresh({4, 5});
}

// Handles the music compressor's controls. Several pairs write the same field (6 and 12, 10 and
// 14), so a change in either of a pair replaces the other's value.
void qdesign_changed(audio_tab::view& v, int16_t k, int32_t value)
{
    settings_record& s = v.edited;
    switch (k) {
    case 1: {
        const win_set_pane_host& host = win_set_panes_host();
        if (host.invalidate)
            host.invalidate(host.pane);
        // The pop-up counts from 1 and the bit-rate list from 0. A result of zero or less means no
        // such rate and keeps the stored one.
        const int32_t bps = qdesign_bitrate_at(g_settings_current, int16_t(value - 1));
        if (bps > 0)
            s.audio_encode_data_rate_bits_per_second = bps;
        // Needed here because changes_ratio leaves out group 6; it must precede the refresh of
        // group 28, which shows the data rate.
        qt_acomp_rate_changed();
        refresh_one(28);
        break;
    }
    case 4:
        // Entries 1 to 6 load a preset; entry 5, for example, sets 25, 75, 25, a high-pass limit
        // of 150 and a low-pass limit of 6000. Any other entry only stores the choice and keeps
        // the five values.
        if (value >= 1 && value <= 6) {
            const int32_t* p = qdesign_presets[value - 1];
            s.audio_encode_quicktime_qdesign_music_attack_sensitivity = p[0];
            s.audio_encode_quicktime_qdesign_music_spectral_emphasis = int16_t(p[1]);
            s.audio_encode_quicktime_qdesign_music_spectral_spread = int16_t(p[2]);
            s.audio_process_high_pass_limit = p[3];
            s.audio_process_low_pass_limit = p[4];
        }
        if (value >= 0 && value <= 32767)
            s.audio_encode_quicktime_qdesign_music_optimize = int16_t(value);
        refresh_one(6);
        group_resize(6);
        break;
    case 6:
    case 12: s.audio_encode_quicktime_qdesign_music_attack_sensitivity = value; break;
    case 8:
        // The field has 16 bits, so a value outside its range is dropped instead of wrapping.
        if (value >= -32768 && value <= 32767)
            s.audio_encode_quicktime_qdesign_music_spectral_emphasis = int16_t(value);
        break;
    case 10:
    case 14:
        if (value >= -32768 && value <= 32767)
            s.audio_encode_quicktime_qdesign_music_spectral_spread = int16_t(value);
        break;
    case 16:
    case 17:
        // Control 16 stores 27 and control 17 stores 83; with the subtraction below they would
        // become 11 and 67.
        s.audio_encode_quicktime_qdesign_music_optimize_mode = k == 16 ? 27 : 83;
        // Kept as the compressor's own rule was written: a bits-per-second rate is never
        // below 24 with the rates the compressor offers.
        if (s.audio_encode_data_rate_bits_per_second < 24)
            s.audio_encode_quicktime_qdesign_music_optimize_mode -= 16;
        refresh_one(6);
        break;
    default: break;
    }
}

// Hands the stored values to the compressor and reads them back from the kept block after its
// dialog. If the compressor cannot be opened, nothing is changed.
void options_button(audio_tab::view& v)
{
    settings_record& s = v.edited;
    const tb_ostype type = s.audio_encode_quicktime_codec;
    if (qt_acomp_open(type) != 0)
        return;
    if (type == tb_fourcc("QDM2") || type == tb_fourcc("QDMC"))
        qdmc_set_param(v.target, g_settings_current, false);
    // The compressor's own dialog would run here and hand back its settings; no compressor
    // here has one, so the kept settings stay as they are.
    if (!audio_tab::compressor_has_dialog())
        return;
    tb_handle kept = s.handles[settings_h_sound_codec];
    if ((type == tb_fourcc("QDM2") || type == tb_fourcc("QDMC")) && kept) {
        qdmc_get_param(g_settings_current);
        refresh_one(6);
        group_resize(6);
    }
    // Both levels are tested because a handle points to a pointer, and that inner pointer can be
    // null while the handle is not.
    if (type == tb_fourcc("Qclp") && kept && *kept) {
        int16_t mode = s.audio_encode_quicktime_purevoice_mode;
        int16_t stream_format = s.audio_encode_quicktime_purevoice_stream_format;
        // The reader leaves its outputs alone when the block is too short, and mode and stream
        // format are stored together only on success.
        if (win_set_audio_read_speech_settings(reinterpret_cast<const uint8_t*>(*kept), tb_get_handle_size(kept), &mode,
                                               &stream_format)) {
            s.audio_encode_quicktime_purevoice_mode = mode;
            s.audio_encode_quicktime_purevoice_stream_format = stream_format;
        }
    }
    refresh({8, 28, 21, 22});
    group_resize(8);
}

// An 8-bit slider value, refused (the group shows the stored value again) outside 0 to 255.
bool store_u8(uint8_t* field, int32_t value, int16_t item)
{
    // The range test must come before the narrowing: 256 cast to a byte would become 0. The return
    // value tells callers whether to refresh the groups for a new type.
    if (value < 0 || value > 255) {
        refresh_one(item);
        return false;
    }
    *field = uint8_t(value);
    return true;
}

// A 32-bit value typed in a field of `item`, refused outside 0 to 2,147,483,647.
void store_typed(int32_t* field, int16_t item, int16_t k, double scale)
{
    double typed = 0;
    int32_t value = 0;
    // All three conditions must hold before the field is written. Text that is no number, a
    // negative number or an overflow keeps the old value, and the refresh shows it again.
    if (field_number(item, k, &typed) && win_set_audio_scaled(typed, scale, 0, int32_max, &value))
        *field = value;
    else
        refresh_one(item);
}

void store_typed_integer(int32_t* field, int16_t item, int16_t k)
{
    double typed = 0;
    // Checks for a whole number first, then store_typed reads the field again and applies the
    // range: 440 is stored, 440.5 is refused.
    if (field_number(item, k, &typed) && typed == double(int64_t(typed)))
        store_typed(field, item, k, 1.0);
    else
        refresh_one(item);
}

// Groups 20 to 27. In groups 23 to 27 the first control picks the type and may show or hide
// others, hence the resize, and the later groups down to the data rate are refreshed after any
// control of the group.
void processing_changed(settings_record& s, int16_t item, int16_t k, int32_t value)
{
    switch (item) {
    case 20:
        if (k == 1 && value >= 1 && value <= 2) {
            s.audio_process_volume_type = int16_t(value);
            refresh_one(20);
            group_resize(20);
        } else if (k == 2) {
            if (value >= 0 && value <= 32767)
                s.audio_process_volume_volume_percent = int16_t(value);
            else
                refresh_one(20);
        } else if (k == 3) {
            store_u8(&s.audio_process_volume_normalize_percent, value, 20);
        }
        return;
    case 21:
        if (k == 2)
            store_typed(&s.audio_process_low_pass_limit, 21, 2, 1000.0);
        return;
    case 22:
        // Stored in the unit typed, with the fraction cut off: 150.7 becomes 150.
        if (k == 2)
            store_typed(&s.audio_process_high_pass_limit, 22, 2, 1.0);
        return;
    case 23:
        if (k == 1 && store_u8(&s.audio_process_noise_removal_type, value, 23)) {
            refresh_one(23);
            group_resize(23);
        } else if (k == 2) {
            store_u8(&s.audio_process_noise_removal_threshold, value, 23);
        }
        refresh_range(23, 28);
        group_resize(23);
        return;
    case 24:
        if (k == 1 && store_u8(&s.audio_process_dynamic_range_type, value, 24)) {
            refresh_one(24);
            group_resize(24);
        } else if (k == 2) {
            store_u8(&s.audio_process_dynamic_range_min_amplitude, value, 24);
        } else if (k == 4) {
            store_u8(&s.audio_process_dynamic_range_max_amplitude, value, 24);
        } else if (k == 6) {
            store_u8(&s.audio_process_dynamic_range_lookahead, value, 24);
        }
        refresh_range(24, 28);
        group_resize(24);
        return;
    case 25:
        if (k == 1 && store_u8(&s.audio_process_noise_gate_type, value, 25)) {
            refresh_one(25);
            group_resize(25);
        } else if (k == 2) {
            store_u8(&s.audio_process_noise_gate_threshold, value, 25);
        } else if (k == 4) {
            // The control counts in tenths, so a value of 15 is stored as 1.5.
            s.audio_process_noise_gate_min_duration = float(value) * 0.1f;
        }
        refresh_range(25, 28);
        group_resize(25);
        return;
    case 26:
        if (k == 1 && store_u8(&s.audio_process_notch_kind, value, 26)) {
            refresh_one(26);
            group_resize(26);
        } else if (k == 3) {
            // Centre, width and overtones take whole numbers only; a refused text refreshes group
            // 26 by itself, so the list below can leave that group out.
            store_typed_integer(&s.audio_process_notch_center, 26, 3);
        } else if (k == 6) {
            store_typed_integer(&s.audio_process_notch_width, 26, 6);
        } else if (k == 9) {
            store_typed_integer(&s.audio_process_notch_overtones, 26, 9);
        }
        refresh({27, 28});
        group_resize(26);
        return;
    case 27:
        if (k == 1 && store_u8(&s.audio_process_reverb_kind, value, 27)) {
            refresh_one(27);
            group_resize(27);
        } else if (k == 2) {
            store_u8(&s.audio_process_reverb_decay, value, 27);
        } else if (k == 4) {
            store_u8(&s.audio_process_reverb_mix, value, 27);
        }
        refresh({27, 28});
        group_resize(27);
        return;
    default: return;
    }
}

// The codec is found by the entry's displayed text, not its position, so the order of the pop-up
// does not matter but its names must match the codec table. If either lookup fails, the stream
// keeps its codec.
void stream_changed(settings_record& s, int16_t item, int32_t entry)
{
    char name[128] = {};
    if (ditem_popup_get_item_text(win_set_find_control(item, 1), entry, name) != 0)
        return;
    real_codec_id id;
    if (real_codec_id_by_name(name, &id) != 0)
        return;
    // Groups 10 to 17 map to streams 0 to 7, so the caller must pass an item in that range.
    settings_real_stream& stream = s.audio_encode_real_surestream[item - 10];
    stream.codec = id.code;
    stream.flavor = id.flavor;
    refresh_one(28);
}

// Steps that change how the sound compresses mark the cached compression ratio stale first.
bool changes_ratio(int16_t item)
{
    // Groups 5 and 6 are absent because their handlers mark the ratio themselves, only for the
    // controls that affect it.
    return item == 1 || item == 2 || item == 3 || item == 8 || item == 18 || item == 19;
}

}  // namespace tab_audio_change

// Entry point for every control of the tab: splits the id into group and control, marks the ratio
// stale if needed, then passes the change to the group's handler, which writes through the view
// into the edited setting.
void win_set_audio_changed(w32_hwnd, int32_t id, int32_t value)
{
    using namespace tab_audio_change;
    int16_t tab = 0, item = 0, k = 0;
    win_set_split_item_id(id, &tab, &item, &k);
    // Group 28 only shows a result and has nothing to store, so it is turned away together with
    // ids outside the tab's groups.
    if (item < 1 || item >= 28)
        return;
    if (changes_ratio(item))
        qt_acomp_rate_changed();
    audio_tab::view v = audio_tab::view_of_edited();
    settings_record& s = v.edited;
    switch (item) {
    case 1: compressor_changed(v, value); return;
    case 2: rate_changed(v, k, value); return;
    case 3: size_changed(v, k); return;
    case 4: data_rate_changed(v, k, value); return;
    case 5: channels_changed(v, k, value); return;
    case 6: qdesign_changed(v, k, value); return;
    case 7: run_program(win_set_options_page_address().c_str()); return;
    case 8:
        if (k == 1 && value >= 1 && value <= 2)
            s.audio_encode_quicktime_purevoice_mode = int16_t(value);
        else if (k == 2)
            s.audio_encode_quicktime_purevoice_stream_format = value != 0 ? 1 : 0;
        // Mode and stream format are copied to the kept settings after the change, so that the
        // block agrees with the fields.
        audio_tab::keep_speech_settings(s);
        refresh_one(28);
        return;
    case 9:
        // The pop-up's entries map 1 to 0, 3 to 2 and everything else to 1, while control 1
        // delivers 0 to 2 directly.
        if (k == 4)
            s.audio_encode_speed_vs_quality_mode = value == 1 ? 0 : value == 3 ? 2 : 1;
        else if (k == 1 && value >= 0 && value <= 2)
            s.audio_encode_speed_vs_quality_mode = uint8_t(value);
        return;
    // Nothing is stored here; the change has already marked the compression ratio stale above.
    case 18: return;
    case 19: options_button(v); return;
    default:
        // Groups 10 to 17 are the streams; 20 to 27 are what remains for the processing handler,
        // since the other groups have their own cases.
        if (item >= 10 && item <= 17)
            stream_changed(s, item, value);
        else
            processing_changed(s, item, k, value);
        return;
    }
}

std::string win_set_options_page_address()
{
    char path[256];
    return "http://" + web_host() + text_res_get_into(path, 23224, sizeof path);
}
