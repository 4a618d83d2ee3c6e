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

// The planes of a decoded picture: luma, then the two chroma planes, 8 bits a sample.
enum qt_yuv_layout : uint8_t { qt_yuv_411, qt_yuv_420, qt_yuv_422 };
struct qt_yuv_planes {
    const uint8_t* data[3] = {};
    int32_t stride[3] = {};
    int32_t width = 0;
    int32_t height = 0;
    // The decoder gave the picture as planar 4:2:0 (in either range), before any conversion.
    bool decoded_420 = false;
};
// Decodes one video sample (1-based) of a media into planar YUV of the layout (with `half`, at
// half width and height). A picture that depends on earlier ones is decoded from the key
// frame it needs, as the movie's picture is. The planes are full range (luma 0 to 255, the
// range of the framework's colour conversion): the decoder's own when it gives that layout in
// that range, else a conversion from the range the decoder marked. They stay valid until the
// media decodes again. -8961 when no decoder reads the compression (or none decodes it at half
// size), -8969 for damaged data, -2037 for a sample that does not exist.
int16_t qt_decode_sample_yuv(qt_media media, int32_t sample, bool half, qt_yuv_layout layout, qt_yuv_planes* out);

// Decodes one video sample (1-based) of a media into 32-bit pixels (pad, red, green, blue),
// width x 4 bytes a row, at the coded size.
int16_t qt_decode_sample_argb(qt_media media, int32_t sample, std::vector<uint8_t>* pixels, int32_t* width,
                              int32_t* height);
