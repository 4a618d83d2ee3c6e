// Text media of written movies: one styled run of text per sample, as QuickTime's text
// media handler lays it out (a 'text' sample description, samples of a 16-bit length, the
// text bytes and a style atom).
#pragma once

#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>

// Display flag: the text is clipped to its box.
inline constexpr int32_t qt_text_clip_to_box = 4;
// Justification: 0 left, 1 centred, -1 right.
inline constexpr int32_t qt_text_centre = 1;

struct qt_text_style {
    int16_t font = 0;        // font number
    int16_t size = 12;       // points
    int16_t face = 0;        // style bits; 0 plain
    int16_t line_height = 0; // ascent + descent + leading of the font, for the style run
    int16_t ascent = 0;
    int32_t justification = qt_text_centre;
    qt_rect box{0, 0, 0, 0}; // default text box
    int32_t display_flags = 0;
};

// Appends one text sample of `duration` media units: black text on the default background.
// -50 for a text over 65535 bytes or a duration below 1; the media's own errors otherwise.
int16_t qt_text_media_add_sample(qt_out_media media, const char* text, int32_t length, const qt_text_style& style,
                                 int32_t duration, int64_t* sample_time);
