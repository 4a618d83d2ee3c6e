// One frame rendered outside a job, for the wizard's still preview: the source's current frame
// through a temporary run of the video path and the compressor with the current setting.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

// Renders the current frame (the input window's position, else the start) with the current
// setting, laid over by the batch item's own options, compresses it as the setting's output
// would and draws the decompressed picture into `dest`, scaled to its bounds. The video path
// and the compressor are closed again before it returns. -1 without a source, without
// pictures or without a destination of some size; else the first error of the run.
int16_t video_render_temp_frame(qt_gworld dest);

// The compressed size in bytes of the frame the last render made; 0 before one or after a
// failed render.
int32_t video_render_temp_frame_bytes();
