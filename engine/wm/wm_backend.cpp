#include "engine/wm/wm_backend.h"

#include "base/error_hook.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/wm/wm_writer.h"
#include "output/asf_real/asf.h"

#include <cstdio>

namespace {

// The writer's file is the work file: it moves to the final name when it is finished, and a
// failed finish leaves nothing behind. Then the reference files the "asf" output writes too.
int16_t finish_wm(bool created)
{
    if (!created)
        return 0;
    const int16_t result = comp_WM_finish();
    if (result != 0) {
        std::remove(media_pstr(g_media_out.work_spec.name).c_str());
        // A job that already failed has said why; its unfinished file is not a second fault.
        return process_get_error() != 0 ? error_code_silent : media_report_code(result, 1918);
    }
    media_cl_rename();
    // The redirector and the page beside the finished file; one that cannot be written
    // fails the job.
    const int16_t server = asf_server();
    const int16_t page = asf_write_html_page();
    return server != 0 ? server : page;
}

}  // namespace

void wm_backend_install()
{
    engine_backend b;
    b.media_preflight = [](int32_t*) { return wm_check_audio_track(); };
    // The writer creates its file with the first sample.
    b.out_create = [] { return int16_t(0); };
    b.finish = finish_wm;
    b.audio_start = comp_WM_audio_start;
    b.video_start = comp_WM_video_start;
    b.video_frame = comp_WM_video_frame;
    b.frame_bytes = [] { return g_media_out.frame_size; };
    b.audio_1sec = comp_WM_audio_1sec;
    b.video_close = comp_WM_video_close;
    b.audio_close = [](bool) { return comp_WM_audio_close(); };
    output_backend_register(format_windows_media, b);
}
