// The MP3 exporter's settings: the sample and bit rates MPEG audio allows, the rules that keep a
// setting's pair of them compatible, and the 28-byte record the exporter receives.
#include "engine/export/qtx.h"

#include "engine/media_out.h"
#include "platform/quicktime/qt_export.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_record.h"

#include <cstdio>

namespace {

// In ascending order; callers number the entries from 1.
constexpr int32_t rates[8] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100};

struct bitrate_entry {
    int16_t kbps;
    int32_t mono_low, mono_high, stereo_low, stereo_high;
};

// Each row gives the sample rates a bit rate allows, in mono and in stereo; a 0, 0 pair means that
// the bit rate is not offered for that channel count. The rows must stay in ascending order of
// kbps, because mp3_fit_bitrate takes the first one that suits.
constexpr bitrate_entry bitrates[17] = {
    {8, 8000, 11025, 0, 0},          {16, 11025, 16000, 0, 0},        {18, 11025, 16000, 0, 0},
    {20, 11025, 16000, 11025, 12000}, {24, 16000, 24000, 11025, 12000}, {32, 22050, 24000, 16000, 16000},
    {40, 22050, 24000, 22050, 16000}, {48, 22050, 44100, 22050, 16000}, {56, 22050, 44100, 22050, 16000},
    {64, 32000, 44100, 22050, 24000}, {80, 32000, 44100, 22050, 32000}, {96, 32000, 44100, 32000, 44100},
    {112, 32000, 44100, 32000, 44100}, {128, 32000, 44100, 32000, 44100}, {160, 0, 0, 32000, 44100},
    {192, 0, 0, 32000, 44100},        {256, 0, 0, 32000, 44100},
};

int16_t index_of_bitrate(int32_t bits_per_second)
{
    for (int16_t i = 0; i < 17; ++i)
        if (int32_t(bitrates[i].kbps) * 1000 == bits_per_second)
            return int16_t(i + 1);
    // A bit rate outside the table counts as entry 14, which is 128 kbps.
    return 14;
}

}  // namespace

bool media_is_mp3_output(const settings_record& s)
{
    // MP3 comes out in two ways: through an exporter known by its subtype and maker, or as the
    // sound codec of a QuickTime movie.
    if (s.output_format == format_qt_export)
        return qtx_get_subtype(s) == tb_fourcc("Mp3 ") && qtx_get_maker(s) == tb_fourcc("soun");
    return s.output_format == format_quicktime && s.audio_encode_quicktime_codec == tb_fourcc("Mp3!");
}

int16_t mp3_rate_index(int32_t rate)
{
    // The search leaves out the eighth rate, as 44100 and unknown rates both end at index 8.
    for (int16_t i = 0; i < 7; ++i)
        if (rates[i] == rate)
            return int16_t(i + 1);
    return 8;
}

int32_t mp3_rate_at(int16_t index)
{
    return index >= 1 && index <= 8 ? rates[index - 1] : 44100;
}

int16_t mp3_bitrate_index()
{
    return index_of_bitrate(g_settings_current.audio_encode_data_rate_bits_per_second);
}

void mp3_bitrate_menu_texts(bool kilobits, char texts[17][16])
{
    for (int i = 0; i < 17; ++i) {
        // In kilobytes the figure is an eighth: 128 gives "16" and 18 gives "2.25".
        if (kilobits)
            std::snprintf(texts[i], 16, "%d", bitrates[i].kbps);
        else
            std::snprintf(texts[i], 16, "%.3g", bitrates[i].kbps * 0.125);
    }
}

void mp3_bitrate_range_flags(bool* at_most_128, bool* at_least_20)
{
    const int32_t rate = g_settings_current.audio_encode_data_rate_bits_per_second;
    *at_most_128 = rate <= 128000;
    *at_least_20 = rate >= 20000;
}

// Fits the sample rate to the bit rate, where mp3_fit_bitrate works the other way round. With 128
// kbps in stereo the row allows 32000 to 44100 Hz, so 22050 becomes 32000.
void mp3_clamp_sample_rate(settings_record& setting)
{
    const bitrate_entry& e = bitrates[mp3_bitrate_index() - 1];
    const bool stereo = setting.audio_encode_stereo_on != 0;
    const int32_t low = stereo ? e.stereo_low : e.mono_low;
    const int32_t high = stereo ? e.stereo_high : e.mono_high;
    int32_t& rate = setting.audio_encode_sample_rate_hz;
    if (rate > high)
        rate = high;
    if (rate < low)
        rate = low;
}

// Raises the bit rate to the first row whose upper sample rate reaches the setting's, and never
// lowers it. Stereo at 44100 Hz first fits the 96 kbps row, so 64000 becomes 96000 while 128000
// stays. A sample rate above every row, such as 48000, asks for 128000.
void mp3_fit_bitrate(settings_record& setting)
{
    const bool stereo = setting.audio_encode_stereo_on != 0;
    int32_t minimum = 128000;
    for (const bitrate_entry& e : bitrates) {
        if ((stereo ? e.stereo_high : e.mono_high) >= setting.audio_encode_sample_rate_hz) {
            minimum = int32_t(e.kbps) * 1000;
            break;
        }
    }
    if (setting.audio_encode_data_rate_bits_per_second < minimum)
        setting.audio_encode_data_rate_bits_per_second = minimum;
}

// Three 32-bit fields and eight 16-bit ones, big-endian, fill the 28 bytes exactly;
// qtx_mp3_default_settings writes the same layout by hand, so the two must change together.
void mp3_settings_record(const settings_record& s, uint8_t out[28])
{
    const uint8_t mode = s.audio_encode_speed_vs_quality_mode;
    put_be32(out, 2);
    put_be32(out + 4, uint32_t(s.audio_encode_data_rate_bits_per_second));
    put_be32(out + 8, uint32_t(s.audio_encode_sample_rate_hz));
    put_be16(out + 12, s.audio_encode_stereo_on ? 2 : 1);
    // Mode 0 gives 0, mode 2 gives 9 and any other mode 5.
    put_be16(out + 14, mode == 0 ? 0 : mode == 2 ? 9 : 5);
    put_be16(out + 16, uint16_t(s.audio_encode_mp3_joint_stereo));
    put_be16(out + 18, 1);
    put_be16(out + 20, s.output_mp3_private_use ? 1 : 0);
    put_be16(out + 22, s.output_mp3_copyrighted ? 1 : 0);
    put_be16(out + 24, s.output_mp3_original_copy ? 1 : 0);
    put_be16(out + 26, s.audio_encode_mp3_vbr_mode ? 50 : 0);
}

int16_t qtx_mp3_default_settings(qt_component_instance instance)
{
    uint8_t record[28];
    const uint32_t longs[] = {1, 256000, 44100};
    const uint16_t shorts[] = {2, 9, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 3; ++i)
        put_be32(record + 4 * i, longs[i]);
    for (int i = 0; i < 8; ++i)
        put_be16(record + 12 + 2 * i, shorts[i]);
    // Each step runs only if the one before succeeded, but the container is disposed of on every
    // path.
    qt_atom_container c = nullptr;
    int16_t error = qt_new_atom_container(&c);
    if (!error)
        error = qt_insert_child(c, 0, tb_fourcc("mp3 "), 1, 0, 28, record, nullptr);
    if (!error)
        error = qt_export_set_settings(instance, c);
    qt_dispose_atom_container(c);
    return error;
}

int16_t mp3_preflight()
{
    // The clamp comes before the exporter is opened, so that the job's settings are applied with
    // the corrected sample rate.
    mp3_clamp_sample_rate(g_settings_process);
    qt_component_instance instance = nullptr;
    if (int16_t error = qtx_open_for_setting(g_settings_process, &instance))
        return error;
    return qtx_apply_settings(1, g_settings_process, instance);
}
