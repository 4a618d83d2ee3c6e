// The colour table a movie carries: the table stored with the movie itself, else the palette
// of its first enabled video track when that track's pictures are indexed colour.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <optional>

// Puts the movie's colour table into `out`. A movie without one leaves `out` empty and
// returns 0. -2010 without a movie or with a damaged stored table; the decoder's error when
// an indexed track's first picture cannot be decoded; -108 out of memory.
int16_t qt_get_movie_color_table(qt_movie movie, std::optional<qt_color_table>* out);
