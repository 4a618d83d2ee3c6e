// Reading QuickTime movies for the AVI conversion: tracks by 1-based index, times in movie
// units, and the bytes of a track's samples. Video samples come as stored; sound comes as
// PCM (unsigned 8-bit for 8-bit sound, else 16-bit little-endian), decoded from whatever
// the movie stores, so the AVI's PCM header always describes its data.
#pragma once

#include "platform/quicktime/qt_movie.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

// Track kinds.
enum : int16_t { avi_kind_video = 58, avi_kind_sound = 59, avi_kind_other = 60, avi_kind_none = 61 };

int16_t avi_qt_open_movie(const tb_fsspec* file_spec, qt_movie* out);
int16_t avi_qt_dispose_movie(qt_movie movie);
int32_t avi_qt_track_count(qt_movie movie);
int32_t avi_qt_movie_scale(qt_movie movie);
// -1 no track at the index, -2 the track has no media.
int32_t avi_qt_track_media_scale(qt_movie movie, int16_t index);
int32_t avi_qt_track_duration(qt_movie movie, int16_t index);
// 0 when the time shows no sample.
int32_t avi_qt_sample_duration(qt_movie movie, int16_t index, int32_t time);
int32_t avi_qt_sample_count(qt_movie movie, int16_t index, int32_t start, int32_t end);
// Sound: the PCM bytes of the span (see above).
int32_t avi_qt_data_size(qt_movie movie, int16_t index, int32_t start, int32_t end);
int32_t avi_qt_sample_size(qt_movie movie, int16_t index, int32_t time);
// `buffer` holds avi_qt_data_size bytes of the same span.
int16_t avi_qt_read_samples(qt_movie movie, int16_t index, int32_t start, int32_t end, uint8_t* buffer);
// `buffer` holds avi_qt_sample_size bytes; `key` (may be null) receives the key-frame flag.
int16_t avi_qt_read_sample(qt_movie movie, int16_t index, int32_t time, uint8_t* buffer, bool* key);
int16_t avi_qt_first_video_track(qt_movie movie);
int16_t avi_qt_first_sound_track(qt_movie movie);
int16_t avi_qt_track_kind(qt_movie movie, int16_t index);
// The codec type (QuickTime byte order) of the track's first sample description; 0 when none.
tb_ostype avi_qt_track_codec(qt_movie movie, int16_t index);
// The PCM layout sound is read in: bytes of one channel's sample (1 or 2) and channels;
// false for a track that is not sound.
bool avi_qt_sound_layout(qt_movie movie, int16_t index, int16_t* sample_bytes, int16_t* channels);
// Forgets the sound decoder kept for the movie (the conversion's end).
void avi_qt_release_sound(qt_movie movie);
