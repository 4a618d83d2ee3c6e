#include "engine/aiff/aiff_backend.h"

#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/time_stats.h"
#include "output/aiff/aiff_output.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_record.h"

namespace {

// Creates the file at the work name the media layer chose; the sound's clock is 1/600 s.
int16_t create_aiff()
{
    g_time.out_scale = 600;
    const settings_record& job = g_settings_process;
    aiff_format format;
    format.channels = job.audio_encode_stereo_on ? 2 : 1;
    format.rate = uint32_t(job.audio_encode_sample_rate_hz) << 16;
    format.sample_size = job.audio_encode_sample_depth_bits;
    format.compression = job.audio_encode_quicktime_codec;
    if (const qt_sound_codec_entry* codec = qt_find_sound_codec(format.compression))
        format.compression_name = codec->name;
    // The codec's own settings go with the file only when they are that codec's ('frma').
    if (int16_t error = qt_scodec_load_settings(format.compression))
        return error;
    if (tb_handle h = job.handles[settings_h_sound_codec]; h && *h) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
        const int32_t size = tb_get_handle_size(h);
        for (int32_t at = 0; at + 12 <= size;) {
            const uint32_t atom = get_be32(p + at);
            if (atom < 8 || atom > uint32_t(size - at))
                break;
            if (get_be32(p + at + 4) == tb_fourcc("frma") && get_be32(p + at + 8) == format.compression)
                format.settings.assign(p, p + size);
            at += int32_t(atom);
        }
    }
    if (int16_t error = aiff_out_create(g_media_out.work_spec, format))
        return error;
    qt_acomp_rate_changed();
    if (engine_stages().audio_calc_datarate_out)
        g_time_stats.avg_rate = engine_stages().audio_calc_datarate_out();
    return 0;
}

int16_t audio_write()
{
    qt_sound_conversion& c = g_qt_sound_conversion;
    if (c.output.empty() || c.converted_frames <= 0)
        return 0;
    // A compressed file counts its frames in packets (64 sample frames of IMA 4:1).
    const int32_t per_packet = c.samples_per_packet > 1 ? c.samples_per_packet : 1;
    const int32_t frames = (c.converted_frames + per_packet - 1) / per_packet;
    const int16_t error = aiff_out_write(c.output.data(), int32_t(c.output.size()), frames);
    c.output.clear();
    return error;
}

// A failed job's file is removed unfinished; a finished one gets its final name only once its
// final header is written.
int16_t close_file(bool job_failed)
{
    if (job_failed) {
        aiff_out_abandon();
        return 0;
    }
    if (int16_t error = aiff_out_close())
        return error;
    media_cl_rename();
    return tb_flush_vol(tb_default_vref);
}

int16_t finish_aiff(bool created)
{
    if (!created)
        return 0;
    const int16_t error = process_get_error();
    return media_report_code(close_file(error != 0 && error != process_result_stopped), 1632);
}

engine_backend aiff_operations()
{
    engine_backend b;
    b.out_create = create_aiff;
    b.audio_write = audio_write;
    b.finish = finish_aiff;
    b.audio_preflight = [](int32_t*) { return qt_acompress_setup_defaults(); };
    b.audio_start = qt_acompress_start;
    b.audio_1sec = audio_convert;
    b.audio_close = qt_acompress_close;
    return b;
}

}  // namespace

void aiff_backend_install()
{
    output_backend_register(format_aiff, aiff_operations());
}
