// What the media layer gives the QuickTime input and the framework's readers: the driver's
// state, the job's track choices, crop and decode method, memory and status texts.
#include "engine/source/media_in.h"

#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/source/qt_input.h"
#include "framework/qt_engine_input.h"
#include "framework/video_gworld.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_record.h"

#include <cstdio>

namespace {

qt_rect to_qt(const engine_rect& r)
{
    return qt_rect{r.top, r.left, r.bottom, r.right};
}

// Whether the job processes a kind of track: its option is on and its action processes.
bool track_kind_processed(tb_ostype media_type)
{
    const settings_record& job = g_settings_process;
    struct kind {
        tb_ostype type;
        const char* option;
        uint8_t action;
    };
    const kind kinds[] = {
        {tb_fourcc("vide"), "tracks>video>", job.tracks_video_tracks_action},
        {tb_fourcc("soun"), "tracks>audio>", job.tracks_audio_tracks_action},
        {tb_fourcc("text"), "tracks>text>", job.tracks_text_tracks_action},
        {tb_fourcc("sprt"), "tracks>sprite>", job.tracks_sprite_action},
        {tb_fourcc("qd3d"), "tracks>threeD>", job.tracks_threed_action},
        {tb_fourcc("musi"), "tracks>music>", job.tracks_music_action},
        {tb_fourcc("MPEG"), "tracks>mpeg>", job.tracks_mpeg_action},
        {tb_fourcc("tmcd"), "tracks>timecode>", job.tracks_timecode_tracks_action},
    };
    for (const kind& k : kinds)
        if (k.type == media_type)
            return engine_option_on(1, k.option) && (k.action & 2) != 0;
    return engine_option_on(1, "tracks>other1>") && (job.tracks_other_tracks_1_action & 2) != 0;
}

// The job's setting as the automatic decode method reads it.
qt_decode_job decode_job()
{
    const settings_record& job = g_settings_process;
    qt_decode_job d;
    // The static mask is laid over RGB frames, so its jobs read through the picture path; the
    // watermark is laid over the frames in the chain's own colours and needs no such reading.
    d.overlay = engine_option_on(1, "video_process>static_mask>");
    d.renders_text = track_kind_processed(tb_fourcc("text"));
    d.renders_sprites = track_kind_processed(tb_fourcc("sprt"));
    d.renders_3d = track_kind_processed(tb_fourcc("qd3d"));
    d.inverse_telecine = engine_option_on(1, "video_process>deinterlace>") && job.video_process_deinterlace_type == 4;
    d.out_width = job.video_encode_image_size_width;
    d.out_height = job.video_encode_image_size_height;
    // 4:2:0 frames from the reader when the output takes them and the only field stage is a
    // deinterlacer that leaves 4:2:0 chroma whole: the half-height deinterlacing of an
    // accurately scaled job, or deinterlacing at full height (which passes the chroma rows, a
    // row for both fields, unchanged). The inverse telecine weaves fields of different
    // frames, chroma included, and the telecine makes fields: both keep 4:2:2.
    uint32_t out_format = 0;
    media_out_frame_format(&out_format);
    const bool half_height = job.video_process_deinterlace_type != 4 && job.option_is_on(3, 3) &&
                             job.video_encode_image_size_scale_quality == 2;
    const bool full_height = job.video_process_deinterlace_type != 4;
    d.keeps_420 = out_format == tb_fourcc("YUV0") && !job.option_is_on(3, 5) &&
                  (!job.option_is_on(3, 4) || half_height || full_height);
    return d;
}

void show_status_line(const char* text)
{
    if (engine_batch().set_status_line)
        engine_batch().set_status_line(text);
}

void preload_status(const char* file_name)
{
    char pattern[256], text[640];
    text_res_get_into(pattern, 23134, sizeof pattern);
    std::snprintf(text, sizeof text, pattern[0] ? pattern : "Loading %s", file_name);
    show_status_line(text);
}

}  // namespace

void media_install_input_hooks()
{
    qt_input_env& env = qt_input_environment();
    env.free_memory = [] { return int64_t(tb_free_mem()); };
    env.driver_idle = [] { return g_process.state == process_idle_state; };
    env.copy_current_setting_to_job = [] { g_settings_process = g_settings_current; };
    env.track_kind_processed = track_kind_processed;
    env.item_crop_source = [](qt_rect* out) {
        engine_rect crop{}, made_on{};
        if (!engine_batch().item_crop || !engine_batch().item_crop(&crop, &made_on))
            return false;
        *out = to_qt(made_on);
        return true;
    };
    env.set_status = show_status_line;
    env.preload_status = preload_status;

    qt_engine_input& services = qt_engine_input_services();
    services.decode_method = [] { return int16_t(g_process.decode_mode ? g_process.decode_mode : 2); };
    services.set_decode_method = [](int16_t method) { g_process.decode_mode = uint8_t(method); };
    services.decode_preference = [] {
        return int16_t(engine_ui().decode_preference ? engine_ui().decode_preference() : 2);
    };
    services.decode_job = decode_job;
    services.video_enabled = [] { return g_media_out.video_on; };
    // What the current setting's output takes (known before the source opens), or what the
    // job's back end took once it was made.
    services.job_takes_pictures = [] { return g_media_out.format_video || g_media_out.video_on; };
    services.crop_rect = [] {
        return engine_source().get_crop ? to_qt(engine_source().get_crop()) : qt_rect{0, 0, 0, 0};
    };
    vid_set_output_format_source([] { return int16_t(g_settings_process.output_format); });
}

void media_remove_input_hooks()
{
    qt_input_env& env = qt_input_environment();
    env.free_memory = nullptr;
    env.driver_idle = nullptr;
    env.copy_current_setting_to_job = nullptr;
    env.track_kind_processed = nullptr;
    env.item_crop_source = nullptr;
    env.set_status = nullptr;
    env.preload_status = nullptr;
    qt_engine_input& services = qt_engine_input_services();
    services.decode_method = nullptr;
    services.set_decode_method = nullptr;
    services.decode_preference = nullptr;
    services.decode_job = nullptr;
    services.video_enabled = nullptr;
    services.job_takes_pictures = nullptr;
    services.crop_rect = nullptr;
    vid_set_output_format_source(nullptr);
}
