// Pictures of a movie: the image the movie shows at a time (its enabled video tracks, each
// decoded frame-accurately, composited back to front by layer at their natural size from
// the origin), kept as decoded pictures that can be drawn into any offscreen buffer, scaled
// to a rectangle. Track matrices and graphics modes are not modelled: every track is opaque.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <vector>

struct qt_picture_rec;
using qt_picture = qt_picture_rec*;

// The picture at a movie time; null when there is none (the last error says why: -2054 no
// video track, -2015 a time outside the movie, -8961 no decoder for the compression,
// -8969 damaged data). A time inside an empty edit gives a blank picture of the movie box.
qt_picture qt_get_movie_pict(qt_movie movie, int32_t time);
// The picture at the movie's poster time.
qt_picture qt_get_movie_poster_pict(qt_movie movie);
// The picture's frame rectangle at the origin (empty for an empty picture).
qt_rect qt_picture_frame(qt_picture picture);
// Whether the picture's front-most drawn track covers its whole frame (drawing it then sets
// every pixel of the destination rectangle, so nothing needs erasing first).
bool qt_picture_covers(qt_picture picture);
// Draws the picture into the rectangle of the current port, scaled to it; what no track
// covers is white.
void qt_draw_picture(qt_picture picture, const qt_rect& dest);
void qt_kill_picture(qt_picture picture);

// Decodes one video sample (1-based) of a media into 32-bit pixels (pad, red, green, blue),
// width x 4 bytes a row, at the coded size.
int16_t qt_decode_sample_argb(qt_media media, int32_t sample, std::vector<uint8_t>* pixels, int32_t* width,
                              int32_t* height);
