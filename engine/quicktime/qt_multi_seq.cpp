/*
 * Compresses the current picture into extra sequences beside the main one and stores each in a
 * movie of its own. g_qt_multi_seq and g_qt_multi_movies are paired by index, and codec, qualities
 * and key frame rate come from the main compressor's record. For each picture qt_multi_seq_frame
 * fills a record's data buffer, then qt_multi_movies_write moves it into a pending sample that
 * reaches the track only when its duration is known. Sequences and movies must both exist before
 * the first write, and qt_multi_seq_finish has to run before qt_multi_movies_close, since it may
 * still add a sample.
 */
#include "engine/quicktime/qt_multi_seq.h"

#include "base/error_hook.h"
#include "engine/avi/avi_out.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_vcompress.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <filesystem>

qt_multi_seq_record g_qt_multi_seq[5];
qt_multi_movie_record g_qt_multi_movies[5];

namespace {

enum class decision { unknown, off, on };
// Cached answer of qt_multi_seq_active; settings changed later have no effect until
// qt_multi_seq_new_job resets it to unknown.
decision g_decision = decision::unknown;

constexpr int16_t err_movie_create = 1502;

// Adds the pending sample to the track and empties the slot, whether or not the add succeeded.
// With nothing pending or no track it returns 0, so callers may flush at any time. The duration
// passed on is at least 1.
int16_t add_held(qt_multi_seq_record& r, qt_multi_movie_record& m)
{
    if (r.pending_size <= 0 || !m.track) return 0;
    const int16_t rc = qt_add_out_media_sample(m.track, r.pending_sample.data(), r.pending_size,
                                               std::max(1, r.pending_duration), r.image_desc, 1,
                                               r.pending_not_sync ? qt_media_sample_not_sync : 0, nullptr);
    r.pending_sample.clear();
    r.pending_size = 0;
    r.pending_duration = 0;
    return rc;
}

// A free name beside the output for extra movie n: the work file's name with " stream n".
std::string extra_movie_path(int n)
{
    const std::filesystem::path work(qt_output_environment().work_path ? qt_output_environment().work_path() : std::string());
    for (int i = 0; i < 1000; ++i) {
        // Numbering starts at 2: for work file "out.mov" and n = 0 the first try is "out stream
        // 2.mov", then "out stream 2 1.mov", "out stream 2 2.mov" and so on.
        const std::string suffix = " stream " + std::to_string(n + 2) + (i ? " " + std::to_string(i) : std::string());
        const std::filesystem::path candidate = work.parent_path() / (work.stem().string() + suffix + ".mov");
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) return candidate.string();
    }
    return std::string();
}

}  // namespace

bool qt_multi_seq_active()
{
    if (g_decision == decision::unknown) {
        int streams = 0;
        for (int16_t n = 0; n < 5; ++n) streams += media_stream_enabled(1, n);
        g_decision = g_settings_current.output_format == 8 && streams > 1 ? decision::on : decision::off;
    }
    return g_decision == decision::on;
}

void qt_multi_seq_new_job() { g_decision = decision::unknown; }

void qt_multi_seq_clear()
{
    // Ends whatever sequences are still open, including those left by a start that failed halfway,
    // before the records that hold their handles are reset.
    for (qt_multi_seq_record& r : g_qt_multi_seq) {
        if (r.sequence) qt_compress_sequence_end(r.sequence);
        r = qt_multi_seq_record{};
    }
}

int16_t qt_multi_seq_start()
{
    const qt_vcompress_rec& main = g_qt_vcompress;
    for (int n = 0; n < qt_multi_seq_in_use; ++n) {
        qt_multi_seq_record& r = g_qt_multi_seq[n];
        r.data_buffer.clear();
        if (main.temporal_quality != 0) r.flags = settings_option_is_on(1, 5, 14) ? 4 : 0x40;
        // A sequence that cannot start is reported by the start itself.
        if (int16_t rc = qt_vcompress_sequence_start(&r.sequence, main.codec_type, &r.image_desc)) return rc;
        if (!r.sequence) return -1;
        if (int16_t rc = qt_set_sequence_quality(r.sequence, int32_t(main.spatial_quality), int32_t(main.temporal_quality))) {
            return rc;
        }
        r.frames_since_key = 1;
    }
    return 0;
}

int16_t qt_multi_seq_frame()
{
    const qt_vcompress_rec& main = g_qt_vcompress;
    int16_t rc = 0;
    for (int n = 0; n < qt_multi_seq_in_use; ++n) {
        qt_multi_seq_record& r = g_qt_multi_seq[n];
        if (!r.sequence) continue;
        if (main.temporal_quality != 0) r.flags &= uint16_t(~0x80);
        // The counter is 1 right after a key frame, so a rate of 3 forces pictures 0, 3, 6: it
        // reads 1, 2, then 3 when the next key is due. Zero temporal quality makes each picture a
        // key frame.
        if (r.frames_since_key == main.key_frame_rate || main.temporal_quality == 0 || !main.first_frame_done ||
            (g_settings_process.begin_end_video_high_quality_frames_last && qt_output_last_frame())) {
            r.flags |= 0x80;
            r.frames_since_key = 1;
        }
        bool key = false;
        rc = qt_vcompress_compress_current(r.sequence, (r.flags & 0x80) != 0, &r.data_buffer, &key);
        // Size 0, from a failure or from a compressor that produced nothing, is what
        // qt_multi_movies_write takes as a dropped frame.
        r.frame_size = rc == 0 ? int32_t(r.data_buffer.size()) : 0;
        r.similarity = key ? 0 : 1;
        // Counts from the key frame the compressor reports, not the one requested, so a key frame
        // it chose itself also restarts the interval.
        r.frames_since_key = key ? 1 : r.frames_since_key + 1;
    }
    return rc;
}

int16_t qt_multi_seq_finish()
{
    for (int n = 0; n < qt_multi_seq_in_use; ++n) {
        qt_multi_seq_record& r = g_qt_multi_seq[n];
        // Flushes a sample still pending. This must come before the image description is cleared
        // below, because the add passes it along.
        if (int16_t rc = add_held(r, g_qt_multi_movies[n])) return rc;
        if (r.sequence) {
            qt_compress_sequence_end(r.sequence);
            r.sequence = nullptr;
        }
        (void)qt_msg_sequence_end;  // ending a sequence cannot fail here
        r.image_desc.clear();
        r.data_buffer.clear();
        r.pending_sample.clear();
    }
    if (qt_output_pass_kind() == 4) qt_multi_seq_clear();
    return 0;
}

int16_t qt_multi_movies_create()
{
    // Only forgets the old records without disposing their movies, so movies of an earlier run
    // have to be closed first.
    for (qt_multi_movie_record& m : g_qt_multi_movies) m = qt_multi_movie_record{};
    for (int n = 0; n < qt_multi_seq_in_use; ++n) {
        qt_multi_movie_record& m = g_qt_multi_movies[n];
        m.path = extra_movie_path(n);
        const int32_t scale = g_time.out_scale > 0 ? g_time.out_scale : 600;
        if (int16_t rc = qt_create_out_movie(m.path.c_str(), scale, &m.movie)) {
            error_report(rc, err_movie_create);
            return -999;
        }
        if (qt_set_out_movie_time_scale(m.movie, scale) != 0) {
            error_report(qt_get_movies_error(), qt_msg_time_scale);
            return -999;
        }
        const settings_record& s = g_settings_process;
        // Track dimensions are 16.16 fixed point: a width of 320 becomes 0x01400000.
        m.track = qt_new_out_track(m.movie, qt_fixed(uint16_t(s.video_encode_image_size_width)) << 16,
                                   qt_fixed(uint16_t(s.video_encode_image_size_height)) << 16, 0);
        if (!m.track) return qt_get_movies_error();
        if (int16_t rc = qt_new_out_track_media(m.track, qt_video_type, scale)) return rc;
        if (int16_t rc = qt_begin_out_media_edits(m.track)) return rc;
    }
    return 0;
}

// Runs one frame behind: a sample is added when the next one arrives, because only then is its
// duration final. With d = 20, picture A followed by one dropped frame is held at 40 and is added
// with that duration when picture B comes.
int16_t qt_multi_movies_write()
{
    const int32_t d = g_time.out_frame_duration;
    for (int n = 0; n < qt_multi_seq_in_use; ++n) {
        qt_multi_seq_record& r = g_qt_multi_seq[n];
        qt_multi_movie_record& m = g_qt_multi_movies[n];
        if (r.frame_size != 0) {
            if (int16_t rc = add_held(r, m)) return rc;
            r.pending_sample.assign(r.data_buffer.begin(), r.data_buffer.begin() + r.frame_size);
            r.pending_duration = d;
            r.pending_size = r.frame_size;
            r.pending_not_sync = r.similarity != 0;
        } else {
            // A frame the compressor dropped lengthens the one before it.
            r.pending_duration += d;
        }
        // No later picture will push the last one out, so it is added at once; this also covers a
        // last frame that was dropped, after its time has been counted.
        if (qt_output_last_frame()) {
            if (int16_t rc = add_held(r, m)) return rc;
        }
    }
    return 0;
}

int16_t qt_multi_movies_close()
{
    int16_t first_error = 0;
    // Keeps the first error while the loop goes on, so one failing movie does not stop the others
    // from being completed and disposed.
    const auto keep = [&](int16_t rc) {
        if (first_error == 0) first_error = rc;
    };
    for (int n = 0; n < qt_multi_seq_in_use; ++n) {
        qt_multi_movie_record& m = g_qt_multi_movies[n];
        if (!m.movie) continue;
        const int64_t media = m.track ? qt_out_media_duration(m.track) : 0;
        // The inserted length is capped at the time written for the item: media of 620 with 600
        // written inserts 600. Empty media inserts nothing.
        if (m.track && media > 0) keep(qt_insert_out_media(m.track, -1, 0, std::min<int64_t>(media, g_time.written_item)));
        if (m.track) keep(qt_end_out_media_edits(m.track));
        keep(qt_add_out_movie_resource(m.movie));
        qt_dispose_out_movie(m.movie);
        // The reset makes a second close skip this movie, and leaves no track for add_held to
        // write to.
        m = qt_multi_movie_record{};
    }
    return first_error;
}
