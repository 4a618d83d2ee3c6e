// The back ends and stages this build has, installed into the engine's switches at start-up:
// the QuickTime movie output with its image and sound compression, and the audio chain.
#include "engine/engine_wiring.h"

#include "audio/audio_chain.h"
#include "engine/asf/asf_wiring.h"
#include "engine/source/audio_checks.h"
#include "engine/avi/avi_out.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/time_stats.h"
#include "settings/settings_record.h"
#include "video/quant.h"
#include "video/video_path.h"
#include "video/video_preflight.h"
#include "events/eventstream.h"
#include "events/eventstream_output.h"
#include "video/video_sizes.h"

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

void install_avi_backend()
{
    avi_out_install();
    // As for QuickTime, the compressor reads the picture the video path finishes each frame in.
    engine_avi_backend().video_start = [] {
        avi_vcompress_set_source(video_state.final_buffer);
        return avi_vcompress_start();
    };
}

void install_qt_backend()
{
    engine_backend& b = engine_qt_backend();
    b.preflight = [](int32_t*) { return qt_acompress_setup_defaults(); };
    b.video_preflight = qt_cdcs_vid_preflight;
    b.out_create = qt_media_out_create;
    b.audio_start = qt_acompress_start;
    // The compressor reads the picture the video path finishes each frame in.
    b.video_start = [] {
        qt_vcompress_set_source(video_state.final_buffer);
        return qt_vcompress_setup();
    };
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

// What the event stream's output preparation asks of the engine: the current source, the
// current item's in and out points, the job's output frame and the QuickTime movie's scale.
const eventstream_output_services event_services{
    [](int32_t* scale) {
        if (!engine_source().present || !engine_source().present() || !engine_source().time_scale) return false;
        *scale = engine_source().time_scale();
        return true;
    },
    [](int32_t* in, int32_t* out) { return engine_batch().item_in_out && engine_batch().item_in_out(in, out); },
    [] { return video_get_output_rect(g_settings_process); },
    [] { return qt_output_state.movie ? qt_out_movie_time_scale(qt_output_state.movie) : int32_t(0); },
    [] { return engine_source().has_video && engine_source().has_video(); },
};

void install_event_stream()
{
    eventstream_output_services_install(&event_services);
    // The movie's poster comes from the event stream's poster frame, in 1/600 s.
    qt_output_environment().poster_event_time = [](int32_t* time) {
        media_ano::rtn_time t;
        if (!eventstream_get_poster_time(&t)) return false;
        *time = media_ano::rtn_time::rescale_value(t.value, t.scale, 600);
        return true;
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

bool palette_pass()
{
    const int16_t batch_mode = engine_batch().mode ? engine_batch().mode() : 0;
    return g_process.pass_kind == pass_palette || batch_mode == 1;
}

// What the video preflight needs to know of the source and the media layer.
video_preflight_input preflight_input()
{
    const engine_source_hooks& source = engine_source();
    video_preflight_input in;
    in.source = source.present && source.present();
    in.processed = g_media_out.format_video;
    in.has_video = source.has_video ? source.has_video() : false;
    if (source.natural_size)
        source.natural_size(&in.source_width, &in.source_height);
    if (source.get_crop) {
        const engine_rect r = source.get_crop();
        in.source_crop = {r.top, r.left, r.bottom, r.right};
    }
    in.item_has_setting_name = engine_batch().item_has_setting_name && engine_batch().item_has_setting_name();
    return in;
}

// The quantiser learns of the job and the pass; a palette pass of a single job starts it
// (the batch's palette-first run starts it once for all its items).
void palette_job_start()
{
    const settings_record& job = g_settings_process;
    const bool in_palette_pass = g_process.pass_kind == pass_palette;
    quant_set_job(job.video_encode_dither_mode, g_process.palette_wanted, in_palette_pass);
    const int16_t batch_mode = engine_batch().mode ? engine_batch().mode() : 0;
    if (in_palette_pass && batch_mode != 1)
        quant_start(job.palette_colors, 0);
}

void install_video_path()
{
    video_engine_hooks hooks;
    hooks.out_frame_format = [] {
        uint32_t code = 0;
        media_out_frame_format(&code);
        return code;
    };
    hooks.palette_pass = palette_pass;
    video_set_engine_hooks(hooks);
    video_set_media_flags([] { return g_media_out.format_video; }, [] { return g_media_out.video_on; });

    engine_stage_hooks& st = engine_stages();
    st.video_init = video_init;
    st.video_shutdown = [] {
        vid_free_work_buffer();
        video_palette_forget();
        quant_reset();
    };
    st.video_preflight = [](int32_t* need) {
        video_preflight_result result;
        const int16_t error = video_preflight(preflight_input(), &result);
        g_media_out.video_on = result.video_on;
        g_process.palette_wanted = result.palette_wanted;
        if (need)
            *need += result.need;
        return error;
    };
    st.video_needs_palette_pass = [] {
        const settings_record& cur = g_settings_current;
        return video_needs_palette_pass(g_media_out.video_on, cur.video_encode_depth_value, cur.palette_flag != 0);
    };
    st.video_output_size = [](int16_t* width, int16_t* height) {
        const video_size size = video_get_output_size(g_settings_process);
        *width = size.width;
        *height = size.height;
    };
    st.video_source_start = [] { video_source_start(); };
    st.video_start = [] {
        palette_job_start();
        g_video_timing.time_scale = g_time.video_scale;
        return video_start();
    };
    st.video_filter_one_frame = [] {
        time_phase_begin(3);
        g_video_timing.time_scale = g_time.video_scale;
        g_video_timing.current_time = g_time.video_pos;
        const int16_t result = video_filter_one_frame();
        if (result == 0 && g_video_timing.frame_duration > 0)
            g_time.frame_duration = g_video_timing.frame_duration;
        time_phase_begin(10);
        return result;
    };
    st.video_mark_shown = video_mark_shown;
    st.video_close = [] {
        qt_vcompress_set_source(nullptr);
        avi_vcompress_set_source(nullptr);
        video_close(1);
    };
    st.video_dispose_buffers = [] {
        qt_vcompress_set_source(nullptr);
        avi_vcompress_set_source(nullptr);
        vid_disp_buff(false);
    };
    st.palette_finish = [] {
        const int16_t error = video_palette_finish();
        quant_set_job(g_settings_process.video_encode_dither_mode, g_process.palette_wanted, false);
        return error;
    };
}

}  // namespace

void engine_install_back_ends()
{
    install_qt_backend();
    install_audio_chain();
    install_video_path();
    install_event_stream();
    install_avi_backend();
    asf_wiring_install();
    engine_stages().audio_calc_datarate_out = [] { return audio_calc_datarate_out(1, g_settings_process); };
}
