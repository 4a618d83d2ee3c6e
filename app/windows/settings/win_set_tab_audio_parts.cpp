/*
 * Works out what the Audio tab shows and stores, without touching any window. view_of_edited picks
 * the settings record that the tab edits and classes its output format, and the resulting view
 * feeds tests such as audio_processed. The rate functions come as a pair: general_rate_menu builds
 * the pop-up and settles the pending custom rate, and general_rate_at later turns a chosen entry
 * back into a rate, so both must see the same custom value. The win_set_audio_ functions turn
 * typed text, numbers or a raw settings block into stored values, and leave their outputs alone
 * when they return false.
 */
#include "app/windows/settings/win_set_tab_audio_parts.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_audio.h"
#include "base/format.h"
#include "base/text_res.h"
#include "engine/compress.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/source/audio_checks.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_fixup.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

// File-local, in a namespace of its own so that unity builds never meet another file's helpers.
namespace tab_audio_parts {

// Runs parallel to menu_texts, index by index. The 0 stands for the separator "-", so code that
// searches the rates has to skip it.
constexpr int32_t menu_rates[] = {4000, 6000, 8000, 0, 11025, 22050, 44100};
constexpr const char* menu_texts[] = {" 4.000", " 6.000", " 8.000", "-", "11.025", "22.050", "44.100"};

bool is_menu_rate(int32_t hz)
{
    for (int32_t r : menu_rates)
        if (r != 0 && r == hz)
            return true;
    return false;
}

// A plain decimal number, read the same in every locale: an optional sign, digits, an
// optional "." and digits, surrounding spaces allowed.
bool parse_plain(const char* text, double* out)
{
    if (!text)
        return false;
    // The text is narrowed to the part between the outer spaces first, so that the parser can
    // insist on consuming all of it.
    const char* begin = text;
    while (*begin == ' ')
        ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ')
        --end;
    // An empty or all-space text is refused here rather than read as zero.
    if (begin == end)
        return false;
    // std::from_chars does not accept a leading plus sign, so it is stepped over.
    if (*begin == '+')
        ++begin;
    // Texts written under a locale with a decimal comma carry one comma in place of the point.
    std::string plain(begin, end);
    // Only a single comma with no point is converted: "44,1" becomes 44.1. "1,234.5" and "1,234,5"
    // keep their commas and fail below, because parsing stops at the first one.
    if (plain.find('.') == std::string::npos && plain.find(',') == plain.rfind(',') && plain.find(',') != std::string::npos)
        plain[plain.find(',')] = '.';
    double v = 0;
    // The fixed format leaves an exponent unread, so "1e3" stops at the "e" and is refused by the
    // check for leftover text.
    const auto [stop, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v, std::chars_format::fixed);
    end = plain.data() + plain.size();
    // std::from_chars also recognises spellings of infinity and NaN; the isfinite test turns those
    // away.
    if (ec != std::errc() || stop != end || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

}  // namespace tab_audio_parts

namespace audio_tab {

// Any host target other than 2 counts as 0. The view holds a reference to the record, not a copy,
// so changes made through it reach the setting itself. Calling this is not a pure query: for a
// QuickTime setting with the "Mp3!" codec it also sets the record's export component and switches
// on the audio options in the shared g_qtx.
view view_of_edited()
{
    using namespace tab_audio_parts;
    const uint8_t target = win_set_panes_host().target == 2 ? 2 : 0;
    settings_record& s = settings_copy_by_selector(target == 2 ? settings_sel_item : settings_sel_current);
    view v{s, s.output_format, media_codec_format(s.output_format), target};
    // The MP3 compressor of a QuickTime setting is made by the MP3 exporter: the tab shows
    // what that exporter takes.
    if (s.output_format == format_quicktime && s.audio_encode_quicktime_codec == tb_fourcc("Mp3!")) {
        settings_set_export_component(s, tb_fourcc("Mp3 "), tb_fourcc("soun"));
        qtx_options& o = g_qtx.options;
        o.audio = o.sample_rate = o.channels = o.audio_data_rate = true;
        // Only the family changes. raw keeps the output format, so a caller can still tell that
        // the setting is a QuickTime one.
        v.family = format_qt_export;
    }
    return v;
}

bool bits_unit()
{
    using namespace tab_audio_parts;
    return g_prefs.u8(prefs_at_rate_units) == 2;
}

bool is_mpeg(uint8_t family)
{
    using namespace tab_audio_parts;
    return family == ::format_mpeg1 || family == ::format_mpeg2;
}

bool is_vcd(const settings_record& s)
{
    using namespace tab_audio_parts;
    return s.output_format == ::format_mpeg1 && s.option_is_on(1, 22);
}

// Processing needs the audio tracks action to be 2. For the two MPEG families, option (2, 3) must
// be on as well.
bool audio_processed(const view& v)
{
    using namespace tab_audio_parts;
    if (v.edited.tracks_audio_tracks_action != 2)
        return false;
    return !is_mpeg(v.family) || v.edited.option_is_on(2, 3);
}

bool compressor_has_dialog()
{
    using namespace tab_audio_parts;
    return false;
}

// The new settings are always made from g_settings_current, whichever record is passed in. The
// record owns the handle it keeps, so the old one is disposed of when it is replaced.
void keep_speech_settings(settings_record& edited)
{
    using namespace tab_audio_parts;
    tb_handle& kept = edited.handles[settings_h_sound_codec];
    tb_handle made = nullptr;
    // On failure the record keeps its previous handle, which is why disposal waits until a new one
    // exists.
    if (qt_purevoice_settings(g_settings_current, &made) != 0 || !made)
        return;
    if (kept)
        tb_dispose_handle(kept);
    kept = made;
}

// flags[3] outranks flags[2], and both outrank flags[0] and flags[1], which count only in the last
// branch. With just flags[0] and flags[4] set, the list starts as 8000, 11025, 22050, 44100, then
// loses 8000, and goes in without the typed field because flags[1] is 0.
rate_list avi_rate_list(const uint32_t flags[5])
{
    using namespace tab_audio_parts;
    rate_list list;
    if (flags[3]) {
        list.rates = {8000};
        list.without_field = true;
    } else if (flags[2]) {
        list.rates = {8000, 16000};
        list.without_field = true;
    } else {
        list.rates = {8000, 11025, 22050};
        if (flags[0])
            list.rates.push_back(44100);
        list.without_field = flags[1] == 0;
    }
    // Dropping 8000 must not empty the list: with flags[3] it is the sole rate and stays, while
    // with flags[2] only 16000 remains.
    if (flags[4] && !list.rates.empty() && list.rates.front() == 8000 && list.rates.size() > 1)
        list.rates.erase(list.rates.begin());
    return list;
}

// Entries are numbered from 1. A stored rate of 12345 becomes the custom rate, shown as "12.345"
// in entry 1 with a separator in entry 2. If the stored rate is then 22050 while 12345 is still
// pending, the selection is index 5 + 1 + 2 = 8.
rate_menu general_rate_menu(int32_t stored_rate, int32_t* custom)
{
    using namespace tab_audio_parts;
    rate_menu menu;
    if (stored_rate >= 1000 && !is_menu_rate(stored_rate))
        *custom = stored_rate;
    // Runs after a new custom rate has been taken over, so it also clears an unsuitable value left
    // by the caller. From here on, nonzero means that the two extra entries exist.
    if (*custom != 0 && (is_menu_rate(*custom) || *custom < 1000))
        *custom = 0;
    int32_t offset = 0;
    if (*custom != 0) {
        char text[33];
        std::snprintf(text, sizeof text, "%.3f", *custom * 0.001);
        menu.entries.emplace_back(text);
        menu.entries.emplace_back("-");
        offset = 2;
        if (stored_rate == *custom)
            menu.selected = 1;
    }
    for (size_t i = 0; i < std::size(menu_rates); ++i) {
        menu.entries.emplace_back(menu_texts[i]);
        if (menu_rates[i] != 0 && menu_rates[i] == stored_rate)
            menu.selected = int32_t(i) + 1 + offset;
    }
    return menu;
}

// Undoes the numbering of general_rate_menu. With 12345 pending, entry 8 becomes 6 and gives
// menu_rates[5], 22050; entry 2, the extra separator, becomes 0 and fails the range check.
int32_t general_rate_at(int32_t entry, int32_t custom)
{
    using namespace tab_audio_parts;
    if (custom != 0) {
        if (entry == 1)
            return custom;
        entry -= 2;
    }
    if (entry < 1 || entry > int32_t(std::size(menu_rates)))
        return 0;
    return menu_rates[entry - 1];
}

// Types count from 1 and the tables from 0, hence the "- 1" in each lookup. The range test before
// it keeps the index inside the table. Noise removal type 2, for instance, sets the threshold to
// 30.
void apply_presets(settings_record& s, int16_t item)
{
    using namespace tab_audio_parts;
    switch (item) {
    case 23:
        if (s.audio_process_noise_removal_type >= 1 && s.audio_process_noise_removal_type <= 3) {
            static constexpr uint8_t threshold[] = {5, 30, 60};
            s.audio_process_noise_removal_threshold = threshold[s.audio_process_noise_removal_type - 1];
        }
        break;
    case 24:
        if (s.audio_process_dynamic_range_type >= 1 && s.audio_process_dynamic_range_type <= 3) {
            static constexpr uint8_t range[][2] = {{0, 90}, {20, 100}, {20, 80}};
            s.audio_process_dynamic_range_min_amplitude = range[s.audio_process_dynamic_range_type - 1][0];
            s.audio_process_dynamic_range_max_amplitude = range[s.audio_process_dynamic_range_type - 1][1];
            // The lookahead is the same for all three types, so it is not part of the table.
            s.audio_process_dynamic_range_lookahead = 40;
        }
        break;
    case 25:
        if (s.audio_process_noise_gate_type >= 1 && s.audio_process_noise_gate_type <= 3) {
            static constexpr uint8_t threshold[] = {25, 50, 75};
            s.audio_process_noise_gate_threshold = threshold[s.audio_process_noise_gate_type - 1];
            s.audio_process_noise_gate_min_duration = 0.2f;
        }
        break;
    case 26:
        if (s.audio_process_notch_kind >= 1 && s.audio_process_notch_kind <= 4) {
            static constexpr int32_t notch[][3] = {{60, 10, 1}, {60, 15, 4}, {50, 10, 1}, {50, 15, 4}};
            const int32_t* n = notch[s.audio_process_notch_kind - 1];
            s.audio_process_notch_center = n[0];
            s.audio_process_notch_width = n[1];
            s.audio_process_notch_overtones = n[2];
        }
        break;
    case 27:
        if (s.audio_process_reverb_kind >= 1 && s.audio_process_reverb_kind <= 3) {
            static constexpr uint8_t reverb[][2] = {{70, 10}, {65, 20}, {60, 30}};
            s.audio_process_reverb_decay = reverb[s.audio_process_reverb_kind - 1][0];
            s.audio_process_reverb_mix = reverb[s.audio_process_reverb_kind - 1][1];
        }
        break;
    default: break;
    }
}

// The conversion truncates, so a small amount is added first. 0.7f is slightly below 0.7 and would
// give 6; with the addition it gives 7.
int32_t tenths(float seconds)
{
    using namespace tab_audio_parts;
    const double t = (double(seconds) + 0.001) * 10.0;
    // NaN and both infinities give 0, as do results that are not positive. Large finite values are
    // capped below so that the cast stays within int32_t.
    if (!std::isfinite(t) || t <= 0)
        return 0;
    return t >= 1e9 ? 1000000000 : int32_t(t);
}

std::string data_rate_line(const settings_record& s, uint8_t selector, int32_t video_bytes_per_second)
{
    using namespace tab_audio_parts;
    const uint8_t kind = bits_unit() ? 2 : 0;
    const int32_t audio = audio_calc_datarate_out(selector, s);
    char text[format_size_text_max];
    char note[256];
    format_size_units(float(audio), text, kind, 1, 1000);
    std::string line = std::string(text) + text_res_get_into(note, 23222, sizeof note);
    if (video_bytes_per_second > 0) {
        // The sum is formed in 64 bits, since two large 32-bit rates could overflow. The text and
        // note buffers can be reused because line already holds its own copy of the first part.
        format_size_units(float(int64_t(audio) + video_bytes_per_second), text, kind, 1, 1024);
        line += ", ";
        line += text;
        line += text_res_get_into(note, 23223, sizeof note);
    }
    return line;
}

}  // namespace audio_tab

// Turns typed kHz into whole Hz, dropping any fraction of a Hz: "44.1" gives 441000
// ten-thousandths and then 44100, and "11.0259" gives 11025.
bool win_set_audio_parse_khz(const char* text, int32_t* hz)
{
    using namespace tab_audio_parts;
    double khz = 0;
    if (!parse_plain(text, &khz))
        return false;
    // Ten-thousandths of a kHz, then tenths of those: the typed digits decide, not the float.
    const double tenk = std::trunc(khz * 10000.0 + (khz >= 0 ? 1e-6 : -1e-6));
    // Ten ten-thousandths of a kHz are 1 Hz, the smallest rate accepted. The test is written as a
    // negated range so that NaN would fail it too.
    if (!(tenk >= 10.0 && tenk <= double(std::numeric_limits<int32_t>::max())))
        return false;
    *hz = int32_t(int64_t(tenk) / 10);
    return *hz >= 1;
}

// With bytes set, 16 gives 16 * 8 * 1000 = 128000 bits per second; without it, 128 gives the same.
// Results below 1 or beyond int32_t are refused.
bool win_set_audio_kilo_to_bps(double kilo, bool bytes, int32_t* bps)
{
    using namespace tab_audio_parts;
    const double v = kilo * (bytes ? 8.0 : 1.0) * 1000.0;
    if (!std::isfinite(v) || v < 1.0 || v > double(std::numeric_limits<int32_t>::max()))
        return false;
    *bps = int32_t(v);
    return true;
}

// Truncation comes before the range check, so 100.9 at scale 1 passes an upper limit of 100 and
// stores 100. The caller's limits must themselves fit in int32_t, as nothing else guards the cast.
bool win_set_audio_scaled(double value, double scale, int64_t lo, int64_t hi, int32_t* out)
{
    using namespace tab_audio_parts;
    const double v = std::trunc(value * scale);
    if (!std::isfinite(v) || v < double(lo) || v > double(hi))
        return false;
    *out = int32_t(v);
    return true;
}

bool win_set_audio_read_speech_settings(const uint8_t* block, int64_t size, int16_t* mode, int16_t* stream_format)
{
    using namespace tab_audio_parts;
    // The last field read occupies bytes 28 to 31, so 32 bytes are the least that will do.
    if (!block || size < 32)
        return false;
    // Assembles the value byte by byte in big-endian order, so the host's byte order and the
    // block's alignment do not matter.
    const auto be32 = [](const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    // The type code at offset 24 decides the mode, and the word at offset 28 matters for "Hclp"
    // alone. An unrecognised type is not an error: it gives mode 2 with stream format 1.
    const uint32_t type = be32(block + 24);
    if (type == tb_fourcc("Hclp")) {
        *mode = 1;
        *stream_format = be32(block + 28) != 0 ? 1 : 0;
    } else if (type == tb_fourcc("Fclp")) {
        *mode = 2;
        *stream_format = 0;
    } else {
        *mode = 2;
        *stream_format = 1;
    }
    return true;
}

bool win_set_audio_parse_number(const char* text, double* out)
{
    using namespace tab_audio_parts;
    return parse_plain(text, out);
}
