// Edit lists of written tracks: inserting media, deleting and scaling runs of track time.
#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_out_atoms.h"

#include <algorithm>

namespace {

// Edits the edit list of a written track, the ordered runs that say which media plays when; the
// sample data is not touched. An edit's duration is in movie units and its start in media units,
// and a negative media start marks an empty edit that shows nothing. Track positions are not
// stored but found by adding up durations, so adding or erasing an edit shifts the ones behind it.
// Inserting, deleting and scaling first use split_at to put edit borders where their run begins or
// ends, then handle whole edits.
int64_t to_media(const qt_out_track_rec* t, int64_t movie_units, int32_t rate)
{
    int64_t media_units = qt_rescale(movie_units, t->movie->time_scale, t->media_scale);
    // The rate is 16.16 fixed point. At 0x8000, half speed, 300 movie units at a scale of 600
    // cover 7500 units of a media at 30000, not 15000.
    return media_units * rate / 0x10000;
}

// Makes an edit begin at `time` (splitting the one that spans it, or padding the track with
// an empty edit) and returns its index.
size_t split_at(qt_out_track_rec* t, int64_t time)
{
    int64_t start = 0;
    for (size_t i = 0; i < t->edits.size(); ++i) {
        qt_out_edit& e = t->edits[i];
        // A border that exists already is used as it is, so no edit of zero length arises.
        if (time == start) return i;
        if (time < start + e.duration) {
            int64_t head = time - start;
            qt_out_edit tail = e;
            tail.duration = e.duration - head;
            if (e.media_time >= 0) tail.media_time = e.media_time + to_media(t, head, e.rate);
            // The head is shortened before the insertion, which may move the vector's storage and
            // leave `e` dangling. Splitting edits of 100 and 50 at 120 gives 100, 20 and 30, and
            // index 2.
            e.duration = head;
            t->edits.insert(t->edits.begin() + std::ptrdiff_t(i) + 1, tail);
            return i + 1;
        }
        start += e.duration;
    }
    if (time > start) t->edits.push_back({time - start, -1});
    return t->edits.size();
}

}  // namespace

int32_t qt_out_track_duration(qt_out_track track)
{
    if (!track) return 0;
    int64_t d = 0;
    for (const qt_out_edit& e : track->edits) d += e.duration;
    return int32_t(d);
}

// Inserts a run of media as a new edit; a negative `track_start` appends it. A start inside the
// track pushes later edits back instead of covering them, and one past the end leaves an empty
// edit in between.
int16_t qt_insert_out_media(qt_out_track track, int32_t track_start, int64_t media_time, int64_t media_duration)
{
    if (!track || track->type == 0) return qt_fail(qt_err_invalid_track, "no track with media");
    if (media_time < 0 || media_duration < 1 || media_time + media_duration > track->media_duration) {
        return qt_fail(qt_err_invalid_time, "the media run lies outside the media");
    }
    int64_t movie_units = qt_rescale(media_duration, track->media_scale, track->movie->time_scale);
    if (movie_units < 1) return qt_fail(qt_err_invalid_duration, "the media run is shorter than one movie unit");
    int64_t at = track_start < 0 ? qt_out_track_duration(track) : track_start;
    size_t i = split_at(track, at);
    track->edits.insert(track->edits.begin() + std::ptrdiff_t(i), qt_out_edit{movie_units, media_time});
    qt_set_error(0);
    return 0;
}

// Removes a run and closes the gap. Taking 90 units at 20 from edits of 100 and 50 splits them
// into 20, 80, 10 and 40, then leaves 20 and 40. A run reaching past the track's end is cut there,
// and a run with nothing to remove succeeds.
int16_t qt_delete_out_track_segment(qt_out_track track, int32_t start, int32_t duration)
{
    if (!track) return qt_fail(qt_err_invalid_track, "no track");
    int64_t end = std::min<int64_t>(int64_t(start) + duration, qt_out_track_duration(track));
    if (start < 0 || duration < 0) return qt_fail(qt_err_invalid_time, "a segment before the track's start");
    if (start >= end) {
        qt_set_error(0);
        return 0;
    }
    // The start first: splitting there moves the later edits, so the end's index comes after.
    size_t i = split_at(track, start);
    size_t j = split_at(track, end);
    track->edits.erase(track->edits.begin() + std::ptrdiff_t(i), track->edits.begin() + std::ptrdiff_t(j));
    qt_set_error(0);
    return 0;
}

int16_t qt_scale_out_track_segment(qt_out_track track, int32_t start, int32_t old_duration, int32_t new_duration)
{
    if (!track) return qt_fail(qt_err_invalid_track, "no track");
    if (start < 0 || old_duration < 1 || new_duration < 1 ||
        int64_t(start) + old_duration > qt_out_track_duration(track)) {
        return qt_fail(qt_err_invalid_time, "the segment lies outside the track");
    }
    size_t i = split_at(track, start);
    size_t j = split_at(track, int64_t(start) + old_duration);
    // Each edit keeps its media and plays it slower or faster, so the run lasts new_duration.
    int64_t done = 0;
    for (size_t k = i; k < j; ++k) {
        qt_out_edit& e = track->edits[k];
        // Division rounds down, so the last edit takes what is left: three edits of 10 stretched
        // from 30 to 100 become 33, 33 and 34.
        int64_t scaled = k + 1 == j ? new_duration - done : e.duration * new_duration / old_duration;
        // The floor of one unit also keeps the divisor of the rate above zero.
        if (scaled < 1) scaled = 1;
        // Stretching 100 units to 200 halves the rate from 0x10000 to 0x8000. An empty edit has no
        // media to slow down and just lasts longer.
        if (e.media_time >= 0) e.rate = int32_t(int64_t(e.rate) * e.duration / scaled);
        e.duration = scaled;
        done += scaled;
    }
    qt_set_error(0);
    return 0;
}

// Sets the delay before the track's first media. The offset is a leading empty edit, so an old one
// is taken out first and offsets do not add up; 0 just removes it.
int16_t qt_set_out_track_offset(qt_out_track track, int32_t offset)
{
    if (!track) return qt_fail(qt_err_invalid_track, "no track");
    if (offset < 0) return qt_fail(qt_err_invalid_time, "a negative track offset");
    if (!track->edits.empty() && track->edits.front().media_time < 0) track->edits.erase(track->edits.begin());
    if (offset > 0) track->edits.insert(track->edits.begin(), qt_out_edit{offset, -1});
    qt_set_error(0);
    return 0;
}

// Looks forward for the first sample that ends after `time`, which may be the one showing at
// `time`, or backward for the last that starts before it. Times are in movie units, and the
// results stay untouched when nothing is found.
bool qt_out_track_next_sample(qt_out_track track, int32_t time, bool backward, int32_t* sample_time,
                              int32_t* sample_duration)
{
    if (!track || track->type == 0) return false;
    // Walk the edits; within a media edit, find the sample at the mapped media time.
    int64_t start = 0;
    bool found = false;
    for (const qt_out_edit& e : track->edits) {
        if (e.media_time >= 0 && !track->chunks.empty()) {
            int64_t media_start = e.media_time;
            int64_t media_end = e.media_time + to_media(track, e.duration, e.rate);
            int64_t t = 0;
            for (const qt_out_chunk& c : track->chunks) {
                int64_t c_end = t + int64_t(c.samples) * c.duration;
                if (c_end > media_start && t < media_end) {
                    // Only the part inside the edit counts: for a sample from 100 to 200 and an
                    // edit starting at 150, the span begins at 150.
                    int64_t s = std::max(t, media_start);
                    int64_t s_end = std::min(c_end, media_end);
                    int64_t movie_t =
                        start + qt_rescale((s - media_start) * 0x10000 / e.rate, track->media_scale, track->movie->time_scale);
                    int64_t movie_d = qt_rescale((s_end - s) * 0x10000 / e.rate, track->media_scale,
                                                 track->movie->time_scale);
                    bool take = backward ? movie_t < time : movie_t + movie_d > time;
                    if (take) {
                        *sample_time = int32_t(movie_t);
                        *sample_duration = int32_t(movie_d);
                        found = true;
                        // Going forward, the first match is the answer. Going backward, the walk
                        // goes on and each later match replaces the one before.
                        if (!backward) return true;
                    }
                }
                t = c_end;
            }
        }
        start += e.duration;
    }
    return found;
}
