// Codec-specific settings.
#include "engine/quicktime/qt_codec_settings.h"

#include "platform/quicktime/qt_types.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

const int32_t standard_rates[] = {8, 10, 12, 16, 20, 24, 32, 40, 48};

float get_be_float(const uint8_t* p)
{
    uint32_t bits = get_be32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

float get_le_float(const uint8_t* p)
{
    uint32_t bits = get_le32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

// Only the standard Sorenson Video compressor is here: no professional features.
bool qt_svq1_is_pro() { return false; }
bool qt_svq3_is_pro() { return false; }
bool qt_mpg4_is_pro() { return false; }
int16_t qt_svq1_major_version() { return 0; }
int16_t qt_vcomp_cust_codecs() { return 0; }

bool qdesign_is_pro(const settings_record&) { return false; }

int32_t qdesign_bitrate_at(const settings_record&, int16_t index)
{
    if (index < 0 || size_t(index) >= std::size(standard_rates)) return 0;
    return standard_rates[index] * 1000;
}

int16_t qdesign_bitrate_index(const settings_record&, int32_t bits_per_second)
{
    for (size_t i = 0; i < std::size(standard_rates); ++i) {
        if (standard_rates[i] * 1000 == bits_per_second) return int16_t(i);
    }
    return 0;
}

void qdesign_clamp_bitrate(settings_record& setting)
{
    int32_t& rate = setting.audio_encode_data_rate_bits_per_second;
    rate = std::clamp<int32_t>(rate, 8000, 48000);
}

int16_t qdmc_set_param(uint8_t, settings_record&, bool) { return qt_err_no_codec; }

int16_t qdmc_get_param(settings_record& setting)
{
    tb_handle h = setting.handles[settings_h_sound_codec];
    if (!h || !*h) return -1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    int64_t size = tb_get_handle_size(h);
    tb_ostype codec = tb_fourcc("QDM2");
    int64_t at = 0;
    while (at + 8 <= size) {
        uint32_t atom_size = get_be32(p + at);
        tb_ostype type = get_be32(p + at + 4);
        if (type == 0) return 0;
        if (atom_size < 8 || atom_size > size - at) return -50;
        const uint8_t* d = p + at + 8;
        uint32_t n = atom_size - 8;
        if (type == tb_fourcc("frma") && n >= 4) {
            codec = get_be32(d);
        } else if (type == tb_fourcc("QDCA") && n >= 16) {
            setting.audio_encode_stereo_on = get_be32(d + 4) == 2;
            setting.audio_encode_sample_rate_hz = int32_t(get_be32(d + 8));
            setting.audio_encode_data_rate_bits_per_second = int32_t(get_be32(d + 12));
        } else if (type == tb_fourcc("QDCP") && codec == tb_fourcc("QDMC") && n >= 32) {
            setting.audio_encode_quicktime_qdesign_music_attack_sensitivity = int32_t(get_le_float(d + 8) * 100);
            setting.audio_encode_quicktime_qdesign_music_spectral_emphasis = int16_t(get_le_float(d + 12) * 100);
            setting.audio_encode_quicktime_qdesign_music_spectral_spread = int16_t(get_le_float(d + 16) * 100);
            setting.audio_process_high_pass_limit = int32_t(get_le_float(d + 24));
            setting.audio_process_low_pass_limit = int32_t(get_le_float(d + 28));
        } else if (type == tb_fourcc("QDCP") && n >= 20) {
            setting.audio_encode_quicktime_qdesign_music_attack_sensitivity = int32_t(get_be_float(d + 8) * 100);
            setting.audio_encode_quicktime_qdesign_music_spectral_spread = int16_t(get_be_float(d + 12) * 100);
            setting.audio_encode_quicktime_qdesign_music_optimize_mode = int16_t(get_be32(d + 16) & 0xFFFF);
        }
        at += atom_size;
    }
    return 0;
}

bool qt_scodec_is_voxware(tb_ostype type)
{
    uint32_t head = type >> 8;
    return head == (tb_fourcc("VOX ") >> 8) || head == (tb_fourcc("VX0 ") >> 8);
}
