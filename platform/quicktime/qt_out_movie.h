// Movies written by this program: a movie file with tracks, media, sample tables, edit lists
// and user data, stored big-endian as QuickTime lays them out.
//
// While a movie is made its samples go straight into the work file's data atom; adding the
// movie resource appends the movie atom behind the data. Flattening copies a work file into
// a final file with the movie atom first, rewriting every chunk offset (64-bit offsets once
// the data reaches past 4 GB).
//
// Every call sets the movie toolbox's last error (qt_get_movies_error). Write failures give
// -34 (disk full) or -36 (I/O error) and leave no file that looks finished: a work file gets
// its movie atom only when everything before it was written, and a failed flatten removes
// the partial final file.
#pragma once

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <string>
#include <vector>

struct qt_out_movie_rec;
struct qt_out_track_rec;
using qt_out_movie = qt_out_movie_rec*;
using qt_out_track = qt_out_track_rec*;
// A track and its media are one record here, as on the reading side.
using qt_out_media = qt_out_track_rec*;

// Sample flag: the sample is not a key frame.
inline constexpr int16_t qt_media_sample_not_sync = 1;

// Creates (replacing) the work file at `path` for a new movie in the time scale.
// -37 for an empty path, -36/-34 when it cannot be created or written, -50 for a time scale
// below 1.
int16_t qt_create_out_movie(const char* path, int32_t time_scale, qt_out_movie* out);
// Closes the file (when still open) and frees the movie; the file itself stays.
void qt_dispose_out_movie(qt_out_movie movie);

int16_t qt_set_out_movie_time_scale(qt_out_movie movie, int32_t time_scale);
int32_t qt_out_movie_time_scale(qt_out_movie movie);
// Movie duration: the longest track, movie units.
int32_t qt_out_movie_duration(qt_out_movie movie);
// The movie's matrix (3 x 3, 16.16 except the last column 2.30) and poster time.
void qt_set_out_movie_matrix(qt_out_movie movie, const int32_t matrix[9]);
void qt_set_out_movie_poster_time(qt_out_movie movie, int32_t time);
// The box of the movie: the largest track size at the origin.
qt_rect qt_out_movie_box(qt_out_movie movie);
const std::string& qt_out_movie_path(qt_out_movie movie);

// User data of the movie or a track: items of a type, kept in the order they were added.
// Texts are stored as international text items (length, region code, text).
int16_t qt_add_out_user_data(qt_out_movie movie, tb_ostype type, const std::vector<uint8_t>& data);
int16_t qt_add_out_user_data_text(qt_out_movie movie, tb_ostype type, const std::string& text, int16_t region);
int16_t qt_add_out_track_user_data(qt_out_track track, tb_ostype type, const std::vector<uint8_t>& data);
// Replaces the first item of the type (or adds it).
int16_t qt_set_out_user_data(qt_out_movie movie, tb_ostype type, const std::vector<uint8_t>& data);
// The data of item `index` (1-based) of a type, false when absent.
bool qt_get_out_user_data(qt_out_movie movie, tb_ostype type, int32_t index, std::vector<uint8_t>* out);

// A new track of the size (16.16) and volume (256 = full; 0 for pictures).
qt_out_track qt_new_out_track(qt_out_movie movie, qt_fixed width, qt_fixed height, int16_t volume);
// The track's media of a handler type ('vide', 'soun') in its own time scale.
int16_t qt_new_out_track_media(qt_out_track track, tb_ostype type, int32_t time_scale);
qt_out_media qt_out_track_media(qt_out_track track);
// The movie a track belongs to (null without a track).
qt_out_movie qt_out_track_movie(qt_out_track track);
int32_t qt_out_movie_track_count(qt_out_movie movie);
// The n-th track (1-based) whose media has the type; null when there is none.
qt_out_track qt_out_movie_ind_track_type(qt_out_movie movie, int32_t index, tb_ostype type);
void qt_set_out_track_layer(qt_out_track track, int16_t layer);
void qt_set_out_track_matrix(qt_out_track track, const int32_t matrix[9]);
void qt_get_out_track_matrix(qt_out_track track, int32_t matrix[9]);
// A new track is enabled; a disabled one is written but not shown.
void qt_set_out_track_enabled(qt_out_track track, bool enabled);
bool qt_out_track_enabled(qt_out_track track);
// Width and height of the track, 16.16; both 0 without a track.
void qt_out_track_dimensions(qt_out_track track, qt_fixed* width, qt_fixed* height);
// The rectangle enclosing the movie's visual tracks (those with a size), each placed where
// its matrix's translation puts it.
qt_rect qt_out_movie_natural_bounds(qt_out_movie movie);
// A reference of `type` ('chap' for a chapter list) from `track` to `to`, a track of the same
// movie. -2009 for a missing track or tracks of different movies.
int16_t qt_add_out_track_reference(qt_out_track track, qt_out_track to, tb_ostype type);
// How a visual track's media draws over the tracks below it: the graphics mode (0x40 copy,
// 0x100 straight alpha, 0x103 composition, ...) and its operation colour.
void qt_set_out_media_graphics_mode(qt_out_media media, int16_t mode, uint16_t red, uint16_t green, uint16_t blue);
// The media's input map, an atom container's bytes (whole, header included); the track's
// 'imap' atom keeps the container's track input atoms. -50 for a size below the header,
// -2107 for a root that runs past the bytes.
int16_t qt_set_out_media_input_map(qt_out_media media, const uint8_t* data, int32_t size);
// How many tracks the track refers to by references of the type (the index the last one
// added got).
int32_t qt_out_track_reference_count(qt_out_track track, tb_ostype type);
// Load settings of the track ('load' atom): preload start and duration, flags, hints.
void qt_set_out_track_load_settings(qt_out_track track, int32_t preload_time, int32_t preload_duration,
                                    int32_t preload_flags, int32_t default_hints);

// The media's property atoms (a sprite media's track properties): an atom container's bytes,
// kept behind every sample description of the media. Empty: none.
int16_t qt_set_out_media_property_atom(qt_out_media media, const std::vector<uint8_t>& container);

int16_t qt_begin_out_media_edits(qt_out_media media);
int16_t qt_end_out_media_edits(qt_out_media media);

// Adds `samples` samples of `duration_per_sample` each, held in `size` bytes, described by
// `description` (an image or sound description). For sound, the samples are sound sample
// frames and are kept as one chunk. `sample_time` (may be null) gets the media time of the
// first one. -50 for a size below 1, a duration below 1 or no description; -2008 without
// media edits begun.
int16_t qt_add_out_media_sample(qt_out_media media, const uint8_t* data, int32_t size, int32_t duration_per_sample,
                                const std::vector<uint8_t>& description, int32_t samples, int16_t flags,
                                int64_t* sample_time);
// Media time units: the end of the last sample.
int64_t qt_out_media_duration(qt_out_media media);
int32_t qt_out_media_time_scale(qt_out_media media);
int32_t qt_out_media_sample_count(qt_out_media media);
// Start, duration (media units), size and key flag of the 1-based sample; false when absent.
bool qt_out_media_sample_info(qt_out_media media, int32_t sample, int64_t* time, int64_t* duration,
                              int32_t* size, bool* key);

// Edits. Inserts a run of media time at a track time (-1: at the end of the track) at rate
// 1.0; the run's length in movie units is scaled from media units.
int16_t qt_insert_out_media(qt_out_track track, int32_t track_start, int64_t media_time, int64_t media_duration);
// Removes a run of track time; later edits move up.
int16_t qt_delete_out_track_segment(qt_out_track track, int32_t start, int32_t duration);
// Stretches or shrinks the run of track time [start, start + old_duration) to new_duration.
int16_t qt_scale_out_track_segment(qt_out_track track, int32_t start, int32_t old_duration, int32_t new_duration);
// Track duration in movie units (the sum of its edits).
int32_t qt_out_track_duration(qt_out_track track);
// Moves the whole track later by an empty edit of `offset` movie units in front.
int16_t qt_set_out_track_offset(qt_out_track track, int32_t offset);
// The sample shown at or after a track time (forward) or the last one before it
// (backward): its track time and duration in movie units; false when there is none.
bool qt_out_track_next_sample(qt_out_track track, int32_t time, bool backward, int32_t* sample_time,
                              int32_t* sample_duration);

// Writes the movie atom behind the data and closes the work file. After it the work file is
// a complete movie (movie atom last).
int16_t qt_add_out_movie_resource(qt_out_movie movie);

// The movie progress procedure that flattening and merging report to (one for the process):
// message 0 when writing starts, 1 with the part written (16.16, up to 1.0) at each whole
// percent, 2 when it ends, whether or not it succeeded; `operation` 1 is a flatten. Its
// result is not used. Null: none.
using qt_movie_progress_proc = int16_t (*)(int16_t message, int16_t operation, qt_fixed percent, void* ref);
void qt_set_movie_progress_proc(qt_movie_progress_proc proc, void* ref);

// Copies a movie file into `dest` with the movie atom first (created anew; an existing file
// is replaced). Chunk offsets are rewritten; 64-bit ones are used when the data reaches past
// 4 GB. -2048 when the file holds no movie atom, -2011 when a chunk offset lies outside the
// file's data, -34/-36 on a write failure (the partial file is removed).
int16_t qt_flatten_movie_file(const char* source, const char* dest);
// The same into a new file only: -48 when a file stands at `dest` (it is left as it is).
int16_t qt_flatten_movie_file_new(const char* source, const char* dest);
// The same appended behind what `dest` holds: its movie atom then its data, the chunk offsets
// counted from the start of `dest`; `start` gets where the movie atom begins. -43 when `dest`
// does not exist; a failed write cuts `dest` back to its old length.
int16_t qt_flatten_movie_file_append(const char* source, const char* dest, int64_t* start);

// Copies the video tracks of a movie file (any file libavformat reads) into the movie
// unchanged: compressed samples, durations and key flags, each track with one edit over its
// media. `copied` gets the number of tracks. -2048 when the file holds no movie.
int16_t qt_out_copy_video_tracks(qt_out_movie movie, const char* source, int32_t* copied);

// Copies the video tracks of an open movie that `wanted` keeps (by media type), over a run of
// movie time (`start`, `duration`, the movie's time scale), into the output movie: each
// track's stored samples from the key frame at or before the run's start to the last one the
// run shows, unchanged (bytes, durations, key flags, its sample description), and one edit at
// time 0 that shows exactly the run. A track without a sample in the run is not copied.
// `made` gets the new tracks in the source's order. -50 for a run outside the movie.
int16_t qt_out_copy_movie_tracks(qt_out_movie movie, qt_movie source, int32_t start, int32_t duration,
                                 bool (*wanted)(tb_ostype media_type), std::vector<qt_out_track>* made);

// Copies the MP3 sound of a file (an MP3 file, or any file libavformat reads) into the movie
// as sound tracks of MPEG audio packets ('.mp3'), each packet one sample, up to `limit`
// movie units of it (0: all). `copied` gets the number of tracks. -2048 when the file cannot
// be read, -50 when it holds sound of another kind.
int16_t qt_out_copy_mp3_tracks(qt_out_movie movie, const char* source, int64_t limit, int32_t* copied);

// The time scale and duration of the movie a file holds, from its movie header. -2048 when
// it holds none.
int16_t qt_movie_file_header(const char* path, int32_t* time_scale, int64_t* duration);

// Writes `dest`, flattened: the movie of `base` with the tracks of the movie `added` beside
// its own (their data after its data, the next free track ids, the longer of the two
// durations). Both movies must share a time scale (-50 otherwise); -2048 for a file with no
// movie, -34/-36 on a write failure (the partial file is removed).
int16_t qt_merge_movie_files(const char* added, const char* base, const char* dest);

// Adds the numbered image sequence that `image` belongs to (the digits after the last
// slash, up to the extension, number the images) as one video track of whole image files,
// each `sample_duration` units in `time_scale`. -2048 when the images cannot be read.
int16_t qt_out_import_image_sequence(qt_out_movie movie, const char* image, int32_t time_scale,
                                     int32_t sample_duration);
