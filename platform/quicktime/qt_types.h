// Shapes shared by the QuickTime layer: rectangles, fixed-point values and error codes.
#pragma once

#include "platform/toolbox/tb_types.h"

#include <cstdint>

// QuickDraw rectangle, 16-bit coordinates in the order top, left, bottom, right.
struct qt_rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

inline bool qt_empty_rect(const qt_rect& r) { return r.bottom <= r.top || r.right <= r.left; }
inline int32_t qt_rect_width(const qt_rect& r) { return int32_t(r.right) - r.left; }
inline int32_t qt_rect_height(const qt_rect& r) { return int32_t(r.bottom) - r.top; }

// Unsigned 16.16 fixed value (sample rates, dimensions).
using qt_fixed = uint32_t;

// The movie toolbox's error codes, 16-bit as callers pass them on.
enum : int16_t {
    qt_err_cant_find_handler = -2003,    // no decoder or importer for the data
    qt_err_invalid_media = -2008,
    qt_err_invalid_track = -2009,
    qt_err_invalid_movie = -2010,
    qt_err_invalid_sample_table = -2011,  // the sample table points outside the file
    qt_err_invalid_duration = -2014,
    qt_err_invalid_time = -2015,          // a time outside the track or media
    qt_err_bad_track_index = -2028,
    qt_err_invalid_sample_num = -2037,
    qt_err_end_of_data = -2046,
    qt_err_no_movie_found = -2048,        // the file holds no movie
    qt_err_no_video_track = -2054,
    qt_err_no_sound_track = -2055,
    qt_err_bad_component_selector = -32766,
    qt_err_codec = -8960,                 // the decoder failed on the data
    qt_err_no_codec = -8961,              // no decoder for the compression type
    qt_err_codec_bad_data = -8969,        // damaged compressed data
};
