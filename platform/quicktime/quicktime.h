// The QuickTime layer on FFmpeg: movies read and written.
//
// Services that exist:
//   qt_types.h      rectangles, 16.16 fixed values, the movie toolbox's error codes
//   qt_movie.h      movies opened read-only from any file libavformat reads: tracks, media,
//                   1-based sample tables, edits, time scales, sample descriptions, errors
//   qt_movie_color.h the colour table a movie carries (its own, or its indexed track's palette)
//   qt_picture.h    the movie's picture at a time (frame-accurate decode), drawn scaled
//   qt_sound.h      the sound converter: 16-bit interleaved sound for a span of movie time
//   qt_gworld.h     offscreen pixel buffers, the current port, erase, CopyBits with scaling
//   qt_component.h  installed components (decompressors by codec type, the sound exporter)
//                   and the request dispatcher
//   qt_out_movie.h  movies written: tracks, media, sample tables, edits, user data, the
//                   movie atom, flattening (movie atom first), copied tracks, image sequences
//   qt_out_text.h   text media of written movies: text samples with their style
//   qt_compress.h   image compression sequences and sound compressors by four-character code
//   qt_graphics.h   still pictures: the importer, one picture decompressed, the PNG exporter
#pragma once

#include "platform/quicktime/qt_component.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_graphics.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_movie_color.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/quicktime/qt_out_text.h"
#include "platform/quicktime/qt_picture.h"
#include "platform/quicktime/qt_sound.h"
#include "platform/quicktime/qt_types.h"
