// The back ends and stages this build has, installed into the engine's switches at start-up:
// the QuickTime movie output with its image and sound compression, and the audio chain.
#include "engine/engine_wiring.h"

#include "audio/audio_chain.h"
#include "engine/audio_checks.h"
#include "engine/avi_out.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/qt_acompress.h"
#include "engine/qt_finish.h"
#include "engine/qt_output.h"
#include "engine/qt_output_env.h"
#include "engine/qt_vcodec.h"
#include "engine/qt_vcompress.h"
#include "settings/settings_record.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

int32_t g_frame_bytes = 0;
// One second of the job's sound as the audio chain delivers it.
std::vector<int16_t> g_sound_block;

bool sound_codec_installed(uint32_t type)
{
    for (const qt_scodec_record& r : g_qt_acompress.codec_table)
        if (r.codec_type == type)
            return true;
    return false;
}

// Names beside the final output (kinds 3, 4, 5, 13) or a temporary file (16).
int16_t unique_out_name(int16_t kind, std::string* out)
{
    if (kind == 16) {
        char path[1200];
        if (int16_t error = media_temp_file("Zentrel", ".tmp", path, sizeof path))
            return error;
        *out = path;
        return 0;
    }
    tb_fsspec file_spec = g_media_out.work_spec;
    std::memcpy(file_spec.name, g_media_out.final_name, sizeof file_spec.name);
    if (int16_t error = media_unique_out_name(&file_spec, kind))
        return error;
    *out = media_pstr(file_spec.name);
    return 0;
}

void install_qt_backend()
{
    engine_backend& b = engine_qt_backend();
    b.preflight = [](int32_t*) { return qt_acompress_setup_defaults(); };
    b.video_preflight = qt_cdcs_vid_preflight;
    b.out_create = qt_media_out_create;
    b.audio_start = qt_acompress_start;
    b.video_start = qt_vcompress_setup;
    b.video_frame = [] {
        g_frame_bytes = 0;
        return qt_vcompress_sequence_frame(&g_frame_bytes);
    };
    b.frame_bytes = [] { return g_frame_bytes; };
    b.audio_1sec = audio_convert;
    b.video_close = qt_vcompress_teardown;
    b.audio_close = qt_acompress_close;
    b.video_write = qt_video_out_write_frame;
    b.audio_write = qt_acompress_out_write;
    b.video_out_close = qt_video_out_close;
    b.audio_out_close = qt_acompress_out_close;
    b.finish = qt_media_out_finish;
    b.codec_exists = [](uint32_t kind, uint32_t type, uint32_t maker) {
        if (kind == tb_fourcc("scom"))
            return sound_codec_installed(type);
        return qt_codec_exists(kind, type, maker) == 0;
    };

    qt_output_env& env = qt_output_environment();
    env.video_on = media_out_video;
    env.audio_on = media_out_audio;
    env.work_path = [] { return media_pstr(g_media_out.work_spec.name); };
    env.set_work_path = [](const std::string& path) { media_set_pstr(g_media_out.work_spec.name, path); };
    env.unique_out_name = unique_out_name;
    env.pass_kind = [] { return g_process.pass_kind; };
    env.set_pass_kind = [](int16_t kind) { g_process.pass_kind = kind; };
    env.last_frame = [] { return g_process.last_frame; };
    env.was_stopped = process_was_stopped;
    env.job_error = process_get_error;
    env.set_error = process_set_error;
    env.set_video_start_extension = [](int32_t units) { g_process.video_start_extension = units; };
    env.batch_item_done = [](int16_t result) {
        if (engine_batch().item_done)
            engine_batch().item_done(result);
    };
    env.item_group = [] { return int32_t(engine_batch().group_id ? engine_batch().group_id() : 0); };
    env.streaming_prefix = [] {
        char prefix[1024];
        media_server_url_prefix(prefix, sizeof prefix, g_settings_process.output_format);
        return std::string(prefix);
    };
    env.sound_writer = media_aud_out_wr;
    env.set_status = [](const char* text) {
        if (engine_batch().set_status_line)
            engine_batch().set_status_line(text);
    };
}

void install_audio_chain()
{
    engine_stage_hooks& st = engine_stages();
    st.audio_chain_create = [](int32_t rate, int16_t channels) {
        qt_sound_input& input = qt_acompress_input();
        g_sound_block.assign(size_t(rate > 0 ? rate : 0) * size_t(channels > 0 ? channels : 1), 0);
        input.buffer = &g_sound_block;
        input.channels = channels;
        input.rate = rate;
        input.seconds_delivered = [] { return g_audio_seconds_done; };
        return audio_chain_create(rate, channels);
    };
    st.audio_chain_build = [](const engine_audio_chain_values& v) {
        return audio_chain_build(v.sample_rate, v.volume, v.fade_in, v.fade_out, v.low_pass, v.high_pass,
                                 uint32_t(v.noise_removal), uint32_t(v.dr_lookahead), uint32_t(v.dr_min),
                                 uint32_t(v.dr_max), uint32_t(v.gate_threshold), v.gate_min_duration,
                                 v.notch_center, float(v.notch_width), v.notch_overtones, uint32_t(v.reverb_decay),
                                 uint32_t(v.reverb_mix));
    };
    st.audio_fp_chunk = [](int32_t start, int32_t samples) {
        const size_t channels = size_t(qt_acompress_input().channels > 0 ? qt_acompress_input().channels : 1);
        if (samples < 0)
            return int16_t(-50);
        // The sound compressor trims the block to whole packets and puts its carry in
        // front: every second starts from a block of exactly the samples asked for.
        g_sound_block.assign(size_t(samples) * channels, 0);
        return audio_fp_chunk(g_sound_block.data(), start, samples);
    };
    st.audio_free = [] {
        audio_chain_dispose();
        g_sound_block.clear();
        g_sound_block.shrink_to_fit();
        qt_acompress_input().buffer = nullptr;
    };
    st.audio_running = [] { return g_audio_chain != nullptr; };
}

}  // namespace

void engine_install_back_ends()
{
    install_qt_backend();
    install_audio_chain();
    avi_out_install();
    engine_stages().audio_calc_datarate_out = [] { return audio_calc_datarate_out(1, g_settings_process); };
}
