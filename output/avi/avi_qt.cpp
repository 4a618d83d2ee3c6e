/*
 * Reads QuickTime movies by track index and movie time. track_and_media resolves an index and
 * supplies the common failure codes, after which a time is mapped to media time and then to a
 * sample number. Video bytes are copied as stored, while sound goes through one sound_reader per
 * movie, kept in a file-level vector together with its decoder. avi_qt_data_size and
 * avi_qt_read_samples take their frame count from the same helper, so the size the caller
 * allocates is the size that gets filled. A reader lives until avi_qt_release_sound or
 * avi_qt_dispose_movie removes it.
 */
#include "output/avi/avi_qt.h"

#include "base/trace.h"
#include "platform/quicktime/qt_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The movies this module opened and has not yet disposed.
std::vector<qt_movie> avi_open_movies;

// One sound decoder per movie whose sound is being read.
struct sound_reader {
    qt_movie movie = nullptr;
    // Stays null until avi_qt_read_samples first needs it; questions about size and layout do
    // without a decoder.
    qt_sound_converter converter = nullptr;
    int16_t channels = 0;
    int16_t sample_bytes = 0;
    int32_t rate = 0;
};
std::vector<sound_reader> g_sound_readers;

qt_track track_at(qt_movie movie, int16_t index)
{
    if (!movie || index < 1 || index > qt_movie_track_count(movie))
        return nullptr;
    return qt_movie_ind_track(movie, index);
}

// The track and its media; the common -1 / -2 failures.
int32_t track_and_media(qt_movie movie, int16_t index, qt_track* track, qt_media* media)
{
    *track = track_at(movie, index);
    if (!*track)
        return -1;
    *media = qt_track_media(*track);
    return *media ? 0 : -2;
}

bool sound_description(qt_media media, qt_sound_description* out)
{
    std::vector<uint8_t> bytes;
    return qt_media_sample_description(media, 1, &bytes) == 0 && qt_parse_sound_description(bytes, out);
}

// Sample frames of sound before a movie time, rounded to the nearest frame.
int64_t frames_at(int32_t time, int32_t rate, int32_t movie_scale)
{
    // At rate 22050 and scale 600, time 1 is 36.75 and gives 37, time 2 is 73.5 and gives 74. A
    // movie scale of zero or less gives 0.
    return movie_scale > 0 ? std::llround(double(time) * rate / movie_scale) : 0;
}

sound_reader* reader_for(qt_movie movie, int16_t index)
{
    // One reader serves a movie, so the index matters only when it is first made. The pointer
    // returned goes into the vector and is good only until a reader is added or removed.
    for (sound_reader& r : g_sound_readers)
        if (r.movie == movie)
            return &r;
    qt_track track;
    qt_media media;
    if (track_and_media(movie, index, &track, &media) != 0 || qt_media_handler_type(media) != qt_sound_type)
        return nullptr;
    qt_sound_description desc{};
    if (!sound_description(media, &desc))
        return nullptr;
    sound_reader r;
    r.movie = movie;
    // More than two channels become two, and a sample size other than 8 bits is read as 16. The
    // media time scale serves as the sample rate.
    r.channels = desc.channels >= 2 ? 2 : 1;
    r.sample_bytes = desc.sample_size == 8 ? 1 : 2;
    r.rate = qt_media_time_scale(media);
    g_sound_readers.push_back(r);
    return &g_sound_readers.back();
}

int32_t sound_span_frames(qt_movie movie, int16_t index, int32_t start, int32_t end, int64_t* first)
{
    sound_reader* r = reader_for(movie, index);
    if (!r)
        return -2;
    const int32_t scale = qt_movie_time_scale(movie);
    const int32_t duration = qt_track_duration(track_at(movie, index));
    // Each edge is rounded on its own, so neighbouring spans meet at the same frame: at rate 22050
    // and scale 600, times 0 to 1, 1 to 2 and 2 to 3 give 37, 37 and 36 frames, 110 in all. A span
    // that runs backwards gives 0.
    const int64_t f1 = frames_at(std::clamp(start, 0, duration), r->rate, scale);
    const int64_t f2 = frames_at(std::clamp(end, 0, duration), r->rate, scale);
    if (first)
        *first = f1;
    return int32_t(std::max<int64_t>(f2 - f1, 0));
}

}  // namespace

int16_t avi_qt_open_movie(const tb_fsspec* file_spec, qt_movie* out)
{
    *out = nullptr;
    char path[256];
    // The name is a Pascal string: its first byte is the length, at most 255, so text and closing
    // zero fit in 256 bytes.
    std::memcpy(path, file_spec->name + 1, file_spec->name[0]);
    path[file_spec->name[0]] = 0;
    qt_movie movie = nullptr;
    if (int16_t error = qt_open_movie(path, &movie)) {
        trace_printf("error in OpenMovieFile().\r");
        return error;
    }
    qt_set_movie_active(movie, true);
    avi_open_movies.push_back(movie);
    *out = movie;
    return 0;
}

int16_t avi_qt_dispose_movie(qt_movie movie)
{
    if (!movie)
        return 0;
    // The reader goes first, while the movie its decoder worked on still exists.
    avi_qt_release_sound(movie);
    qt_dispose_movie(movie);
    avi_open_movies.erase(std::remove(avi_open_movies.begin(), avi_open_movies.end(), movie), avi_open_movies.end());
    return 0;
}

void avi_qt_release_sound(qt_movie movie)
{
    // A movie has at most one reader, so the search ends at the first match; it must end there
    // anyway, since erase invalidates the iterator.
    for (auto it = g_sound_readers.begin(); it != g_sound_readers.end(); ++it) {
        if (it->movie == movie) {
            qt_sound_converter_close(it->converter);
            g_sound_readers.erase(it);
            return;
        }
    }
}

int32_t avi_qt_track_count(qt_movie movie) { return movie ? qt_movie_track_count(movie) : 0; }
int32_t avi_qt_movie_scale(qt_movie movie) { return movie ? qt_movie_time_scale(movie) : 0; }

int32_t avi_qt_track_media_scale(qt_movie movie, int16_t index)
{
    qt_track track;
    qt_media media;
    if (int32_t r = track_and_media(movie, index, &track, &media))
        return r;
    return qt_media_time_scale(media);
}

int32_t avi_qt_track_duration(qt_movie movie, int16_t index)
{
    qt_track track = track_at(movie, index);
    return track ? qt_track_duration(track) : -1;
}

int32_t avi_qt_sample_duration(qt_movie movie, int16_t index, int32_t time)
{
    qt_track track;
    qt_media media;
    if (int32_t r = track_and_media(movie, index, &track, &media))
        return r;
    const int32_t m = qt_track_time_to_media_time(track, time);
    int32_t sample_time = 0, sample_duration = 0;
    if (m < 0 || qt_media_time_to_sample_num(media, m, &sample_time, &sample_duration) == 0)
        return 0;
    const int32_t media_scale = qt_media_time_scale(media);
    if (media_scale <= 0)
        return 0;
    // Scales media units to movie units and drops the fraction: 1001 at a media scale of 30000 is
    // 20.02 at a movie scale of 600 and gives 20.
    return int32_t(double(sample_duration) * qt_movie_time_scale(movie) / media_scale);
}

int32_t avi_qt_sample_count(qt_movie movie, int16_t index, int32_t start, int32_t end)
{
    qt_track track;
    qt_media media;
    if (int32_t r = track_and_media(movie, index, &track, &media))
        return r;
    const int32_t m1 = std::max(qt_track_time_to_media_time(track, start), 0);
    // The end is exclusive, hence the - 1: with samples of 100 units, a span from 0 to 300 ends at
    // 299 and counts 3 samples, not 4. An end that maps to a negative time falls back to the last
    // unit of the media, while one at media time 0 gives -1 and is raised to m1.
    int32_t m2 = qt_track_time_to_media_time(track, end) - 1;
    if (m2 < -1)
        m2 = qt_media_duration(media) - 1;
    m2 = std::max(m2, m1);
    const int32_t n1 = qt_media_time_to_sample_num(media, m1, nullptr, nullptr);
    const int32_t n2 = qt_media_time_to_sample_num(media, m2, nullptr, nullptr);
    return std::max(n2 - n1 + 1, 1);
}

int32_t avi_qt_data_size(qt_movie movie, int16_t index, int32_t start, int32_t end)
{
    qt_track track;
    qt_media media;
    if (int32_t r = track_and_media(movie, index, &track, &media))
        return r;
    if (qt_media_handler_type(media) == qt_sound_type) {
        const int32_t frames = sound_span_frames(movie, index, start, end, nullptr);
        if (frames < 0)
            return frames;
        // Not null here: sound_span_frames has just found or made the reader, else frames would be
        // negative.
        const sound_reader* r = reader_for(movie, index);
        const int64_t bytes = int64_t(frames) * r->channels * r->sample_bytes;
        return bytes > INT32_MAX ? -2 : int32_t(bytes);
    }
    const int32_t m1 = std::max(qt_track_time_to_media_time(track, start), 0);
    int32_t m2 = qt_track_time_to_media_time(track, end);
    if (m2 < 0)
        m2 = qt_media_duration(media);
    m2 = std::max(m2, m1);
    int64_t bytes = 0;
    // Adds the stored sizes from the sample shown at m1 up to the last one that starts before m2.
    // The first sample counts whole even if it starts before m1.
    for (int32_t n = qt_media_time_to_sample_num(media, m1, nullptr, nullptr); n > 0; ++n) {
        int32_t t = 0, d = 0;
        if (qt_media_sample_num_to_time(media, n, &t, &d) != 0 || t >= m2)
            break;
        bytes += qt_media_sample_size(media, n);
    }
    return bytes > INT32_MAX ? -2 : int32_t(bytes);
}

int32_t avi_qt_sample_size(qt_movie movie, int16_t index, int32_t time)
{
    qt_track track;
    qt_media media;
    if (int32_t r = track_and_media(movie, index, &track, &media))
        return r;
    const int32_t m = qt_track_time_to_media_time(track, time);
    if (m < 0)
        return 0;
    const int32_t n = qt_media_time_to_sample_num(media, m, nullptr, nullptr);
    return n > 0 ? qt_media_sample_size(media, n) : 0;
}

int16_t avi_qt_read_samples(qt_movie movie, int16_t index, int32_t start, int32_t end, uint8_t* buffer)
{
    qt_track track;
    qt_media media;
    if (int32_t r = track_and_media(movie, index, &track, &media))
        return int16_t(r);
    if (qt_media_handler_type(media) != qt_sound_type)
        return -2;
    int64_t first = 0;
    const int32_t frames = sound_span_frames(movie, index, start, end, &first);
    // Fetched after sound_span_frames, which may have added the reader to the vector.
    sound_reader* r = reader_for(movie, index);
    if (frames < 0 || !r)
        return -2;
    if (frames == 0)
        return 0;
    if (!r->converter) {
        if (r->rate < 1 || r->rate > 65535)
            return -50;  // the converter's rates are 16.16 values
        if (int16_t error = qt_sound_converter_open(r->channels, qt_fixed(r->rate) << 16, &r->converter))
            return error;
    }
    const int32_t scale = qt_movie_time_scale(movie);
    const int32_t duration = qt_track_duration(track);
    const int32_t from = std::clamp(start, 0, duration);
    const int32_t to = std::clamp(end, from, std::min(duration, qt_movie_duration(movie)));
    std::vector<int16_t> samples;
    int32_t got = 0;
    if (to > from)
        if (int16_t error = qt_sound_converter_read(r->converter, movie, from, to - from, &samples, &got))
            return error;
    (void)scale;
    // The span's frames as counted above: what the converter's rounding gave short is silence.
    const size_t wanted = size_t(frames) * size_t(r->channels);
    // Brings the result to exactly the count avi_qt_data_size is based on, cutting a surplus as
    // well as filling a shortage.
    samples.resize(wanted, 0);
    if (r->sample_bytes == 1) {
        // The high byte is kept and shifted to unsigned: -32768 gives 0, 0 gives 128 and 32767
        // gives 255.
        for (size_t i = 0; i < wanted; ++i)
            buffer[i] = uint8_t((samples[i] >> 8) + 128);
    } else {
        for (size_t i = 0; i < wanted; ++i) {
            buffer[2 * i] = uint8_t(samples[i] & 0xFF);
            buffer[2 * i + 1] = uint8_t((uint16_t(samples[i]) >> 8) & 0xFF);
        }
    }
    return 0;
}

int16_t avi_qt_read_sample(qt_movie movie, int16_t index, int32_t time, uint8_t* buffer, bool* key)
{
    qt_track track;
    qt_media media;
    if (int32_t r = track_and_media(movie, index, &track, &media))
        return int16_t(r);
    const int32_t m = qt_track_time_to_media_time(track, time);
    // A time without a sample returns 0 like a success and leaves buffer and key untouched;
    // avi_qt_sample_size gives 0 for the same time, which is how a caller can tell.
    if (m < 0)
        return 0;
    const int32_t n = qt_media_time_to_sample_num(media, m, nullptr, nullptr);
    if (n <= 0)
        return 0;
    std::vector<uint8_t> bytes;
    if (int16_t error = qt_media_sample_data(media, n, &bytes))
        return error;
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (key)
        *key = qt_media_sample_is_key(media, n);
    return 0;
}

int16_t avi_qt_track_kind(qt_movie movie, int16_t index)
{
    qt_track track;
    qt_media media;
    if (track_and_media(movie, index, &track, &media) != 0)
        return avi_kind_none;
    const tb_ostype type = qt_media_handler_type(media);
    if (type == qt_video_type)
        return avi_kind_video;
    if (type == qt_sound_type)
        return avi_kind_sound;
    return avi_kind_other;
}

int16_t avi_qt_first_video_track(qt_movie movie)
{
    for (int16_t i = 1; i <= avi_qt_track_count(movie); ++i)
        if (avi_qt_track_kind(movie, i) == avi_kind_video)
            return i;
    // 0 is no valid index, as tracks count from 1; passed on to the other functions it finds no
    // track.
    return 0;
}

int16_t avi_qt_first_sound_track(qt_movie movie)
{
    for (int16_t i = 1; i <= avi_qt_track_count(movie); ++i)
        if (avi_qt_track_kind(movie, i) == avi_kind_sound)
            return i;
    return 0;
}

tb_ostype avi_qt_track_codec(qt_movie movie, int16_t index)
{
    qt_track track;
    qt_media media;
    if (track_and_media(movie, index, &track, &media) != 0)
        return 0;
    std::vector<uint8_t> bytes;
    // A sample description starts with its 4-byte size, followed by the 4-byte code, most
    // significant byte first; fewer than 8 bytes hold no complete code.
    if (qt_media_sample_description(media, 1, &bytes) != 0 || bytes.size() < 8)
        return 0;
    return tb_ostype(bytes[4]) << 24 | tb_ostype(bytes[5]) << 16 | tb_ostype(bytes[6]) << 8 | bytes[7];
}

bool avi_qt_sound_layout(qt_movie movie, int16_t index, int16_t* sample_bytes, int16_t* channels)
{
    // May create the movie's reader, which then stays until it is released, but opens no decoder.
    const sound_reader* r = reader_for(movie, index);
    if (!r)
        return false;
    *sample_bytes = r->sample_bytes;
    *channels = r->channels;
    return true;
}
