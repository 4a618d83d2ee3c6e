/*
 * Fills the engine's table of output operations with the AVI writer and its video and sound
 * compressors, then registers it. Most entries forward directly; the small adapters here fit
 * signatures or share a value through g_media_out. The same table serves "asf" jobs, which run as
 * AVI and are converted when the job finishes.
 */
#include "engine/avi/avi_backend.h"

#include "engine/asf/asf_wiring.h"
#include "engine/avi/avi_codecs.h"
#include "engine/avi/avi_out.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/time_stats.h"
#include "video/video_path.h"

namespace {

int16_t video_frame()
{
    int32_t size = 0;
    const int16_t error = avi_vcompress_sequence_frame(&size);
    // Stored for the frame_bytes operation, which reports it later; it is written even when the
    // compressor returns an error.
    g_media_out.frame_size = size;
    return error;
}

int16_t finish_avi(bool created)
{
    // With no file created the result starts at 0, but a pending "asf" job still goes through its
    // finish, which also removes the intermediate files.
    int16_t result = created ? media_report_code(avi_media_out_finish(), 1609) : int16_t(0);
    // An "asf" job ran as AVI: its intermediate files become the ASF file now.
    if (asf_job_pending())
        result = asf_job_finish(result);
    return result;
}

engine_backend avi_operations()
{
    engine_backend b;
    b.media_preflight = [](int32_t*) { return avi_preflight(); };
    b.out_create = avi_out_create;
    b.video_write = avi_video_out_write;
    b.audio_write = avi_audio_out_write;
    b.video_out_close = avi_video_out_close;
    b.finish = finish_avi;
    b.video_preflight = [](int32_t*) { return avi_video_preflight(); };
    b.audio_start = avi_acompress_start;
    // As for QuickTime, the compressor reads the picture the video path finishes each frame in.
    b.video_start = [] {
        // The source is set before the start call, so the compressor has its picture buffer when
        // it begins.
        avi_vcompress_set_source(video_state.final_buffer);
        return avi_vcompress_start();
    };
    b.video_frame = video_frame;
    b.frame_bytes = [] { return g_media_out.frame_size; };
    b.key_frame = [] { return g_time_stats.last_key_frame; };
    b.audio_1sec = [] { return avi_acompress_1sec(false); };
    b.video_close = avi_vcompress_close;
    b.audio_close = [](bool) { return avi_acompress_close(); };
    return b;
}

}  // namespace

void avi_backend_install()
{
    // Must run before asf_backend_install, which refuses the "asf" output when AVI is not
    // available.
    avi_init();
    output_backend_register(format_avi, avi_operations());
}
