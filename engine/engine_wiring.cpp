#include "engine/engine_wiring.h"

#include "audio/audio_chain.h"
#include "engine/avi/avi_out.h"
#include "engine/engine_hooks.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/quicktime/qtfx.h"
#include "engine/source/audio_checks.h"
#include "engine/source/media_in.h"
#include "engine/time_stats.h"
#include "events/eventstream.h"
#include "events/eventstream_output.h"
#include "settings/settings_current.h"
#include "settings/settings_old_file.h"
#include "settings/settings_record.h"
#include "video/quant.h"
#include "video/video_path.h"
#include "video/video_preflight.h"
#include "video/video_sizes.h"

#include <vector>

namespace {

// One second of the job's sound as the audio chain delivers it.
std::vector<int16_t> g_sound_block;

// What the event stream's output preparation and the event table ask of the engine: the
// current source, the current item's in and out points, the job's output frame and the
// output's time scale (the QuickTime movie's own while one is written).
const eventstream_output_services event_services{
    [](int32_t* scale) {
        if (!engine_source().present || !engine_source().present() || !engine_source().time_scale) return false;
        *scale = engine_source().time_scale();
        return true;
    },
    [](int32_t* in, int32_t* out) { return engine_batch().item_in_out && engine_batch().item_in_out(in, out); },
    [] { return video_get_output_rect(g_settings_process); },
    [] { return qt_output_state.movie ? qt_out_movie_time_scale(qt_output_state.movie) : g_time.out_scale; },
    [] { return engine_source().has_video && engine_source().has_video(); },
};

}  // namespace

void engine_event_output_install()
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

void engine_audio_chain_install()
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
    st.audio_calc_datarate_out = [] { return audio_calc_datarate_out(1, g_settings_process); };
}

namespace {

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
    in.export_takes_depth = media_option_available(5, 2);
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

}  // namespace

void engine_video_path_install()
{
    // The source the batch queue installs stays as it is.
    video_engine_hooks hooks = video_installed_engine_hooks();
    hooks.out_frame_format = [] {
        uint32_t code = 0;
        media_out_frame_format(&code);
        return code;
    };
    hooks.palette_pass = palette_pass;
    hooks.time_phase_begin = time_phase_begin;
    hooks.show_status_text = [](int16_t id) {
        if (id != 0) {
            process_set_status_text(id);
            return;
        }
        if (engine_batch().set_status_line)
            engine_batch().set_status_line("");
    };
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
    st.video_reset_export_state = vid_reset_export_state;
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

void engine_update_cropping()
{
    video_update_cropping(preflight_input());
}

void engine_settings_install()
{
    // A loaded setting's output carries other tracks, and maybe another sound codec.
    settings_load_hooks_installed().setting_loaded = [] {
        media_update_format_info(0);
        qt_acomp_rate_changed();
    };
    // A converted old setting's effect slots name their effects.
    static const settings_old_services old_services = {nullptr, qtfx_effect_read};
    settings_old_services_install(&old_services);
}
