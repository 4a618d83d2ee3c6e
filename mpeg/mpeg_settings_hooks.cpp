/*
 * Turns MPEG settings into popup items and back, and fills in the values an MPEG setting needs.
 * Items count from 1, and a table's order is the order of its menu, so both directions share one
 * table; a value or item outside it falls back to a fixed choice. The menus work on the current
 * settings, while the rules at the end write into the record they are given. The hardware question
 * is put in several places, but its answer is not used.
 */
#include "mpeg/mpeg_settings_hooks.h"

#include "base/text_res.h"
#include "mpeg/mpeg_dmp.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <iterator>

namespace {

// Ten-thousandths of a frame per second, in menu order. The fallback item numbers below are
// positions in these tables, so a reordered or extended table needs them checked.
constexpr int32_t rates7[] = {239760, 240000, 250000, 299700, 300000, 500000, 599400};
constexpr int32_t rates14[] = {10000,  50000,  75000,  100000, 120000, 125000, 150000,
                               239760, 240000, 250000, 299700, 300000, 500000, 599400};
constexpr int32_t sample_rates[] = {32000, 44100, 48000};
constexpr int32_t audio_formats[] = {2, 3, 1};  // popup items 1..3
constexpr int32_t layer1_kbits[] = {48, 56, 64, 80, 96, 112, 192, 288, 320, 384, 416};
constexpr int32_t other_kbits[] = {64, 80, 96, 192, 224, 256, 320, 384};
// Ten-thousandths again: 10950 is shown as 1.0950.
constexpr int32_t pel_aspects[] = {6735, 7031, 7615, 8055, 8437, 8935, 9157,
                                   9815, 10000, 10255, 10695, 10950, 11575, 12015};

// Returns the position plus one: 44100 is second in sample_rates and gives item 2. An unlisted
// value gives the caller's fallback.
template <size_t N>
int16_t item_of(const int32_t (&table)[N], int32_t value, int16_t fallback)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value)
            return int16_t(i + 1);
    return fallback;
}

template <size_t N>
int32_t value_of(const int32_t (&table)[N], int16_t item, int32_t fallback)
{
    // The lower bound is tested before the cast, so zero or a negative item gives the fallback and
    // does not index the table.
    return item >= 1 && size_t(item) <= N ? table[item - 1] : fallback;
}

settings_record& current()
{
    return g_settings_current;
}

void probe_hardware()
{
    mpeg_dmp_can_encode(0);
}

// The table holds thousands: 224000 matches 224, while 128000 matches nothing.
bool permitted_audio_rate(int32_t bps)
{
    for (int32_t k : other_kbits)
        if (k * 1000 == bps)
            return true;
    return false;
}

void frame_and_display(settings_record& r, int16_t width, int16_t height)
{
    r.video_encode_image_size_width = width;
    r.video_encode_image_size_height = height;
    r.video_encode_display_size_width = width;
    r.video_encode_display_size_height = height;
}

// The width alone decides whether the setting's size is kept: 640 passes, 600 is no multiple of 16
// and 768 is too wide.
bool pal_width_kept(const settings_record& r)
{
    const int16_t w = r.video_encode_image_size_width;
    return w % 16 == 0 && w <= 720;
}

}  // namespace

// An unlisted rate shows as item 4, which is 29.97, the same rate the opposite direction falls
// back to.
int16_t mpeg_framerate_to_menu_item7(int32_t rate) { return item_of(rates7, rate, 4); }
int32_t mpeg_menu_item_to_framerate7(int16_t item) { return value_of(rates7, item, 299700); }
int32_t mpeg_menu_item_to_value14(int16_t item) { return value_of(rates14, item, 299700); }
int16_t mpeg_samplerate_to_menu_item(int32_t rate) { return item_of(sample_rates, rate, 2); }
int32_t mpeg_menu_item_to_samplerate(int16_t item) { return value_of(sample_rates, item, 44100); }
int16_t mpeg_audio_format_to_menu_item(int32_t format) { return item_of(audio_formats, format, 2); }
int32_t mpeg_menu_item_to_value3(int16_t item) { return value_of(audio_formats, item, 3); }
int32_t mpeg1_aspect_from_menu_item(int16_t item) { return value_of(pel_aspects, item, 10950); }
int16_t mpeg_frame_mode_to_item(bool frame_mode) { return frame_mode ? 1 : 2; }
bool mpeg_item_to_frame_mode(int16_t item) { return item == 1; }
int16_t mpeg_chroma_to_item(int32_t chroma) { return chroma == 2 ? 2 : 1; }
int32_t mpeg_item_to_chroma(int16_t item) { return item == 2 ? 2 : 1; }
// Interval and item are the same number from 1 to 3; anything else becomes 3 both ways.
int16_t mpeg_keyframe_interval_to_item(int32_t interval) { return interval >= 1 && interval <= 3 ? int16_t(interval) : 3; }
int32_t mpeg_item_to_keyframe_interval(int16_t item) { return item >= 1 && item <= 3 ? item : 3; }
int16_t mpeg_speed_quality_to_item(int16_t mode) { return mode >= 1 && mode <= 3 ? mode : 2; }
int16_t mpeg_multiplexed_flag_to_item(bool flag) { return flag ? 1 : 2; }
bool mpeg_item_to_multiplexed_flag(int16_t item) { return item == 1; }
int16_t mpeg_hardware_flag_to_item(bool flag) { return flag ? 1 : 2; }

// More than a conversion: item 1 can also change the current settings, so call it for a real
// choice and not just to test an item.
bool mpeg_item_to_hardware_flag(int16_t item)
{
    if (item != 1)
        return false;
    // The hardware encoder has no two-pass mode.
    if (current().video_encode_mpeg_data_rate_mode == 3)
        current().video_encode_mpeg_data_rate_mode = 1;
    return true;
}

int16_t mpeg_data_rate_mode_item(int32_t mode)
{
    probe_hardware();
    return mode >= 1 && mode <= 3 ? int16_t(mode) : 1;
}

int32_t mpeg_valid_menu_item(int16_t item)
{
    probe_hardware();
    return item >= 1 && item <= 3 ? item : 1;
}

mpeg_popup mpeg_fill_aspect_menu()
{
    mpeg_popup popup;
    const settings_record& r = current();
    if (r.output_format == 51) {
        for (size_t i = 0; i < std::size(pel_aspects); ++i) {
            char entry[33];
            std::snprintf(entry, sizeof entry, "%.4f", pel_aspects[i] / 10000.0);
            popup.entries.emplace_back(entry);
            // The stored integers are compared, not the four-decimal text. A ratio that is not in
            // the list leaves the popup's initial selection.
            if (pel_aspects[i] == r.video_encode_mpeg_mpeg1_aspect_ratio)
                popup.selected = int16_t(i + 1);
        }
    } else if (r.output_format == 52) {
        for (int16_t id = 23256; id <= 23259; ++id) {
            char entry[33];
            popup.entries.emplace_back(text_res_get_into(entry, id, sizeof entry));
        }
        // The MPEG-2 aspect is stored as the item number itself, so no table is searched, and the
        // setter below stores the item as it comes.
        popup.selected = r.video_encode_mpeg_mpeg2_aspect_ratio;
    }
    return popup;
}

// Returns the ratio for MPEG-1 but the item for other formats; a format that is not MPEG stores
// nothing.
int32_t mpeg_set_aspect_from_menu(int16_t item)
{
    settings_record& r = current();
    if (r.output_format == 51) {
        r.video_encode_mpeg_mpeg1_aspect_ratio = mpeg1_aspect_from_menu_item(item);
        return r.video_encode_mpeg_mpeg1_aspect_ratio;
    }
    if (r.output_format == 52)
        r.video_encode_mpeg_mpeg2_aspect_ratio = item;
    return item;
}

mpeg_popup mpeg_fill_audio_bitrate_menu(bool kbits_unit)
{
    mpeg_popup popup;
    const bool layer1 = current().audio_encode_mpeg_layer == 2;
    const int32_t* list = layer1 ? layer1_kbits : other_kbits;
    const size_t count = layer1 ? std::size(layer1_kbits) : std::size(other_kbits);
    // The other unit is thousands of bytes: 224 is listed as 28.
    for (size_t i = 0; i < count; ++i)
        popup.entries.push_back(std::to_string(kbits_unit ? list[i] : list[i] / 8));
    popup.selected = mpeg_audio_bitrate_index();
    return popup;
}

int16_t mpeg_audio_bitrate_index()
{
    const settings_record& r = current();
    const bool layer1 = r.audio_encode_mpeg_layer == 2;
    const int32_t* list = layer1 ? layer1_kbits : other_kbits;
    const size_t count = layer1 ? std::size(layer1_kbits) : std::size(other_kbits);
    for (size_t i = 0; i < count; ++i)
        if (list[i] * 1000 == r.audio_encode_data_rate_bits_per_second)
            return int16_t(i + 1);
    return layer1 ? 9 : 7;
}

mpeg_popup mpeg_fill_audio_format_menu()
{
    mpeg_popup popup;
    for (int16_t id : {23260, 23261, 23262}) {
        char entry[33];
        popup.entries.emplace_back(text_res_get_into(entry, id, sizeof entry));
    }
    return popup;
}

int16_t mpeg_apply_frame_size(settings_record& record, uint8_t format)
{
    if (record.output_mpeg_use_mpeg_hardware_value)
        probe_hardware();
    // The software rule runs whatever the hardware question answered.
    return mpeg_ptools_frame_size_rule(record, format);
}

int16_t mpeg_apply_tv_standard(settings_record& record, uint8_t standard)
{
    if (record.output_mpeg_use_mpeg_hardware_value)
        probe_hardware();
    return mpeg_ptools_tv_standard_rule(record, standard);
}

// Brings a whole record to values the encoder takes. Sound rates that already fit are kept, the
// others become 44100 Hz and 224000 bits. The TV standard already in the record then decides size,
// frame rate and aspect.
int16_t mpeg_ptools_frame_size_rule(settings_record& r, uint8_t format)
{
    r.audio_encode_mpeg_layer = 3;
    const int32_t hz = r.audio_encode_sample_rate_hz;
    r.audio_encode_sample_rate_hz = hz == 32000 || hz == 44100 || hz == 48000 ? hz : 44100;
    r.audio_encode_stereo_on = 1;
    r.audio_encode_sample_depth_bits = 16;
    if (!permitted_audio_rate(r.audio_encode_data_rate_bits_per_second))
        r.audio_encode_data_rate_bits_per_second = 224000;
    r.video_encode_frame_mode_value = 0;
    r.video_encode_mpeg_chroma_format_value = 1;
    r.video_encode_keyframes_frequency = 15;
    const bool mpeg1 = format == 51;
    r.video_encode_mpeg_video_buffer_verifier_value = mpeg1 ? 20 : 112;
    if (r.video_encode_ntsc_or_pal_format == 2) {
        r.video_encode_frame_rate_value = 250000;
        // Only the PAL branch keeps a fitting size, such as 640 x 480; the NTSC branch below sets
        // its standard size each time.
        const bool keep = pal_width_kept(r);
        if (mpeg1) {
            if (!keep)
                frame_and_display(r, 352, 288);
            r.video_encode_mpeg_mpeg1_aspect_ratio = 9157;
            r.video_encode_data_rate_bytes_per_second = 232000;
        } else {
            if (!keep)
                frame_and_display(r, 720, 576);
            r.video_encode_mpeg_mpeg2_aspect_ratio = 2;
            // 750000 bytes a second is 6 Mbit/s, below the peak of 819200 bytes set next.
            r.video_encode_data_rate_bytes_per_second = 750000;
            r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 819200;
        }
    } else {
        // Any standard but 2 is written back as 1, so the field agrees with the NTSC values set
        // here.
        r.video_encode_ntsc_or_pal_format = 1;
        r.video_encode_frame_rate_value = 299700;
        if (mpeg1) {
            frame_and_display(r, 352, 240);
            r.video_encode_mpeg_mpeg1_aspect_ratio = 10950;
            r.video_encode_data_rate_bytes_per_second = 232000;
        } else {
            frame_and_display(r, 720, 480);
            r.video_encode_mpeg_mpeg2_aspect_ratio = 2;
            r.video_encode_data_rate_bytes_per_second = 750000;
            r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 819200;
        }
    }
    return 0;
}

// Changes only size, frame rate and aspect, by the format in the record. The standard itself is
// not stored here. A fitting width keeps the whole size under either standard: 640 x 480 stays
// while the rate goes from 299700 to 250000.
int16_t mpeg_ptools_tv_standard_rule(settings_record& r, uint8_t standard)
{
    const bool pal = standard == 2;
    const bool keep = pal_width_kept(r);
    if (r.output_format == 51) {
        if (!keep)
            frame_and_display(r, 352, pal ? 288 : 240);
        r.video_encode_frame_rate_value = pal ? 250000 : 299700;
        r.video_encode_mpeg_mpeg1_aspect_ratio = pal ? 9157 : 10950;
    } else if (r.output_format == 52) {
        if (!keep)
            frame_and_display(r, 720, pal ? 576 : 480);
        r.video_encode_frame_rate_value = pal ? 250000 : 299700;
        r.video_encode_mpeg_mpeg2_aspect_ratio = 2;
    }
    return 0;
}

// Overwrites sound, size and rates without looking at what was there. Only the TV standard is
// read, and a value other than 2 gives the NTSC figures without being rewritten.
void mpeg_ptools_vcd_defaults(settings_record& r)
{
    r.audio_encode_mpeg_layer = 3;
    r.audio_encode_data_rate_bits_per_second = 224000;
    r.audio_encode_sample_rate_hz = 44100;
    r.audio_encode_stereo_on = 1;
    r.audio_encode_sample_depth_bits = 16;
    r.video_encode_frame_mode_value = 0;
    r.video_encode_mpeg_chroma_format_value = 1;
    r.video_encode_keyframes_frequency = 15;
    // Mode 1 runs without statistics or plan files.
    r.video_encode_mpeg_data_rate_mode = 1;
    r.video_encode_mpeg_video_buffer_verifier_value = 20;
    r.video_encode_image_size_width = 352;
    r.video_encode_display_size_width = 352;
    const bool pal = r.video_encode_ntsc_or_pal_format == 2;
    r.video_encode_frame_rate_value = pal ? 250000 : 299700;
    r.video_encode_image_size_height = pal ? 288 : 240;
    r.video_encode_display_size_height = pal ? 288 : 240;
    r.video_encode_mpeg_mpeg1_aspect_ratio = pal ? 9157 : 10950;
    // 143850 bytes are 1150800 bits a second, the Video CD's 1,150 kbit/s.
    r.video_encode_data_rate_bytes_per_second = 143850;
    // A Video CD carries picture and sound in one multiplexed stream.
    r.output_mpeg_multiplexed_value = 1;
}
