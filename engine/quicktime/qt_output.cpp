// The QuickTime output movie while a job runs.
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_multi_seq.h"

#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_overlay.h"
#include "engine/quicktime/qt_vcompress.h"
#include "settings/settings_option.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Shared with the overlay writer, which adds its track to the same movie.
qt_output_state_rec qt_output_state;

namespace {

constexpr int16_t err_create_movie = 1502;

settings_record& output_job() { return g_settings_process; }

bool video_on()
{
    const auto& f = qt_output_environment().video_on;
    return f ? f() : true;
}

bool audio_on()
{
    const auto& f = qt_output_environment().audio_on;
    return f ? f() : true;
}

void item_done(int16_t result)
{
    if (const auto& f = qt_output_environment().batch_item_done) f(result);
}

// The track's size is the frames' own: the setting's image size only while that option is on,
// else the cropped source's.
qt_fixed output_width() { return qt_fixed(uint16_t(video_get_output_size(output_job()).width)) << 16; }
// A qt_fixed carries 16 fraction bits: a height of 480 becomes 480 << 16 = 31457280.
qt_fixed output_height() { return qt_fixed(uint16_t(video_get_output_size(output_job()).height)) << 16; }

}  // namespace

qt_output_env& qt_output_environment()
{
    static qt_output_env env;
    return env;
}

void qt_output_clear() { qt_output_state = qt_output_state_rec{}; }

// Builds the movie in dependency order: the file and its time scale first, then metadata and
// tracks. Failures of the first two steps are reported here and give -999; a failed video or sound
// track instead ends the batch item with its own code, which is also returned.
int16_t qt_media_out_create()
{
    const auto& work_path = qt_output_environment().work_path;
    std::string path = work_path ? work_path() : std::string();
    // Without an output scale the movie runs at 600 units per second, the same fallback the video
    // media uses, so frame durations mean the same in both.
    int16_t rc = qt_create_out_movie(path.c_str(), g_time.out_scale > 0 ? g_time.out_scale : 600, &qt_output_state.movie);
    if (rc != 0) {
        error_report(rc, err_create_movie);
        return -999;
    }
    if (g_time.out_scale > 0 && qt_set_out_movie_time_scale(qt_output_state.movie, g_time.out_scale) != 0) {
        error_report(qt_get_movies_error(), qt_msg_time_scale);
        return -999;
    }
    qt_out_write_metadata();
    // Has to precede qt_video_out_create, so that this track becomes video track 1.
    qt_media_create_hiq_track();
    if (video_on()) {
        rc = qt_video_out_create();
        // The extra movies are made only once the main video track exists; their failure ends the
        // item just as the track's would.
        if (rc == 0 && qt_multi_seq_active()) rc = qt_multi_movies_create();
        if (rc != 0) {
            item_done(rc);
            return rc;
        }
    }
    if (audio_on()) {
        rc = qt_acompress_out_create();
        if (rc != 0) {
            item_done(rc);
            return rc;
        }
        return qt_acompress_out_write_setup();
    }
    return 0;
}

namespace {

// The setting's texts are UTF-8: a text with bytes past ASCII carries a packed ISO language
// code ('und'), which tells readers it is UTF-8; code 0 would make it Mac Roman to them.
int16_t text_language(const std::string& text)
{
    // Plain char may be signed, so the byte is compared unsigned: the first byte of a UTF-8 é,
    // 0xC3, would otherwise be negative and pass for ASCII.
    for (char c : text)
        if (uint8_t(c) >= 0x80) return 0x55C4;
    return 0;
}

}  // namespace

// Writes only for output format 1 and an existing movie. The first text that cannot be added ends
// the whole run without an error, so the texts after it are left out and the job goes on.
void qt_out_write_metadata()
{
    if (g_settings_current.output_format != 1 || !qt_output_state.movie) return;
    const settings_record& s = output_job();
    // The literals are split after \xa9 where the next letter is a hex digit; unsplit, "\xa9aut"
    // would read the a as part of the escape.
    const struct {
        const char* value;
        tb_ostype type;
    } fixed[] = {{s.metadata_title_value, tb_fourcc("\xa9nam")},
                 {s.metadata_author_value, tb_fourcc("\xa9" "aut")},
                 {s.metadata_copyright_value, tb_fourcc("\xa9" "cpy")},
                 {s.metadata_album_value, tb_fourcc("\xa9" "alb")},
                 {s.metadata_software_value, tb_fourcc("\xa9" "swr")}};
    for (int i = 0; i < 5; ++i) {
        // Options 1 to 5 switch these fixed texts; the free entries below follow on with 6 to 24.
        if (fixed[i].value[0] && settings_option_is_on(1, 11, uint8_t(i + 1))) {
            // Reads at most 128 bytes, so a field filled to the end without a terminating zero is
            // still bounded.
            std::string text(fixed[i].value, strnlen(fixed[i].value, 128));
            if (qt_add_out_user_data_text(qt_output_state.movie, fixed[i].type, text, text_language(text)) != 0) return;
        }
    }
    // Entries 1 to 19; the record's twentieth is not written.
    for (int k = 0; k < 19; ++k) {
        const settings_metadata_entry& e = s.metadata_other[k];
        if (e.value[0] && settings_option_is_on(1, 11, uint8_t(6 + k))) {
            std::string key(e.type, strnlen(e.type, 128));
            std::string text(e.value, strnlen(e.value, 128));
            if (qt_add_out_user_data_text(qt_output_state.movie, qt_metadata_type_for_key(key.c_str()), text,
                                          text_language(text)) != 0) {
                return;
            }
        }
    }
}

tb_ostype qt_metadata_type_for_key(const char* key)
{
    static const struct {
        const char* key;
        const char code[5];
    } table[] = {
        {"title", "\xa9nam"}, {"author", "\xa9" "aut"}, {"copyright", "\xa9" "cpy"}, {"album", "\xa9" "alb"},
        {"software", "\xa9swr"}, {"artist", "\xa9" "ART"}, {"comment", "\xa9" "cmt"}, {"creation date", "\xa9" "day"},
        {"description", "\xa9" "des"}, {"director", "\xa9" "dir"}, {"disclaimer", "\xa9" "dis"}, {"edit date", "\xa9" "ed1"},
        {"host", "\xa9hst"}, {"information", "\xa9inf"}, {"keywords", "\xa9key"}, {"make", "\xa9mak"},
        {"model", "\xa9mod"}, {"original format", "\xa9" "fmt"}, {"original source", "\xa9src"},
        {"performers", "\xa9prf"}, {"producer", "\xa9prd"}, {"product", "\xa9PRD"},
        {"special playback reqs", "\xa9req"}, {"warning", "\xa9wrn"}, {"writer", "\xa9wrt"},
    };
    std::string lower(key ? key : "");
    // std::tolower is undefined for negative values, hence the cast of each byte.
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    for (const auto& row : table) {
        if (lower == row.key) return tb_fourcc(row.code);
    }
    return tb_fourcc("????");
}

// The state's pointers are cleared first and set only after the media is open for edits. After a
// failure, or with video off, they stay null, which makes qt_video_out_flush and
// qt_video_out_close do nothing.
int16_t qt_video_out_create()
{
    qt_output_state.video_track = nullptr;
    qt_output_state.video_media = nullptr;
    if (!video_on()) return 0;
    qt_out_track t = qt_new_out_track(qt_output_state.movie, output_width(), output_height(), 0);
    if (!t) return qt_get_movies_error();
    if (int16_t rc = qt_new_out_track_media(t, qt_video_type, g_time.out_scale > 0 ? g_time.out_scale : 600)) return rc;
    if (int16_t rc = qt_begin_out_media_edits(t)) return rc;
    qt_output_state.video_track = t;
    qt_output_state.video_media = qt_out_track_media(t);
    return 0;
}

// Holds each sample back until the next one arrives, so that its duration is final. With 20 units
// per frame, a sample, an empty frame and another sample write the first with 40 units and leave
// the second pending with 20. The overlay and the extra movies follow the same frame, and the
// clock moves last.
int16_t qt_video_out_write_frame()
{
    if (!video_on()) return 0;
    qt_vcompress_rec& v = g_qt_vcompress;
    int32_t d = g_time.out_frame_duration;
    if (v.sample_delay > 0) {
        // The frame's sample may come out later: the frame keeps its duration until then.
        if (!v.late_frames.empty() && !v.late_frames.back().timed) {
            v.late_frames.back().duration = d;
            v.late_frames.back().timed = true;
        }
        if (int16_t rc = qt_video_out_write_late()) return rc;
    } else if (v.frame_size == 0) {
        v.pending_duration += d;
    } else {
        // The previous sample has to go out before its buffer and duration are replaced.
        if (int16_t rc = qt_video_out_flush()) return rc;
        v.pending_sample.assign(v.data_buffer.begin(), v.data_buffer.begin() + v.frame_size);
        v.pending_desc = v.image_desc;
        v.pending_duration = d;
        v.pending_size = v.frame_size;
        v.pending_sync = v.similarity == 0;
    }
    if (qt_overlay_is_active()) {
        if (int16_t rc = qt_overlay_write_frame()) return rc;
    }
    const auto& last = qt_output_environment().last_frame;
    if (last && last()) {
        // No later frame will push the pending sample out, so it is written now.
        if (int16_t rc = qt_video_out_flush()) return rc;
    }
    if (qt_multi_seq_active()) {
        if (int16_t rc = qt_multi_movies_write()) return rc;
    }
    // Counted only once everything for the frame succeeded. qt_video_out_close and the overlay
    // insert no more media than written_item.
    g_time.written_item += d;
    g_time.written_start += d;
    return 0;
}

int16_t qt_video_out_write_late()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // Stops at the first frame that lacks its sample or its duration, even if later ones are
    // ready; samples enter the media in frame order.
    while (!v.late_frames.empty() && v.late_frames.front().has_sample && v.late_frames.front().timed) {
        qt_late_frame& f = v.late_frames.front();
        if (int16_t rc = qt_video_out_flush()) return rc;
        // The swap takes over the bytes without a copy; the entry is popped below, so what it
        // receives does not matter.
        v.pending_sample.swap(f.sample);
        v.pending_desc = v.image_desc;
        v.pending_duration = f.duration;
        v.pending_size = int32_t(v.pending_sample.size());
        v.pending_sync = f.key;
        v.late_frames.pop_front();
    }
    return 0;
}

int16_t qt_video_out_flush()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    if (v.pending_size <= 0 || !qt_output_state.video_media) return 0;
    // A sample lasts at least one unit, even if its frames added up to 0. The pending data is
    // dropped even when adding fails, so a repeated flush cannot write it twice.
    int16_t rc = qt_add_out_media_sample(qt_output_state.video_media, v.pending_sample.data(), v.pending_size,
                                         std::max(1, v.pending_duration), v.pending_desc, 1,
                                         v.pending_sync ? 0 : qt_media_sample_not_sync, nullptr);
    v.pending_sample.clear();
    v.pending_size = 0;
    v.pending_duration = 0;
    return rc;
}

// Puts the written media into the track and ends the edits. It does not flush, so a pending sample
// has to be written before this call.
int16_t qt_video_out_close()
{
    qt_out_media m = qt_output_state.video_media;
    if (!m) return 0;
    int64_t written = std::min<int64_t>(g_time.written_item, qt_out_media_duration(m));
    if (written > 0) {
        if (int16_t rc = qt_insert_out_media(qt_output_state.video_track, -1, 0, written)) return rc;
    }
    const auto& pass = qt_output_environment().pass_kind;
    // Holds and load settings apply to the final pass alone (kind 4, or no hook). The load
    // settings come after the holds because preloading covers the track's duration, which the
    // holds change.
    if (!pass || pass() == 4) {
        if (qt_output_job_error() == 0) qt_video_out_adjust_ends();
        qt_track_apply_load_settings(qt_output_state.video_track, qt_video_type);
    }
    return qt_end_out_media_edits(m);
}

// Works out two extensions in time-scale units, a for the start and b for the end, and stretches
// the first and last samples by them. Without usable samples it returns early and the start
// extension is not passed on.
void qt_video_out_adjust_ends()
{
    int32_t a = 0;
    int32_t b = 0;
    qt_out_track t = qt_output_state.video_track;
    if (video_on() && t) {
        const settings_record& s = output_job();
        double scale = g_time.out_video_scale > 0 ? g_time.out_video_scale : qt_out_movie_time_scale(qt_output_state.movie);
        if (settings_option_is_on(1, 9, 3)) {
            // Hold durations are in 1/10000 second: 20000 is 2 seconds, or 1200 units at scale
            // 600.
            if (s.begin_end_hold_first) a = int32_t(s.begin_end_hold_first_duration / 10000.0 * scale);
            if (s.begin_end_hold_last) b = int32_t(s.begin_end_hold_last_duration / 10000.0 * scale);
        }
        int32_t first_t = 0, first_d = 0, last_t = 0, last_d = 0;
        bool has_first = qt_out_track_next_sample(t, 0, false, &first_t, &first_d);
        bool has_last = qt_out_track_next_sample(t, qt_out_track_duration(t), true, &last_t, &last_d);
        if (!has_first || !has_last) return;
        int32_t rate = g_qt_vcompress.data_rate;
        if (settings_option_is_on(1, 9, 4) && s.begin_end_video_high_quality_frames_first && rate != 0) {
            int32_t size = 0;
            qt_out_media_sample_info(qt_output_state.video_media, 1, nullptr, nullptr, &size, nullptr);
            // The first picture has to stand as long as its bytes take to arrive: 100000 bytes at
            // 50000 per second need 2 seconds, 1200 units at scale 600, less the 20 units it may
            // already last, so 1180. The longer of this and the hold counts.
            a = std::max(a, int32_t(double(size) / rate * scale - first_d));
        }
        bool same = first_t == last_t;
        // Without an end hold, after an error or with a single sample, the end is trimmed to the
        // source's length instead: a 10 second source ends at 6000 units at scale 600, so a track
        // of 6020 loses 20.
        if (b == 0 || qt_output_job_error() != 0 || same) {
            int32_t end = g_time.src_scale > 0 ? int32_t(double(g_time.src_duration) / g_time.src_scale * scale + 0.5) : 0;
            int32_t duration = qt_out_track_duration(t);
            if (end > 0 && end < duration) qt_delete_out_track_segment(t, end, duration - end);
        } else {
            // The end is stretched before the start, since a longer first sample would move the
            // last one and make last_t stale.
            qt_scale_out_track_segment(t, last_t, last_d, last_d + b);
        }
        if (a != 0 && qt_output_job_error() == 0) qt_scale_out_track_segment(t, first_t, first_d, first_d + a);
    }
    if (const auto& f = qt_output_environment().set_video_start_extension) f(a);
}

void qt_track_kind_load_flags(tb_ostype media_type, bool* high_quality, bool* preload)
{
    const settings_record& s = output_job();
    *high_quality = media_type == qt_video_type && s.output_quicktime_video_track_high_quality;
    *preload = false;
    const struct {
        tb_ostype type;
        uint8_t preload;
    } kinds[] = {
        {qt_video_type, s.tracks_video_tracks_preload},    {qt_sound_type, s.tracks_audio_tracks_preload},
        {qt_text_type, s.tracks_text_tracks_preload},      {tb_fourcc("musi"), s.tracks_music_preload},
        {tb_fourcc("sprt"), s.tracks_sprite_preload},      {tb_fourcc("qd3d"), s.tracks_threed_preload},
        {tb_fourcc("MPEG"), s.tracks_mpeg_preload},        {tb_fourcc("tmcd"), s.tracks_timecode_preload},
        {s.tracks_other_tracks_1_type, s.tracks_other_tracks_1_preload},
        {s.tracks_other_tracks_2_type, s.tracks_other_tracks_2_preload},
    };
    // The first match wins, so a custom type equal to a built-in one has no effect; a type in no
    // row keeps preload off.
    for (const auto& k : kinds) {
        if (k.type == media_type) {
            *preload = k.preload != 0;
            return;
        }
    }
}

void qt_track_apply_load_settings(qt_out_track track, tb_ostype media_type)
{
    bool high_quality = false;
    bool preload = false;
    qt_track_kind_load_flags(media_type, &high_quality, &preload);
    // With neither flag set the track keeps the load settings it has.
    if (!high_quality && !preload) return;
    qt_set_out_track_load_settings(track, 0, preload ? qt_out_track_duration(track) : 0, 1, high_quality ? 0x100 : 0);
}
