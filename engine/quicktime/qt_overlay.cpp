// The graphics-overlay track of a QuickTime output.
#include "engine/quicktime/qt_overlay.h"

#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/quicktime/qt_vcompress.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <new>

qt_overlay_writer_rec g_qt_overlay;

namespace {

constexpr int16_t err_max_size = 2239;

constexpr int16_t overlay_depth = 32;
// 0x400 is 1024, the top of the 0 to 1024 quality range.
constexpr int32_t lossless = 0x400;
constexpr uint16_t update_previous = 0x40;
// In front of every other track.
constexpr int16_t front_layer = -32767;
constexpr int16_t straight_alpha = 0x100;

// The buffer belongs to the video path; its presence alone decides whether the job has an overlay.
qt_gworld overlay_buffer() { return video_state.grol_buffer; }

video_size output_size() { return video_get_output_size(g_settings_process); }

// Adds the held-back sample to the overlay media and lets it go.
int16_t add_held_sample()
{
    qt_overlay_writer_rec& o = g_qt_overlay;
    int16_t rc = 0;
    if (o.held_size > 0 && o.media) {
        rc = qt_add_out_media_sample(o.media, o.held.data(), o.held_size, std::max(1, o.held_duration), o.image_desc,
                                     1, o.held_not_sync ? qt_media_sample_not_sync : 0, &o.sample_time);
    }
    // Let go even when adding failed or there is no media, so the same sample is not offered
    // twice.
    o.held.clear();
    o.held_size = 0;
    o.held_duration = 0;
    return rc;
}

}  // namespace

bool qt_overlay_is_active() { return overlay_buffer() != nullptr; }

int16_t qt_overlay_out_create()
{
    // Ended before the record is reset, which would lose the only handle to it here. The reset
    // also clears what qt_overlay_compress_start sets up, so that has to run afterwards.
    if (g_qt_overlay.sequence) qt_compress_sequence_end(g_qt_overlay.sequence);
    g_qt_overlay = qt_overlay_writer_rec{};
    return qt_overlay_make_track();
}

int16_t qt_overlay_make_track()
{
    qt_overlay_writer_rec& o = g_qt_overlay;
    const video_size size = output_size();
    o.track = qt_new_out_track(qt_output_state.movie, qt_fixed(uint16_t(size.width)) << 16,
                               qt_fixed(uint16_t(size.height)) << 16, 0);
    // A missing track counts as a failure even if the library recorded no error.
    if (!o.track) return qt_get_movies_error() ? qt_get_movies_error() : int16_t(-1);
    // The same scale as the main video track, since both take their durations from
    // out_frame_duration.
    const int32_t scale = g_time.out_scale > 0 ? g_time.out_scale : 600;
    if (int16_t rc = qt_new_out_track_media(o.track, qt_video_type, scale)) return rc;
    o.media = qt_out_track_media(o.track);
    if (!o.media) return -1;
    qt_set_out_track_layer(o.track, front_layer);
    static const char name[] = "GraphicsOverlay";
    // The name keeps its terminating zero.
    if (int16_t rc = qt_add_out_track_user_data(o.track, tb_fourcc("name"),
                                                std::vector<uint8_t>(name, name + sizeof name)))
        return rc;
    qt_set_out_media_graphics_mode(o.media, straight_alpha, 65535, 65535, 65535);
    return qt_begin_out_media_edits(o.media);
}

int16_t qt_overlay_compress_start()
{
    qt_overlay_writer_rec& o = g_qt_overlay;
    o.codec_type = tb_fourcc("rle ");
    o.codec_maker = tb_fourcc("appl");
    const video_size size = output_size();
    const int64_t worst = qt_max_compression_size(o.codec_type, size.width, size.height, overlay_depth);
    // Frame sizes are kept as int32_t, so a worst case beyond that range is refused, as is one
    // that could not be determined.
    if (worst <= 0 || worst > INT32_MAX) return process_report(-50, err_max_size);
    if (qt_codec_exists(tb_fourcc("imco"), o.codec_type, o.codec_maker) != 0)
        return process_report(qt_err_no_codec, qt_msg_codec_open);
    try {
        // Reserving the worst case now makes a lack of memory show up before the first frame.
        o.data.reserve(size_t(worst));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    o.flags = update_previous;
    int16_t rc = qt_compress_sequence_begin(&o.sequence, o.codec_type, size.width, size.height, overlay_depth,
                                            lossless, lossless, g_qt_vcompress.key_frame_rate, nullptr);
    // The track is drawn with a straight-alpha mode, which needs the alpha channel kept in the
    // samples.
    if (rc == 0) rc = qt_compress_sequence_keep_alpha(o.sequence, true);
    if (rc != 0) return process_report(rc, qt_msg_sequence_begin);
    if (!o.sequence) return -1;
    // Kept in the record because each held sample is added with this description.
    o.image_desc = qt_sequence_image_description(o.sequence);
    return qt_set_sequence_quality(o.sequence, lossless, lossless);
}

int16_t qt_overlay_compress_frame()
{
    qt_overlay_writer_rec& o = g_qt_overlay;
    if (!o.sequence || !overlay_buffer()) return -1;
    bool key = false;
    int16_t rc = qt_compress_sequence_frame(o.sequence, overlay_buffer(), false, &o.data, &key);
    // A failed frame counts as empty, so stale bytes in the buffer are not written as a sample.
    o.last_size = rc == 0 ? int32_t(o.data.size()) : 0;
    // 0 marks a key frame; qt_overlay_write_frame turns anything else into a non-sync sample.
    o.similarity = key ? 0 : 1;
    return rc;
}

// Keeps overlay samples in step with the video: with 20 units per frame, a picture followed by two
// empty frames is held until it lasts 60. The next picture, or the end of the pass, writes it.
int16_t qt_overlay_write_frame()
{
    qt_overlay_writer_rec& o = g_qt_overlay;
    const int32_t d = g_time.out_frame_duration;
    if (o.last_size == 0) {
        o.held_duration += d;
    } else {
        // Has to come before the assignment below, which replaces the held bytes.
        if (int16_t rc = add_held_sample()) return rc;
        o.held.assign(o.data.begin(), o.data.begin() + o.last_size);
        o.held_duration = d;
        o.held_size = o.last_size;
        o.held_not_sync = o.similarity != 0;
        // Written once: a later frame that compresses to nothing must not write it again.
        o.last_size = 0;
    }
    if (qt_output_last_frame()) return add_held_sample();
    return 0;
}

int16_t qt_overlay_compress_close()
{
    qt_overlay_writer_rec& o = g_qt_overlay;
    // First, because adding the sample needs the image description cleared below and the media
    // still open for edits.
    int16_t rc = add_held_sample();
    if (o.sequence) {
        qt_compress_sequence_end(o.sequence);
        o.sequence = nullptr;
    }
    o.image_desc.clear();
    o.data.clear();
    o.data.shrink_to_fit();
    // Runs even after a failed sample so that the edits are still ended where possible; the
    // earlier error stays the result.
    if (int16_t e = qt_overlay_insert_media(); e != 0 && rc == 0) rc = e;
    // After other passes the track and media stay in the record until qt_overlay_out_create resets
    // it.
    if (qt_output_pass_kind() == 4) g_qt_overlay = qt_overlay_writer_rec{};
    return rc;
}

int16_t qt_overlay_insert_media()
{
    qt_overlay_writer_rec& o = g_qt_overlay;
    if (!o.media) return 0;
    // Inserts no more than the frames written or the media holds: 6000 units written against 5980
    // of media inserts 5980.
    const int64_t written = std::min<int64_t>(g_time.written_item, qt_out_media_duration(o.media));
    if (written > 0) {
        if (int16_t rc = qt_insert_out_media(o.track, -1, 0, written)) return rc;
    }
    return qt_end_out_media_edits(o.media);
}
