// A numbered image sequence opened as a movie: the images become one video track of a movie
// file written beside them, which then stands for the sequence.
#pragma once

#include "platform/quicktime/qt_types.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

// `file` names one image of the sequence and is replaced by the new movie file's
// specification. `frame_rate` is frames per second as 16.16. -50 for a rate of 0 or a file
// name without a number.
int16_t qt_media_open_movie_sequence(tb_fsspec* file, qt_fixed frame_rate);
