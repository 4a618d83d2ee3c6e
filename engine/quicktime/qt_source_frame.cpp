// Single pictures of the source compressed outside the encoding passes: the high-quality
// first and last frames of a movie, and its web poster picture.
#include "engine/quicktime/qt_output.h"

#include "base/kx_exception.h"
#include "engine/engine_hooks.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_output_env.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_option.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <new>

namespace {

settings_record& frame_job() { return g_settings_process; }

constexpr int8_t hiq_type_jpeg = 2;
constexpr int16_t no_layer_in_front = -1;

// The job asks for high-quality first or last frames of the given kind.
bool hiq_frames_wanted(bool* first, bool* last)
{
    const settings_record& s = frame_job();
    const bool on = settings_option_is_on(1, 9, 4);
    *first = on && s.begin_end_video_high_quality_frames_first;
    *last = on && s.begin_end_video_high_quality_frames_last;
    return (*first || *last) && s.begin_end_video_high_quality_frames_type == hiq_type_jpeg;
}

// Compresses the picture of the buffer (its output-size corner) as one key frame.
int16_t compress_picture(qt_gworld picture, tb_ostype codec, int32_t quality, std::vector<uint8_t>* data,
                         std::vector<uint8_t>* description)
{
    return qt_compress_picture(picture, g_video_filters.output_size[1], g_video_filters.output_size[0], codec, quality,
                               data, description);
}

// The video path's steps for one picture; the caller closes the path.
int16_t filter_source_picture(int32_t time)
{
    if (int16_t rc = video_source_start()) return rc;
    if (engine_source().init) {
        if (int16_t rc = engine_source().init()) return rc;
    }
    if (g_time.video_scale > 0) g_video_timing.time_scale = g_time.video_scale;
    if (int16_t rc = video_start()) return rc;
    if (int16_t rc = video_read_source_frame(video_state.source_buffer, time)) return rc;
    g_time.video_pos = time;
    g_video_timing.current_time = time;
    return video_filter_one_frame();
}

int32_t to_video_scale(int64_t time, int32_t scale)
{
    if (scale <= 0 || g_time.video_scale <= 0) return int32_t(time);
    return int32_t((time * g_time.video_scale + scale / 2) / scale);
}

// Adds one compressed picture as a key frame of `duration` at `track_time` of the track.
int16_t add_picture(qt_out_track track, const std::vector<uint8_t>& data, const std::vector<uint8_t>& description,
                    int32_t track_time, int32_t duration)
{
    qt_out_media media = qt_out_track_media(track);
    int64_t at = 0;
    int16_t rc = qt_begin_out_media_edits(media);
    if (rc == 0)
        rc = qt_add_out_media_sample(media, data.data(), int32_t(data.size()), duration, description, 1, 0, &at);
    if (rc == 0) rc = qt_insert_out_media(track, track_time, at, duration);
    const int16_t end = qt_end_out_media_edits(media);
    return rc != 0 ? rc : end;
}

}  // namespace

int16_t qt_compress_picture(qt_gworld picture, int32_t width, int32_t height, tb_ostype codec, int32_t quality,
                            std::vector<uint8_t>* data, std::vector<uint8_t>* description)
{
    if (!picture) return -1;
    qt_image_sequence sequence = nullptr;
    int16_t rc = qt_compress_sequence_begin(&sequence, codec, width, height, 0, std::clamp(quality, 0, 1024), 0, 0,
                                            nullptr);
    if (rc != 0) return rc;
    bool key = false;
    std::vector<uint8_t> bytes;
    rc = qt_compress_sequence_frame(sequence, picture, true, &bytes, &key);
    if (rc == 0 && bytes.empty()) rc = -8960;
    if (rc == 0) {
        *description = qt_sequence_image_description(sequence);
        // The description tells the size of the one picture it describes.
        if (description->size() >= 48) put_be32(description->data() + 44, uint32_t(bytes.size()));
        *data = std::move(bytes);
    }
    qt_compress_sequence_end(sequence);
    return rc;
}

int16_t qt_compress_source_frame(int32_t time, std::vector<uint8_t>* data, std::vector<uint8_t>* description,
                                 int32_t quality, tb_ostype codec, tb_ostype maker)
{
    (void)maker;  // one encoder a codec here, whoever made it
    const video_engine_hooks& video = video_installed_engine_hooks();
    if (!data || !description || !video.get_source || !video.get_source()) return -1;
    const uint8_t preview = video_state.dynamic_preview;
    video_state.dynamic_preview = 1;
    int16_t rc = 0;
    try {
        rc = filter_source_picture(time);
        if (rc == 0) rc = compress_picture(video_state.final_buffer, codec, quality, data, description);
    } catch (const kx_exception& e) {
        rc = e.code != 0 ? e.code : int16_t(-1);
    } catch (const std::bad_alloc&) {
        rc = -108;
    }
    video_close(1);
    video_state.dynamic_preview = preview;
    return rc;
}

int16_t qt_media_create_hiq_track()
{
    settings_record& s = frame_job();
    const bool effects = settings_option_is_on(1, 4, 8) &&
                         std::any_of(std::begin(s.video_process_quicktime_effects_enabled),
                                     std::end(s.video_process_quicktime_effects_enabled), [](uint8_t e) { return e != 0; });
    // Effects are drawn over the main track only: the pictures stay in the sequence.
    if (effects) s.begin_end_video_high_quality_frames_type = 1;
    bool first = false, last = false;
    const auto& video_on = qt_output_environment().video_on;
    if ((video_on && !video_on()) || !qt_output_state.movie || !hiq_frames_wanted(&first, &last)) return 0;
    // The same size as the main track's frames, which these stand in for.
    const video_size size = video_get_output_size(s);
    qt_out_track track = qt_new_out_track(qt_output_state.movie, qt_fixed(uint16_t(size.width)) << 16,
                                          qt_fixed(uint16_t(size.height)) << 16, 0);
    if (!track) return qt_get_movies_error();
    static const char name[] = "HiQualityTrack";
    qt_add_out_track_user_data(track, tb_fourcc("name"), std::vector<uint8_t>(name, name + sizeof name));
    qt_set_out_track_layer(track, no_layer_in_front);
    return qt_new_out_track_media(track, qt_video_type, g_time.out_scale > 0 ? g_time.out_scale : 600);
}

int16_t qt_out_add_hiq_frames()
{
    const settings_record& s = frame_job();
    const int32_t quality = int32_t(s.begin_end_video_high_quality_frames_quality * 0.01 * 1024 - 256);
    qt_out_movie movie = qt_output_state.movie;
    qt_out_track main = movie ? qt_out_movie_ind_track_type(movie, 2, qt_video_type) : nullptr;
    qt_out_track hiq = movie ? qt_out_movie_ind_track_type(movie, 1, qt_video_type) : nullptr;
    bool first = false, last = false;
    if (!main || !hiq || !hiq_frames_wanted(&first, &last)) return 0;
    const int32_t movie_scale = qt_out_movie_time_scale(movie);
    const tb_ostype jpeg = tb_fourcc("jpeg"), apple = tb_fourcc("appl");
    int16_t result = 0;
    std::vector<uint8_t> data, description;
    int32_t t = 0, d = 0;
    // A picture that cannot be made leaves its place to the main track's frame.
    if (first && qt_out_track_next_sample(main, 0, false, &t, &d) &&
        qt_compress_source_frame(to_video_scale(t, movie_scale), &data, &description, quality, jpeg, apple) == 0)
        result = add_picture(hiq, data, description, 0, d);
    if (last && qt_out_track_next_sample(main, qt_out_track_duration(main), true, &t, &d) && t != 0) {
        // The picture the source ends on: its last one.
        const int32_t end = std::max(0, to_video_scale(g_time.src_duration, g_time.src_scale) - 1);
        if (qt_compress_source_frame(end, &data, &description, quality, jpeg, apple) == 0)
            result = add_picture(hiq, data, description, t, d);
    }
    return result;
}
