// Movies read through libavformat, presented as QuickTime presents them: a movie with a time
// scale and duration, tracks (enabled state, offset, edits, dimensions) and their media
// (handler type, time scale, sample table with 1-based sample numbers, sample
// descriptions). A track's edits map movie time to media time.
//
// Every call sets the movie toolbox's last error (qt_get_movies_error); errors also stay in
// the sticky error until qt_clear_movies_sticky_error.
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <vector>

struct qt_movie_rec;
struct qt_track_rec;
using qt_movie = qt_movie_rec*;
using qt_track = qt_track_rec*;
// A track and its media are one record here; the two names keep callers' shapes apart.
using qt_media = qt_track_rec*;

// Media handler types.
inline constexpr tb_ostype qt_video_type = tb_fourcc("vide");
inline constexpr tb_ostype qt_sound_type = tb_fourcc("soun");
inline constexpr tb_ostype qt_text_type = tb_fourcc("text");

// Opens the file at `path` (any file libavformat can read) read-only as a movie.
// -43 when the file does not exist, -54 when it cannot be read, -2048 when it holds no
// movie the reader understands, -2011 when a sample table (or a Matroska file's segment)
// points past the end of the file, -2010 when a track's frame is larger than 32767 pixels,
// -108 out of memory.
int16_t qt_open_movie(const char* path, qt_movie* out);
void qt_dispose_movie(qt_movie movie);

int16_t qt_get_movies_error();
int16_t qt_get_movies_sticky_error();
void qt_clear_movies_sticky_error();
// What went wrong with the last failed call, for the error message ("" when unknown).
const char* qt_get_movies_error_text();

// Movie time units per second and duration in those units. Files without a movie header get
// a scale in which every track's duration is exact (the common multiple of the media scales,
// else the sound's rate, else 600).
int32_t qt_movie_time_scale(qt_movie movie);
int32_t qt_movie_duration(qt_movie movie);
// The movie's box: at the origin, the union of its enabled visual tracks' natural sizes.
qt_rect qt_movie_box(qt_movie movie);
// The file's size in bytes.
uint64_t qt_movie_file_size(qt_movie movie);
// Whether the movie plays (kept, no effect on reading).
void qt_set_movie_active(qt_movie movie, bool active);
void qt_set_movie_play_hints(qt_movie movie, uint32_t hints, uint32_t mask);
uint32_t qt_movie_play_hints(qt_movie movie);
// Data size of the whole movie between two movie times (all tracks).
int64_t qt_movie_data_size(qt_movie movie, int32_t start, int32_t duration);

int32_t qt_movie_track_count(qt_movie movie);
// 1-based; null and -2028 when out of range.
qt_track qt_movie_ind_track(qt_movie movie, int32_t index);
// The first enabled track of a media type, or null.
qt_track qt_movie_ind_track_type(qt_movie movie, int32_t index, tb_ostype media_type);

bool qt_track_enabled(qt_track track);
void qt_set_track_enabled(qt_track track, bool enabled);
// Track usage bits: 2 is "used in the movie".
int32_t qt_track_usage(qt_track track);
qt_movie qt_track_movie(qt_track track);
qt_media qt_track_media(qt_track track);
// Movie time at which the track's first edit with media begins.
int32_t qt_track_offset(qt_track track);
// In movie time units: the end of the track's last edit.
int32_t qt_track_duration(qt_track track);
// Width and height as 16.16 fixed values.
void qt_track_dimensions(qt_track track, qt_fixed* width, qt_fixed* height);
// Sum of the sizes of the samples shown between two movie times.
int64_t qt_track_data_size(qt_track track, int32_t start, int32_t duration);
// The media time shown at a track time, rounded down (the media unit that contains the
// time), or -1 (and -2015) outside the track's edits or in an empty edit.
int32_t qt_track_time_to_media_time(qt_track track, int32_t time);
// The first track time at which a span of media time [media_time, + media_duration) shows,
// or -1 (and -2015) when no edit shows it.
int32_t qt_media_time_to_track_time(qt_track track, int32_t media_time, int32_t media_duration);
// Front-to-back order among visual tracks (the track header's layer; lower is in front).
int16_t qt_track_layer(qt_track track);

// One edit of a track: a run of movie time showing a run of media time (-1: empty).
struct qt_edit {
    int32_t movie_duration;  // movie time units
    int32_t media_time;      // media time units, -1 for an empty edit
};
std::vector<qt_edit> qt_track_edits(qt_track track);

tb_ostype qt_media_handler_type(qt_media media);
// The data of the track's user data item `index` (1-based) of a type, as a QuickTime file
// holds it; false when there is none (files of other kinds have none).
bool qt_get_track_user_data(qt_track track, tb_ostype type, int32_t index, std::vector<uint8_t>* out);
int32_t qt_media_time_scale(qt_media media);
// Media time units: the end of the last sample.
int32_t qt_media_duration(qt_media media);
// Samples in the media: pictures for video, sound sample frames for sound.
int32_t qt_media_sample_count(qt_media media);
// The 1-based number of the sample shown at a media time; its start and duration in media
// units. 0 and -2015 when no sample covers the time.
int32_t qt_media_time_to_sample_num(qt_media media, int32_t time, int32_t* sample_time,
                                    int32_t* sample_duration);
// Start time and duration of a 1-based sample; -2037 when there is no such sample.
int16_t qt_media_sample_num_to_time(qt_media media, int32_t sample, int32_t* sample_time,
                                    int32_t* sample_duration);
// Bytes of one 1-based sample (sound: of the packet holding it).
int32_t qt_media_sample_size(qt_media media, int32_t sample);
// The stored bytes of a 1-based sample of a visual media, as the file holds them (nothing is
// decoded). Reading samples in order reads the file once. -2037 when there is no such sample,
// -36 when its bytes cannot be read.
int16_t qt_media_sample_data(qt_media media, int32_t sample, std::vector<uint8_t>* out);
// Whether a 1-based video sample is a key frame.
bool qt_media_sample_is_key(qt_media media, int32_t sample);

// The media's first sample description, as QuickTime lays it out (big-endian): the 86-byte
// image description for video, the 36-byte sound description for sound (72 bytes, version 2,
// when the rate does not fit 16.16). -2039 for an index
// other than 1, -2008 for other media.
int16_t qt_media_sample_description(qt_media media, int32_t index, std::vector<uint8_t>* out);
// The codec's set-up bytes stored beside the description (an AVI stream's bytes after its
// bitmap header, which decoders such as WMV2's need); empty when there are none.
const std::vector<uint8_t>& qt_media_codec_extra(qt_media media);

// Fields of the descriptions, read back from their bytes.
struct qt_image_description {
    tb_ostype codec_type;
    tb_ostype vendor;
    int16_t width;
    int16_t height;
    unsigned char name[32];  // length-prefixed
    int16_t depth;
};
struct qt_sound_description {
    tb_ostype data_format;
    int16_t channels;
    int16_t sample_size;
    qt_fixed sample_rate;  // 0 when the rate does not fit 16.16
    double rate_hz;        // the rate in every case (version 2 descriptions carry it as a float)
};
bool qt_parse_image_description(const std::vector<uint8_t>& bytes, qt_image_description* out);
bool qt_parse_sound_description(const std::vector<uint8_t>& bytes, qt_sound_description* out);
