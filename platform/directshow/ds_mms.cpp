/*
 * Opens a file through the movie layer, picks the one track the stream reads, and converts between
 * the track's media units, the movie's time scale and the caller's 100 ns units. Creating fixes
 * the purpose; opening fills in the track and, for sound, a converter, and duration and seeking
 * need that track. A seek only resets the reading position kept in the record, and the next update
 * of a sample reads from there. Durations and seeks both apply the presentation shift, so they
 * count from the same zero as the picture times.
 */
#include "platform/directshow/ds_internal.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <new>

namespace {

constexpr int64_t stream_units = 10000000;

// The first enabled track of the purpose's media type.
qt_track_rec* primary_track(qt_movie movie, ds_purpose purpose)
{
    return qt_movie_ind_track_type(movie, 1, purpose == ds_primary_video ? qt_video_type : qt_sound_type);
}

// The sound is handed out at the file's own rate, in one or two channels (more are mixed down
// to two).
int32_t open_sound(ds_mms s)
{
    s->rate = s->track->sample_rate;
    s->channels = int16_t(std::clamp(s->track->channels, 1, 2));
    s->bits = s->track->bits == 8 ? 8 : 16;
    // The clamp has already turned 0 channels into 1, so the track's own count is checked here.
    if (s->rate <= 0 || s->track->channels <= 0) return ds_fail(qt_err_codec, "the sound has no rate or no channels");
    if (int16_t error = qt_sound_converter_open_hz(s->channels, s->rate, &s->sound)) return error;
    return qt_sound_converter_rewind(s->sound, s->movie);
}

}  // namespace

int64_t ds_held_length(const qt_track_rec* track)
{
    return track->type == qt_sound_type ? track->sound_frames : int64_t(track->samples.size());
}

bool ds_cut_short(const qt_track_rec* track) { return track->stated_length > ds_held_length(track); }

// A stream cut short lasts as long as its header says: reading it then fails where its
// samples end, instead of ending early as if it were whole.
int64_t ds_stated_media_duration(const qt_track_rec* track)
{
    if (!ds_cut_short(track) || track->media_duration <= 0) return track->media_duration;
    if (track->type == qt_sound_type) return track->stated_length;
    // Stretches the length by stated over held pictures: 50 held of 100 stated, lasting 2000
    // units, give 4000.
    return av_rescale(track->media_duration, track->stated_length, ds_held_length(track));
}

int64_t ds_presentation_shift(const qt_track_rec* track)
{
    const qt_movie_rec* movie = track->movie;
    for (const qt_edit_span& e : track->edits) {
        if (e.media_time < 0) continue;
        // The edit's place is in movie units: a start of 300 at 600 a second is 12000 units of a
        // 24000 media scale. With a media time of 2000 the shift is -10000, so that picture shows
        // at 12000, half a second in.
        const int64_t lead = movie && movie->time_scale > 0
                                 ? av_rescale(e.movie_start, track->media_scale, movie->time_scale)
                                 : 0;
        return e.media_time - lead;
    }
    return 0;
}

int64_t ds_presentation_duration(const qt_track_rec* track)
{
    int64_t duration = std::max<int64_t>(ds_stated_media_duration(track) - ds_presentation_shift(track), 0);
    const qt_movie_rec* movie = track->movie;
    if (!movie || !movie->is_mov || movie->time_scale <= 0) return duration;
    for (const qt_edit_span& e : track->edits) {
        if (e.media_time < 0) continue;
        // The edit can shorten the duration but not lengthen it, and only the first one that shows
        // media counts.
        return std::min(duration, av_rescale(e.movie_duration, track->media_scale, movie->time_scale));
    }
    return duration;
}

int32_t ds_fail(int16_t code, const char* detail)
{
    qt_set_error(code, detail);
    return code;
}

int64_t ds_media_to_stream(const qt_track_rec* track, int64_t media_time)
{
    return av_rescale_rnd(media_time, stream_units, track->media_scale, AV_ROUND_NEAR_INF);
}

int64_t ds_stream_to_media(const qt_track_rec* track, int64_t stream_time)
{
    return av_rescale_rnd(stream_time, track->media_scale, stream_units, AV_ROUND_DOWN);
}

int32_t ds_mms_create(ds_purpose purpose, ds_mms* out)
{
    *out = new (std::nothrow) ds_mms_rec;
    if (!*out) return ds_fail(tb_err_memfull, "out of memory");
    (*out)->purpose = purpose;
    return ds_ok;
}

int32_t ds_mms_open_file(ds_mms s, const char* path)
{
    // Once a movie is held another open is refused, even if no track was found in it; trying
    // another file takes a new stream.
    if (!s || s->movie) return ds_fail(tb_err_param, "no stream, or a stream already open");
    if (int16_t error = qt_open_movie(path, &s->movie)) return error;
    s->track = primary_track(s->movie, s->purpose);
    if (!s->track || s->track->samples.empty()) {
        return ds_fail(s->purpose == ds_primary_video ? qt_err_no_video_track : qt_err_no_sound_track,
                       "the file has no such stream");
    }
    if (s->purpose == ds_primary_audio) return open_sound(s);
    return ds_ok;
}

int32_t ds_mms_get_duration(ds_mms s, int64_t* duration)
{
    *duration = 0;
    if (!s || !s->track) return ds_fail(tb_err_param, "the stream is not open");
    *duration = ds_media_to_stream(s->track, ds_presentation_duration(s->track));
    return ds_ok;
}

int32_t ds_mms_seek(ds_mms s, int64_t position)
{
    if (!s || !s->track) return ds_fail(tb_err_param, "the stream is not open");
    if (s->purpose == ds_primary_audio) {
        // The counters go back together with the converter: a stale delivered count would let the
        // priming through, and a stale sound_ended would end the sound at once.
        if (position != 0) return ds_fail(tb_err_param, "sound is only read from its start again");
        s->pending.clear();
        s->pending_at = 0;
        s->delivered = 0;
        s->dropped = 0;
        s->first_position = -1;
        s->sound_ended = false;
        return qt_sound_converter_rewind(s->sound, s->movie);
    }
    const std::vector<qt_sample>& samples = s->track->samples;
    const int64_t time = ds_stream_to_media(s->track, std::max<int64_t>(position, 0)) + ds_presentation_shift(s->track);
    // Needs the samples in rising time order. With pictures at 0, 1001 and 2002, time 1500 finds
    // the third and steps back to the second; a time past the end gives the last picture.
    auto after = std::upper_bound(samples.begin(), samples.end(), time,
                                  [](int64_t t, const qt_sample& sample) { return t < sample.time; });
    s->next_picture = after == samples.begin() ? 0 : (after - samples.begin()) - 1;
    return ds_ok;
}

void ds_mms_release(ds_mms s)
{
    if (!s) return;
    qt_sound_converter_close(s->sound);
    qt_dispose_movie(s->movie);
    delete s;
}
