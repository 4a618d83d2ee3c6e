// The output sound data rate of a setting, by the codec family of its output format.
#include "engine/source/audio_checks.h"

#include "base/trace.h"
#include "engine/compress.h"
#include "engine/media_out.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/real/real_tables.h"
#include "platform/support/support_avi.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_record.h"

namespace {

// Uncompressed bytes over compressed bytes of the setting's AVI sound codec: the running
// compressor's when one is set up, else the codec's for the setting's format.
float avi_sound_ratio(const settings_record& s)
{
    const float running = AVI_acompress_compression_ratio(0);
    if (running > 0.0f)
        return running;
    return AVI_acompress_format_ratio(s.audio_encode_windows_media_codec, s.audio_encode_sample_depth_bits,
                                      s.audio_encode_sample_rate_hz, s.audio_encode_stereo_on ? 2 : 1);
}

}  // namespace

int32_t audio_calc_datarate_out(uint8_t selector, const settings_record& s)
{
    if (!g_media_out.audio_on || !g_media_out.format_audio)
        return 0;
    const uint8_t family = media_codec_format(s.output_format);
    const float raw = float(s.audio_encode_sample_rate_hz) * (s.audio_encode_stereo_on ? 2 : 1) *
                      float(s.audio_encode_sample_depth_bits / 8);
    switch (family) {
    case format_quicktime:
    case format_qt_export: {
        const uint32_t codec = s.audio_encode_quicktime_codec;
        if (codec == tb_fourcc("Mp3!") || codec == tb_fourcc("QDM2") || codec == tb_fourcc("QDMC"))
            return s.audio_encode_data_rate_bits_per_second / 8;
        int32_t ratio = 1;
        if (qt_scodec_compression_ratio(selector, codec, &ratio, &s) != 0 || ratio < 1)
            ratio = 1;
        return int32_t(raw / float(ratio));
    }
    case format_avi: {
        if (s.audio_encode_data_rate_bits_per_second != 0)
            return s.audio_encode_data_rate_bits_per_second / 8;
        // The codec's ratio divides the uncompressed rate: the result is bytes per second.
        const float ratio = avi_sound_ratio(s);
        return int32_t(ratio > 0.0f ? raw / ratio : raw);
    }
    case format_mpeg1:
    case format_mpeg2:
    case format_windows_media:
        return s.audio_encode_data_rate_bits_per_second / 8;
    case format_real:
        return real_audio_bytes_per_second(s);
    default:
        trace_printf("audio_calc_datarate_out: unknown format!");
        return int32_t(raw);
    }
}
