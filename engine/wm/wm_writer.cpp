/*
 * Takes one job through the Windows Media library: it checks the source, builds profile and
 * writer, feeds pictures and sound, then ends, indexes and marks the file. Both start steps call
 * wm_create_writer, and the winmedia_ queries tell it which parts the session already has, so
 * either may come first. The first picture or sound step begins the writing, so the streams have
 * to be configured before it. A library failure leaves its text in g_last_error and returns -1 to
 * the engine. comp_WM_finish closes the session and sets up a fresh one.
 */
#include "engine/wm/wm_writer.h"

#include "base/error_hook.h"
#include "base/fsspec.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/wm/wm_events.h"
#include "engine/wm/wm_tables.h"
#include "engine/wm/wm_profile.h"
#include "events/eventstream.h"
#include "framework/video_gworld.h"
#include "output/asf_real/winmedia.h"
#include "platform/quicktime/qt_gworld.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string g_last_error;
// Made by comp_WM_video_start and freed by comp_WM_video_close; while it is null,
// comp_WM_video_frame writes nothing and returns 0.
qt_gworld g_frame_buffer = nullptr;
std::vector<uint8_t> g_tight;  // the frame's rows without padding, when the buffer pads them

const settings_record& wm_job() { return g_settings_process; }
bool have_events() { return g_event_stream.size() > 0; }

// Returns -1 in every case, so a step can store the library's text and fail in one return
// statement.
int16_t fetch_library_text()
{
    char text[128];
    winmedia_get_err_str(text);
    g_last_error = text;
    return -1;
}

// The pattern must take exactly one unsigned value. The status is printed as its bit pattern, so
// -1 under %08x reads ffffffff.
int16_t status_failure(const char* pattern, int32_t status)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, uint32_t(status));
    g_last_error = text;
    return -1;
}

// The script stream's set-up, once the writer has it.
int16_t config_script()
{
    // Both start steps end here, and the done test keeps the second from configuring the script
    // stream again. A job without events passes with 0.
    if (have_events() && !winmedia_script_done() && winmedia_config_script() != 0)
        return fetch_library_text();
    return 0;
}

int16_t create_frame_buffer(const wm_video_stream& v)
{
    // The rectangle runs top, left, bottom, right, so height comes before width. The depth is in
    // bits: 4 bytes a pixel ask for a 32-bit buffer.
    const qt_rect bounds{0, 0, int16_t(v.height), int16_t(v.width)};
    return qt_new_gworld(&g_frame_buffer, int16_t(v.bytes_per_pixel * 8), &bounds, nullptr, 0);
}

void dispose_frame_buffer()
{
    // Clearing the handle afterwards makes a second call harmless and lets comp_WM_video_frame see
    // that the buffer is gone.
    if (g_frame_buffer)
        qt_dispose_gworld(g_frame_buffer);
    g_frame_buffer = nullptr;
    g_tight.clear();
}

// The frame buffer's pixels as the writer takes them: rows back to back.
const uint8_t* frame_pixels(int32_t width, int32_t height)
{
    const int32_t row = qt_gworld_row_bytes(g_frame_buffer);
    const uint8_t* base = qt_gworld_base(g_frame_buffer);
    // Rows without padding are handed over in place. At width 324 a row needs 1296 bytes; if the
    // buffer uses 1312, the copy below drops the last 16 of each row. The result points into the
    // frame buffer or g_tight, so it holds only until the next frame or the disposal.
    if (row == width * 4)
        return base;
    g_tight.resize(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        std::copy(base + int64_t(y) * row, base + int64_t(y) * row + width * 4, g_tight.begin() + int64_t(y) * width * 4);
    return g_tight.data();
}

// The buffer's rate in whole hertz; 11024 stands for 11025.
int32_t rate_hz(int32_t hz)
{
    return hz == 11024 ? 11025 : hz;
}

}  // namespace

const std::string& wm_last_error() { return g_last_error; }
// 127 characters is also the longest text the 128-byte buffers above can deliver.
void wm_set_last_error(const std::string& text) { g_last_error = text.substr(0, 127); }

int16_t wm_check_audio_track()
{
    if (!engine_source_has_audio()) {
        error_report_text(-1, "Windows Media files require an audio track");
        return -999;
    }
    return wm_open_session();
}

int16_t wm_open_session()
{
    const video_size size = video_get_output_size(wm_job());
    // Both sides must be multiples of 4: 320 x 240 passes, while a width of 322 leaves 2 and is
    // refused. The test comes before the session is touched.
    if (size.height % 4 != 0 || size.width % 4 != 0) {
        error_report(-1, 1623);
        return -999;
    }
    winmedia_init_session();
    // Cleared along with the session, so that wm_create_writer generates a profile for this job
    // and no stream data of an earlier one remains.
    wm_profile_clear();
    return 0;
}

// Brings the session up to a named output file, in the order the library needs: profile, writer,
// profile set on the writer, media properties, file name. Each stage is skipped when the session
// already has it, so a second call does no work twice, and a call after a failure resumes at the
// stage that failed.
int16_t wm_create_writer()
{
    if (!winmedia_has_profile()) {
        // Any value other than 0 is a failure here, unlike the library calls below, where only
        // negative ones are.
        const int32_t s = wm_generate_profile();
        if (s != 0) {
            // The writer's own refusals of a codec are the batch check's, reported again
            // here: a job copy can differ from the checked setting.
            if (s == wm_status_audio_codec) {
                error_report(-1, 1916);
                error_report_text(-1, wm_audio_refusal_detail(wm_job()).c_str());
            } else if (s == wm_status_video_codec)
                error_report(-1, 1917);
            return status_failure("Unable to generate custom profile, status = 0x%08x\r", s);
        }
    }
    if (!winmedia_has_writer())
        if (const int32_t s = winmedia_create_writer(); s < 0)
            return status_failure("Unable to Create IWMWriter, status = 0x%08x", s);
    if (!winmedia_profile_set())
        if (const int32_t s = winmedia_set_profile(); s < 0)
            return status_failure("Unable to set Profile, status = 0x%08x", s);
    if (!winmedia_got_media_props() && winmedia_get_media_props() < 0)
        return fetch_library_text();
    if (!winmedia_filename_set()) {
        char path[1024];
        // The output goes to the work file; nothing here writes under the final name.
        fsspec_name_to_cstr(&g_media_out.work_spec, path);
        if (winmedia_set_filename(path) < 0)
            return fetch_library_text();
    }
    // The events are prepared only when the profile gave a script input. The ready flag matters
    // because the preparation changes g_event_stream in place, and a second pass would rescale
    // times already rescaled.
    if (winmedia_got_script_props() && !winmedia_events_ready()) {
        wm_prepare_events();
        winmedia_set_events_ready(1);
    }
    return 0;
}

int16_t comp_WM_video_start()
{
    if (!engine_source_present())
        return -1;
    if (!engine_source_has_video())
        return 0;
    if (int16_t e = wm_create_writer())
        return e;
    // Set before the early return, so a profile without video also switches the engine's video
    // off.
    g_media_out.video_on = winmedia_has_video();
    if (!winmedia_has_video())
        return 0;
    if (!winmedia_has_video_props()) {
        g_last_error = "No video input found in profile.";
        return -1;
    }
    if (winmedia_config_video(g_wm_profile.video) != 0)
        return fetch_library_text();
    // The buffer takes the size of the first video stream, the same one comp_WM_video_frame
    // measures its pictures against.
    if (create_frame_buffer(g_wm_profile.video[0]) != 0) {
        g_last_error = "Out of memory.";
        return -1;
    }
    if (winmedia_video_start() < 0)
        return fetch_library_text();
    return config_script();
}

int16_t comp_WM_video_frame()
{
    if (!engine_source_present())
        return -1;
    if (!engine_source_has_video() || !winmedia_has_video_props() || !g_frame_buffer)
        return 0;
    // comp_WM_audio_1sec has the same test, so whichever step runs first begins the writing and
    // the other finds it begun.
    if (!winmedia_writing() && winmedia_begin_writing() < 0)
        return fetch_library_text();
    const wm_video_stream& v = g_wm_profile.video[0];
    qt_yuv_planes planes;
    qt_yuv_layout layout = qt_yuv_420;
    // Two routes lead to the encoder: finished planes go straight to it, otherwise the final RGB
    // buffer is converted into g_frame_buffer and written from there. Planes of another layout or
    // size are refused, since nothing here converts or scales them.
    if (video_final_planes(&planes, &layout)) {
        // The chain ends in 4:2:0 of the stream's size: the encoder takes the planes as they are.
        if (layout != qt_yuv_420 || planes.width != v.width || planes.height != v.height) {
            g_last_error = "No output frame to write.";
            return -1;
        }
        if (winmedia_write_video_planes(planes.data, planes.stride, wm_job_frame_rate()) < 0)
            return fetch_library_text();
    } else {
        if (vid_gworld_swap32_flip(g_frame_buffer, video_state.final_buffer) != 0) {
            g_last_error = "No output frame to write.";
            return -1;
        }
        const uint8_t* pixels = frame_pixels(v.width, v.height);
        if (winmedia_write_video_sample(pixels, v.height * v.width * v.bytes_per_pixel, wm_job_frame_rate()) < 0)
            return fetch_library_text();
    }
    g_media_out.frame_size = 0;
    // With video in the file, the picture count drives the script events; comp_WM_audio_1sec
    // drives them only when there is no video, so they are not sent from both sides.
    if (have_events() && winmedia_script_done())
        return winmedia_event_win(winmedia_get_frame_number(1), 1);
    return 0;
}

int16_t comp_WM_video_close()
{
    if (!engine_source_present())
        return -1;
    if (!engine_source_has_video())
        return 0;
    dispose_frame_buffer();
    return 0;
}

int16_t comp_WM_audio_start()
{
    if (!engine_source_present())
        return -1;
    if (!engine_source_has_audio())
        return 0;
    if (int16_t e = wm_create_writer())
        return e;
    if (!winmedia_has_audio_props()) {
        g_last_error = "No audio input found in profile.";
        return -1;
    }
    if (winmedia_config_audio(&g_wm_profile.audio) != 0)
        return fetch_library_text();
    if (winmedia_audio_start() < 0)
        return fetch_library_text();
    return config_script();
}

// Example: scale 600, duration 1500, 44100 Hz stereo on both sides. Second 1 ends at 1200, short
// of the range, and gives 44100 * 2 * 2 = 176400 bytes. Second 2 would end at 1800, so it is the
// last: 300 / 600 is half a second, 22050 frames or 88200 bytes. A scale of 0 never counts as
// last, which also keeps the division below from running.
int32_t wm_audio_second_bytes(int32_t second, int64_t scale, int64_t duration, int32_t buffer_rate,
                              int32_t buffer_channels, bool* last)
{
    const settings_record& s = wm_job();
    const int32_t channels = s.audio_encode_stereo_on ? 2 : 1;
    // The buffer holds 16-bit samples whatever the setting's depth: one second of them.
    const int64_t limit = int64_t(s.audio_encode_sample_rate_hz) * 2 * channels;
    int64_t n = int64_t(buffer_rate) * 2 * buffer_channels;
    *last = scale > 0 && int64_t(second) * scale + scale >= duration;
    if (*last) {
        // The rest of the range in whole sample frames.
        const double part = double(duration - int64_t(second) * scale) / double(scale);
        // A second that starts past the end of the range gives a negative part, which becomes 0
        // frames.
        const int64_t frames = std::max<int64_t>(int64_t(part * buffer_rate), 0);
        n = frames * 2 * channels;
    }
    return int32_t(std::clamp<int64_t>(std::min(n, limit), 0, INT32_MAX));
}

int16_t comp_WM_audio_1sec()
{
    if (!engine_source_present())
        return -1;
    // Once the last second has been handled, further calls succeed without writing.
    if (!engine_source_has_audio() || winmedia_audio_done())
        return 0;
    if (!winmedia_writing() && winmedia_begin_writing() < 0)
        return fetch_library_text();
    const qt_sound_input& in = qt_acompress_input();
    bool last = false;
    int32_t n = wm_audio_second_bytes(g_audio_seconds_done, g_time.src_scale, g_time.src_duration,
                                      rate_hz(in.rate), in.channels, &last);
    // Never past what the audio chain delivered.
    if (in.buffer)
        n = std::min<int64_t>(n, int64_t(in.buffer->size()) * 2);
    else
        n = 0;
    const int32_t frame_bytes = 2 * (wm_job().audio_encode_stereo_on ? 2 : 1);
    // The cut to the buffer's size can end inside a sample frame. In stereo a frame is 4 bytes, so
    // 1002 bytes become 1000.
    n -= n % frame_bytes;
    // Marked before the write, so the sound counts as done even when that write fails.
    if (last)
        winmedia_set_audio_done(1);
    if (winmedia_write_audio_sample(in.buffer ? in.buffer->data() : nullptr, n) < 0)
        return fetch_library_text();
    if (have_events() && winmedia_script_done() && !winmedia_has_video())
        return winmedia_event_win(winmedia_get_audio_time(0), 0);
    return 0;
}

int16_t comp_WM_audio_close() { return 0; }

int16_t wm_add_index()
{
    // The zero test must stand first, as it guards the division. The division drops fractions, so
    // 599 at a scale of 600 gives 0 and the file gets no index, while 600 gives 1.
    if (g_time.out_scale == 0 || g_time.src_duration_out / g_time.out_scale < 1)
        return 0;
    const int32_t status = winmedia_add_indexer();
    if (status < 0)
        fetch_library_text();
    return status < 0 ? -1 : 0;
}

int16_t comp_WM_finish()
{
    // A file that could not be completed (a full disk) fails the job: nothing is indexed,
    // marked or moved to the final name.
    const bool writing = winmedia_writing();
    // When nothing was being written, -1 keeps the index and the markers from running and the step
    // fails at the end.
    const int32_t ended = writing ? winmedia_end_writing() : -1;
    if (writing && ended < 0)
        fetch_library_text();
    const int16_t index = ended == 0 ? wm_add_index() : 0;
    const int16_t markers = ended == 0 ? wm_write_chapter_markers() : 0;
    // Results are kept in variables and judged only at the end, so the session is closed and the
    // events reloaded on failure too. The index and markers come before this because they belong
    // to the file just ended.
    winmedia_close_session();
    winmedia_init_session();
    // The preparation trimmed and rescaled the list: the item's own events come back.
    g_event_stream.clear();
    wm_event_cursor = UINT32_MAX;
    if (engine_batch().load_item_events)
        engine_batch().load_item_events();
    if (!writing || ended < 0 || markers != 0 || index < 0)
        return -1;
    return 0;
}
