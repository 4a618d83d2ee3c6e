/*
 * Ties the QuickTime movie writer and its compressors to the engine through two sets of callbacks:
 * a back end registered for the movie format, and an environment through which the output code
 * reads and changes engine state. For each frame the video path's result, as planes or as a
 * buffer, goes to the sequence compressor, and the compressed size stays in a shared counter to be
 * read afterwards. Movies and still outputs use the same set-up and frame code, so set-up must
 * come first, then a frame, then its size.
 */
#include "engine/quicktime/qt_backend.h"

#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/source/qt_input.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <cstring>
#include <string>

namespace {

int32_t g_frame_bytes = 0;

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
    // The name is worked out in a copy of the work file's spec, so g_media_out keeps its own
    // names. `out` is written only on success.
    tb_fsspec file_spec = g_media_out.work_spec;
    std::memcpy(file_spec.name, g_media_out.final_name, sizeof file_spec.name);
    if (int16_t error = media_unique_out_name(&file_spec, kind))
        return error;
    *out = media_pstr(file_spec.name);
    return 0;
}

// Cinepak and the Indeo codecs compress whole blocks of 4 x 4 pixels.
int16_t size_multiple(const settings_record& setting)
{
    const uint32_t type = setting.video_encode_quicktime_codec_type;
    return type == tb_fourcc("IV32") || type == tb_fourcc("UCOD") || type == tb_fourcc("cvid") ? 4 : 1;
}

int16_t start_video()
{
    // The compressor reads the picture the video path finishes each frame in: its planes when
    // the chain ends in YUV (the output-size buffer then gives only the size), else the buffer.
    qt_yuv_planes planes;
    qt_yuv_layout layout = qt_yuv_420;
    // Only the yes or no counts here; the planes themselves are asked for again at each frame.
    const bool planar = video_final_planes(&planes, &layout);
    qt_vcompress_set_source(planar ? video_state.source_buffer : video_state.final_buffer);
    return qt_vcompress_setup();
}

engine_backend movie_backend()
{
    engine_backend b;
    // The preflight takes no argument, so the pointer the engine passes is dropped and nothing is
    // written through it.
    b.media_preflight = [](int32_t*) { return qt_media_preflight(); };
    b.out_create = qt_media_out_create;
    b.video_write = qt_video_out_write_frame;
    b.audio_write = qt_acompress_out_write;
    b.video_out_close = qt_video_out_close;
    b.audio_out_close = qt_acompress_out_close;
    // A job that never created its movie has nothing to finish.
    b.finish = [](bool created) { return created ? media_report_code(qt_media_out_finish(), 1609) : int16_t(0); };
    b.audio_preflight = [](int32_t*) { return qt_acompress_setup_defaults(); };
    b.video_preflight = qt_cdcs_vid_preflight;
    b.size_multiple = size_multiple;
    b.audio_start = qt_acompress_start;
    b.video_start = [] {
        // The movie writer keeps each frame's time until its sample comes out.
        qt_vcompress_set_late_samples(true);
        const int16_t rc = start_video();
        // Cleared whether or not the set-up worked, so a still output that later starts through
        // qt_backend_video_start does not inherit the flag.
        qt_vcompress_set_late_samples(false);
        return rc;
    };
    b.video_frame = qt_backend_video_frame;
    b.frame_bytes = qt_backend_frame_bytes;
    b.audio_1sec = audio_convert;
    b.video_close = qt_vcompress_teardown;
    b.audio_close = qt_acompress_close;
    b.bytes_last_second = qt_bytes_in_last_second;
    // Sound compressors are matched by type alone and the maker is ignored. For other kinds
    // qt_codec_exists returns a code, and 0 means the codec is there.
    b.codec_exists = [](uint32_t kind, uint32_t type, uint32_t maker) {
        if (kind == tb_fourcc("scom"))
            return sound_codec_installed(type);
        return qt_codec_exists(kind, type, maker) == 0;
    };
    return b;
}

void install_output_env()
{
    qt_output_env& env = qt_output_environment();
    env.video_on = media_out_video;
    env.audio_on = media_out_audio;
    // The lambdas read the engine's globals when they are called, not when they are installed, so
    // they follow each change of work file or pass.
    env.work_path = [] { return media_pstr(g_media_out.work_spec.name); };
    env.set_work_path = [](const std::string& path) { media_set_pstr(g_media_out.work_spec.name, path); };
    env.unique_out_name = unique_out_name;
    env.final_existed = media_out_final_existed;
    env.next_free_name = media_next_free_out_name;
    env.set_final_name = media_set_final_name;
    env.pass_kind = [] { return g_process.pass_kind; };
    env.set_pass_kind = [](int16_t kind) { g_process.pass_kind = kind; };
    env.last_frame = [] { return g_process.last_frame; };
    env.was_stopped = process_was_stopped;
    env.discard_stopped = process_discards_stopped;
    env.job_error = process_get_error;
    env.set_error = process_set_error;
    env.set_video_start_extension = [](int32_t units) { g_process.video_start_extension = units; };
    env.batch_item_done = [](int16_t result) {
        // The batch hook is tested at each call; without one the result is simply dropped.
        if (engine_batch().item_done)
            engine_batch().item_done(result);
    };
    env.set_item_status = [](int16_t status) {
        if (engine_batch().set_item_status)
            engine_batch().set_item_status(status);
    };
    // No hook means group 0, which the finishing code treats as an item on its own: it gets its
    // own embed page and its poster is not skipped as already made.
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

}  // namespace

int16_t qt_backend_video_start()
{
    return start_video();
}

int16_t qt_backend_video_frame()
{
    // Zeroed first, so a compression that sets no size does not leave the previous frame's size to
    // be read.
    g_frame_bytes = 0;
    qt_yuv_planes planes;
    qt_yuv_layout layout = qt_yuv_420;
    const bool planar = video_final_planes(&planes, &layout);
    // The compressor gets the address of a local, so the frame must be compressed before this
    // function returns. Null stands for a picture that is in the buffer, not in planes.
    qt_vcompress_set_planes(planar ? &planes : nullptr, layout);
    return qt_vcompress_sequence_frame(&g_frame_bytes);
}

int32_t qt_backend_frame_bytes()
{
    return g_frame_bytes;
}

void qt_backend_install()
{
    output_backend_register(format_quicktime, movie_backend());
    install_output_env();
    // A flatten-only job's page names the flattened movie; it gets no rectangle, as the page
    // after a normal finish.
    process_whole_job_hooks().write_embed_page = [] {
        // With a null box the page takes its size from qt_output_state.box and may use the
        // streaming form; the last null says the page's path is not wanted.
        return qt_write_embed_page(media_pstr(g_media_out.work_spec.name), nullptr, nullptr);
    };
}
