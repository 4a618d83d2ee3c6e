// Thin questions about the intermediate movies the ASF transcoder reads.
#pragma once

#include "platform/quicktime/qt_movie.h"

#include <cstdint>

inline constexpr uint8_t asf_track_video = 0x3A;
inline constexpr uint8_t asf_track_sound = 0x3B;
inline constexpr uint8_t asf_track_other = 0x3C;
inline constexpr uint8_t asf_track_missing = 0x3D;

int16_t asf_qtconv_track_count(qt_movie movie);
int32_t asf_qtconv_movie_duration(qt_movie movie);
int32_t asf_qtconv_movie_time_scale(qt_movie movie);
int16_t asf_qtconv_movie_dimensions(qt_movie movie, int16_t* width, int16_t* height);
// The kind of a track (1-based): video, sound, other, or missing.
uint8_t asf_qtconv_track_kind(qt_movie movie, int32_t track);
// The first video track (1-based), or -1.
int32_t asf_qtconv_find_video_track(qt_movie movie);
// The compression of the track's first sample description, its bytes in file order when
// stored little-endian ("MP43"); uncompressed pictures give 0, as an AVI file names them.
// 0 when there is no such track or description.
uint32_t asf_qtconv_video_codec(qt_movie movie, int32_t track);
// The video codec's set-up bytes that follow the bitmap header (empty for most codecs).
std::vector<uint8_t> asf_qtconv_video_codec_extra(qt_movie movie, int32_t track);
