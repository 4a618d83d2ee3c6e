/*
 * Keeps the sound part of a Windows Media setting on combinations its tables hold, and supplies
 * the codec and rate menus of the settings pane. A new sample rate goes through
 * wm_audio_apply_rate, which adapts the bit rate; a new bit rate goes through
 * wm_audio_pick_format, which adapts the sample rate. Both then settle the channels and redraw the
 * changed items through the installed pane services. wm_codec_table_init has to run before the
 * video codec menu or wm_codec_refusal is used, since both read g_wm_codecs.
 */
#include "engine/wm/wm_tables.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "output/asf_real/winmedia.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

wm_codec_table g_wm_codecs;

namespace {

struct wm_format {
    int32_t bit_rate;
    int16_t mode;  // 0 mono only, 1 stereo only, 2 either
};

// The first format is the fallback that wm_audio_apply_rate takes when the current bit rate is not
// offered at this sample rate, so the order within a row matters.
struct wm_rate {
    int32_t rate;
    std::vector<wm_format> formats;
};

// Row order gives the menu positions, and wm_audio_pick_format takes the first row that has a bit
// rate. Moving or inserting a row changes both, as well as the default position 3 in
// wm_audio_rate_index.
const std::vector<wm_rate> wma_table = {
    {8000, {{5000, 0}, {6000, 0}, {8000, 0}, {12000, 1}}},
    {11025, {{8000, 0}, {10000, 0}}},
    {16000, {{10000, 0}, {12000, 0}, {16000, 2}, {20000, 1}}},
    {22050, {{16000, 0}, {20000, 2}, {22000, 1}, {32000, 1}}},
    {32000, {{20000, 0}, {32000, 1}, {40000, 1}, {48000, 1}}},
    {44100, {{32000, 0}, {64000, 1}, {80000, 1}, {96000, 1}, {128000, 1}, {160000, 1}}},
    {48000, {{128000, 1}}},
};
const std::vector<wm_rate> acelp_table = {
    {8000, {{5000, 0}, {6500, 0}, {8500, 0}}},
    {16000, {{16000, 0}}},
};
// Holds each bit rate of wma_table once, in rising order. A rate added there must be added here
// too, or the menu cannot offer it; 16000 has to stay sixth for the default in
// wm_audio_bitrate_index.
const std::vector<int32_t> wma_bit_rates = {5000,  6000,  8000,  10000, 12000, 16000,  20000,  22000,
                                            32000, 40000, 48000, 64000, 80000, 96000, 128000, 160000};
const std::vector<int32_t> acelp_bit_rates = {5000, 6500, 8500, 16000};

// Pane item numbers handed to redraw.
enum : int16_t { item_rate = 2, item_bit_rate = 4, item_channels = 5 };

// Borrowed, not owned: the installed services must outlive their use. Null means no pane, and the
// setting is then changed without any drawing.
const wm_pane_services* g_pane = nullptr;

bool acelp(const settings_record& s) { return s.audio_encode_windows_media_codec == wm_tag_acelp; }
const std::vector<wm_rate>& rates_of(const settings_record& s) { return acelp(s) ? acelp_table : wma_table; }
const std::vector<int32_t>& bit_rates_of(const settings_record& s) { return acelp(s) ? acelp_bit_rates : wma_bit_rates; }

// Searches only the table of the setting's current codec, so 44100 is found for Windows Media
// Audio but not for ACELP. The result points into a constant table and stays valid.
const wm_rate* find_rate(const settings_record& s, int32_t rate)
{
    for (const wm_rate& r : rates_of(s))
        if (r.rate == rate)
            return &r;
    return nullptr;
}

const wm_format* find_format(const wm_rate& r, int32_t bit_rate)
{
    for (const wm_format& f : r.formats)
        if (f.bit_rate == bit_rate)
            return &f;
    return nullptr;
}

// Mode 2 allows both channel counts, so the present choice is kept.
void apply_mode(settings_record& s, int16_t mode)
{
    if (mode == 0)
        s.audio_encode_stereo_on = 0;
    else if (mode == 1)
        s.audio_encode_stereo_on = 1;
}

void redraw(int16_t item)
{
    if (g_pane && g_pane->redraw)
        g_pane->redraw(item);
}

void fill_popup(int16_t item, const std::vector<std::array<char, 33>>& entries)
{
    if (!g_pane || !g_pane->set_menu_items)
        return;
    // The service takes one block of 33-byte entries, entry 1 starting at byte 33. The block is
    // freed when this function returns.
    std::vector<char> flat(entries.size() * 33);
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(&flat[i * 33], entries[i].data(), 33);
    g_pane->set_menu_items(item, reinterpret_cast<const char(*)[33]>(flat.data()), int16_t(entries.size()));
}

std::array<char, 33> entry_of(const char* text)
{
    std::array<char, 33> e{};
    // Longer texts are cut to 32 characters and a NUL.
    std::snprintf(e.data(), e.size(), "%s", text);
    return e;
}

// Positions count from 1, as the menus do; `absent` is returned for a value that is not in the
// list.
int16_t index_in(const std::vector<int32_t>& list, int32_t value, int16_t absent)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value)
            return int16_t(i + 1);
    return absent;
}

// The first character lands in the lowest byte: "WMV1" becomes 0x31564D57. The array size admits
// only literals of four characters.
constexpr uint32_t fcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

void add_codec(uint32_t fourcc, const char* name)
{
    // A full table drops further codecs silently.
    if (g_wm_codecs.count >= wm_codec_capacity)
        return;
    wm_codec_entry& e = g_wm_codecs.entries[g_wm_codecs.count++];
    e.fourcc = fourcc;
    std::snprintf(e.name, sizeof e.name, "%s", name);
}

bool in_codec_table(uint32_t fourcc)
{
    for (int16_t i = 0; i < g_wm_codecs.count; ++i)
        if (g_wm_codecs.entries[i].fourcc == fourcc)
            return true;
    return false;
}

}  // namespace

void wm_codec_table_init()
{
    // Emptied first, so a second call does not add the codecs twice.
    g_wm_codecs = {};
    add_codec(fcc("WMV1"), "Windows Media Video V7");
    add_codec(fcc("MP43"), "Windows Media MPEG-4 Video V3");
    add_codec(fcc("MP4S"), "ISO MPEG-4 Video V1");
    add_codec(fcc("MSS1"), "Windows Media Screen V7");
    // The settings choose their sound among the Windows Media Audio formats: every pair
    // with each channel count its mode allows.
    static std::vector<settings_wma_format> formats;
    // The vector is static because its address is handed out below and must stay valid after the
    // return; refilling may move the data, so it is installed again each time.
    formats.clear();
    for (const wm_rate& r : wma_table)
        for (const wm_format& f : r.formats) {
            // Mode 2, as for 16000 bit/s at 16000 Hz, passes both tests and yields a mono and a
            // stereo entry.
            if (f.mode != 1)
                formats.push_back({f.bit_rate, r.rate, 1});
            if (f.mode != 0)
                formats.push_back({f.bit_rate, r.rate, 2});
        }
    settings_wma_formats_install(formats.data(), int32_t(formats.size()));
}

void wm_pane_services_install(const wm_pane_services* services) { g_pane = services; }
const wm_pane_services* wm_pane_services_installed() { return g_pane; }

void wm_audio_popup_init(settings_record& s, int16_t item)
{
    // An unknown codec tag becomes Windows Media Audio before the menu is built.
    if (s.audio_encode_windows_media_codec != wm_tag_wma && s.audio_encode_windows_media_codec != wm_tag_acelp)
        s.audio_encode_windows_media_codec = wm_tag_wma;
    // Two buffers, so that the second text does not overwrite the first. The order of the entries
    // must match wm_audio_codec_index, where 1 is Windows Media Audio.
    char first[256], second[256];
    fill_popup(item, {entry_of(text_res_get_into(first, 23271, sizeof first)),
                      entry_of(text_res_get_into(second, 23272, sizeof second))});
}

int16_t wm_audio_codec_index(int32_t tag) { return tag == wm_tag_acelp ? 2 : 1; }
int32_t wm_audio_codec_tag(int16_t index) { return index == 1 ? wm_tag_wma : wm_tag_acelp; }

void wm_audio_fix_rate(settings_record& s)
{
    int32_t& bit_rate = s.audio_encode_data_rate_bits_per_second;
    if (acelp(s)) {
        if (bit_rate != 5000 && bit_rate != 6500 && bit_rate != 8500 && bit_rate != 16000)
            bit_rate = 16000;
    } else if (bit_rate == 6500 || bit_rate == 8500) {
        // 6500 and 8500 occur only in the ACELP table, so they cannot stay once the codec is
        // Windows Media Audio.
        bit_rate = 16000;
    }
    wm_audio_pick_format(bit_rate, s);
}

void wm_audio_rate_popup(int16_t item, const settings_record& s)
{
    std::vector<std::array<char, 33>> entries;
    char text[33];
    for (const wm_rate& r : rates_of(s)) {
        // Shown in kHz: 22050 becomes "22.050".
        std::snprintf(text, sizeof text, "%.3f", r.rate * 0.001);
        entries.push_back(entry_of(text));
    }
    fill_popup(item, entries);
}

int16_t wm_audio_rate_index(int32_t rate, const settings_record& s)
{
    std::vector<int32_t> list;
    for (const wm_rate& r : rates_of(s))
        list.push_back(r.rate);
    // The default positions, 2 for ACELP and 3 otherwise, both stand for 16000 Hz.
    return index_in(list, rate, acelp(s) ? 2 : 3);
}

int32_t wm_audio_rate_at(int16_t index, const settings_record& s)
{
    const std::vector<wm_rate>& t = rates_of(s);
    // A position outside the table falls back to 16000 Hz, which both tables contain.
    return index >= 1 && size_t(index) <= t.size() ? t[size_t(index - 1)].rate : 16000;
}

// The caller must already have stored `rate` in the setting: it is not stored here, and
// wm_audio_apply_format reads the sample rate from there.
void wm_audio_apply_rate(int32_t rate, settings_record& s)
{
    const wm_rate* r = find_rate(s, rate);
    if (!r || r->formats.empty())
        return;
    // Going to 44100 Hz with 20000 bit/s, for example, changes the bit rate to 32000, the first of
    // that row.
    if (!find_format(*r, s.audio_encode_data_rate_bits_per_second)) {
        s.audio_encode_data_rate_bits_per_second = r->formats.front().bit_rate;
        redraw(item_bit_rate);
    }
    // Settles the channels for ACELP, where wm_audio_apply_format returns at once. For Windows
    // Media Audio that call then corrects them: 12000 bit/s at 8000 Hz is set to mono here and to
    // stereo there.
    apply_mode(s, r->formats.front().mode);
    redraw(item_channels);
    wm_audio_apply_format(s);
}

void wm_audio_fit_bitrate(int32_t rate, settings_record& s)
{
    wm_audio_apply_rate(rate, s);
}

void wm_audio_bitrate_popup(int16_t item, const settings_record& s)
{
    std::vector<std::array<char, 33>> entries;
    char text[33];
    for (int32_t b : bit_rates_of(s)) {
        std::snprintf(text, sizeof text, "%.1f", b * 0.001);
        entries.push_back(entry_of(text));
    }
    fill_popup(item, entries);
}

int16_t wm_audio_bitrate_index(int32_t bit_rate, const settings_record& s)
{
    // Position 4 for ACELP and 6 otherwise are both 16000 bit/s.
    return index_in(bit_rates_of(s), bit_rate, acelp(s) ? 4 : 6);
}

int32_t wm_audio_bitrate_at(int16_t index, const settings_record& s)
{
    const std::vector<int32_t>& list = bit_rates_of(s);
    return index >= 1 && size_t(index) <= list.size() ? list[size_t(index - 1)] : 16000;
}

void wm_audio_pick_format(int32_t bit_rate, settings_record& s)
{
    const wm_rate* r = find_rate(s, s.audio_encode_sample_rate_hz);
    if (!r)
        return;
    // The current sample rate is kept if it offers the bit rate; otherwise the first row that does
    // wins. At 44100 Hz, 5000 bit/s moves the setting to 8000 Hz, mono.
    if (!find_format(*r, bit_rate))
        for (const wm_rate& other : rates_of(s))
            if (find_format(other, bit_rate)) {
                r = &other;
                s.audio_encode_sample_rate_hz = other.rate;
                redraw(item_rate);
                break;
            }
    if (const wm_format* f = find_format(*r, bit_rate)) {
        apply_mode(s, f->mode);
        redraw(item_channels);
    }
}

int16_t wm_audio_apply_format(settings_record& s)
{
    // The ACELP formats are all mono, so mode 0 is returned without a search.
    if (acelp(s))
        return 0;
    if (const wm_rate* r = find_rate(s, s.audio_encode_sample_rate_hz))
        if (const wm_format* f = find_format(*r, s.audio_encode_data_rate_bits_per_second)) {
            apply_mode(s, f->mode);
            return f->mode;
        }
    // A pair missing from the table, such as 64000 bit/s at 48000 Hz, is replaced by 16000 bit/s
    // at 16000 Hz. That format has mode 2, which makes stereo valid and is the value returned.
    s.audio_encode_sample_rate_hz = 16000;
    s.audio_encode_data_rate_bits_per_second = 16000;
    s.audio_encode_stereo_on = 1;
    redraw(item_rate);
    redraw(item_bit_rate);
    return 2;
}

void wm_video_codec_names(int16_t item, const settings_record& s)
{
    std::vector<std::array<char, 33>> entries;
    // The first entry is shown when the setting's codec is not in the table; the setting itself is
    // not changed.
    int16_t selected = 1;
    for (int16_t i = 0; i < g_wm_codecs.count; ++i) {
        entries.push_back(entry_of(g_wm_codecs.entries[i].name));
        if (g_wm_codecs.entries[i].fourcc == s.video_encode_avi_codec)
            selected = int16_t(i + 1);
    }
    if (!g_pane || !g_pane->set_menu_items)
        return;
    fill_popup(item, entries);
    if (g_pane->set_value)
        g_pane->set_value(item, selected);
}

void wm_video_codec_set(int16_t index, settings_record& s)
{
    // A position outside the table leaves the codec as it was.
    if (index >= 1 && index <= g_wm_codecs.count)
        s.video_encode_avi_codec = g_wm_codecs.entries[index - 1].fourcc;
}

int16_t wm_codec_refusal(const settings_record& s)
{
    // ACELP.net and Windows Media Audio below 24,000 bit/s have no encoder here. A setting
    // without sound (a silent source's) is not refused for a sound format it never encodes: the
    // writer's own check then says the source needs sound.
    const int32_t tag = s.audio_encode_windows_media_codec;
    const bool sound_made = tag == wm_tag_wma &&
                            winmedia_wma_encodable(s.audio_encode_sample_rate_hz,
                                                   s.audio_encode_data_rate_bits_per_second,
                                                   s.audio_encode_stereo_on ? 2 : 1);
    // Sound is tested first, so a setting that fails on both counts reports 1916.
    if (s.option_is_on(2, 3) && !sound_made)
        return 1916;
    // The codec must be in the table and also be accepted by the writer's encoder check.
    if (!in_codec_table(s.video_encode_avi_codec) || !winmedia_video_encodable(int32_t(s.video_encode_avi_codec)))
        return 1917;
    return 0;
}

std::string wm_audio_refusal_detail(const settings_record& s)
{
    const int32_t tag = s.audio_encode_windows_media_codec;
    if (tag == wm_tag_acelp)
        return "ACELP.net has no encoder here; choose Windows Media Audio.";
    // The format check below applies only to Windows Media Audio, so other tags are answered here.
    if (tag != wm_tag_wma)
        return "The setting's sound codec (" + std::to_string(tag) + ") is not Windows Media Audio.";
    return winmedia_wma_refusal_text(s.audio_encode_sample_rate_hz, s.audio_encode_data_rate_bits_per_second,
                                     s.audio_encode_stereo_on ? 2 : 1);
}

int16_t wm_check_codec()
{
    // Tests the current setting, not the copy a running job uses.
    if (const int16_t message = wm_codec_refusal(g_settings_current)) {
        error_report(-1, message);
        // The message names three things; say which one has no encoder.
        if (message == 1916)
            error_report_text(-1, wm_audio_refusal_detail(g_settings_current).c_str());
        return -999;
    }
    return 0;
}

void wm_suffix_for(bool video, char* buffer)
{
    // Five bytes include the NUL, so `buffer` needs room for at least five.
    std::memcpy(buffer, video ? ".wmv" : ".wma", 5);
}

void wm_output_suffix(const settings_record& s, char* buffer)
{
    wm_suffix_for(s.option_is_on(2, 2), buffer);
}
