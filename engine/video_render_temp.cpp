// The wizard's still preview runs the same steps as a still job, short of the output file:
// preflight, the source's set-up, the video path, one frame, the compressor, and the close.
#include "engine/video_render_temp.h"

#include "base/kx_exception.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/source/media_in.h"
#include "engine/still/still.h"
#include "platform/quicktime/qt_graphics.h"
#include "settings/settings_overlay.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <new>

namespace {

int32_t g_render_temp_bytes = 0;

bool source_has_video()
{
    return engine_source_present() && engine_source().has_video && engine_source().has_video();
}

// The input window's time in the source's time scale; 0 without an input window.
int32_t render_temp_frame_time()
{
    int32_t time = 0, view_scale = 0;
    const still_env& env = still_environment();
    if (!env.input_time || !env.input_time(&time, &view_scale))
        return 0;
    return scale_time(time, view_scale, g_time.src_scale);
}

int16_t render_temp_preflight()
{
    settings_apply_item_override();
    // A two-pass rate has no second pass here: one frame is made once.
    if (g_settings_process.video_encode_quicktime_data_rate_mode == 4)
        g_settings_process.video_encode_quicktime_data_rate_mode = 3;
    int32_t need = 0;
    if (int16_t error = media_preflight(&need))
        return error;
    need = 0;
    return compress_preflight(&need);
}

int16_t render_temp_start()
{
    const engine_stage_hooks& stages = engine_stages();
    if (stages.video_source_start)
        stages.video_source_start();
    if (int16_t error = engine_source().init ? engine_source().init() : int16_t(-1))
        return error;
    if (!stages.video_start || !stages.video_filter_one_frame)
        return -1;
    // No output is made, so no output sets the video time scale: the source's serves, as an
    // output without a track of its own takes it.
    if (g_time.video_scale <= 0)
        g_time.video_scale = g_time.src_scale;
    if (int16_t error = stages.video_start())
        return error;
    return still_filter_frame_at(render_temp_frame_time());
}

// The compressed frame decompressed into `dest`: what the setting's output would show.
int16_t render_temp_decompress(qt_gworld dest)
{
    const qt_gworld frame = video_state.final_buffer;
    if (!frame)
        return -1;
    const qt_rect frame_box = qt_gworld_bounds(frame);
    qt_gworld picture = nullptr;
    if (int16_t error = qt_new_gworld(&picture, 32, &frame_box, nullptr, 0))
        return error;
    qt_lock_pixels(picture);
    int16_t error = qt_decompress_image(g_qt_vcompress.image_desc, g_qt_vcompress.data_buffer.data(),
                                        g_qt_vcompress.frame_size, picture, frame_box);
    if (error == 0)
        error = qt_copy_bits(picture, dest, frame_box, qt_gworld_bounds(dest), qt_src_copy);
    qt_dispose_gworld(picture);
    return error;
}

int16_t render_temp_compress(qt_gworld dest)
{
    g_media_out.frame_size = 0;
    g_qt_vcompress.data_buffer.clear();
    qt_vcompress_set_source(video_state.final_buffer);
    // One frame has no rate to keep: the rate modes give way to the quality alone.
    settings_record& job = g_settings_process;
    const int8_t mode = job.video_encode_data_rate_mode;
    if (mode == 2 || mode == 4)
        job.video_encode_data_rate_mode = 1;
    int16_t error = compress_video_start();
    if (error == 0)
        error = comp_video_frame();
    job.video_encode_data_rate_mode = mode;
    if (error == 0) {
        g_render_temp_bytes = g_qt_vcompress.frame_size;
        error = render_temp_decompress(dest);
    }
    return error;
}

}  // namespace

int16_t video_render_temp_frame(qt_gworld dest)
{
    g_render_temp_bytes = 0;
    if (!dest || !source_has_video())
        return -1;
    const qt_rect box = qt_gworld_bounds(dest);
    if (qt_rect_width(box) <= 0 || qt_rect_height(box) <= 0)
        return -1;
    const int32_t video_pos = g_time.video_pos;
    int16_t error = 0;
    // A frame the source cannot give throws out of the video path, as in a job; here the run
    // is closed and the error returned.
    try {
        error = render_temp_preflight();
        if (error == 0)
            error = render_temp_start();
        if (error == 0)
            error = render_temp_compress(dest);
    } catch (const kx_exception& e) {
        error = e.code != 0 ? e.code : int16_t(-1);
    } catch (const std::bad_alloc&) {
        error = -108;
    } catch (...) {
        error = -1;
    }
    if (error != 0)
        g_render_temp_bytes = 0;
    const int16_t closed = process_video_close();
    media_in_video_reset();
    g_time.video_pos = video_pos;
    return error != 0 ? error : closed;
}

int32_t video_render_temp_frame_bytes()
{
    return g_render_temp_bytes;
}
