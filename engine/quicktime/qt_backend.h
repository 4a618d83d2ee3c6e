// The QuickTime back end in the engine: it registers the movie output (format 1) with its
// image and sound compression, and gives the output movie what it reads of the engine.
#pragma once

#include <cstdint>

void qt_backend_install();

// The QuickTime video compression the still outputs borrow: set-up from the video path's
// finished picture, one frame, and the size of the frame last compressed.
int16_t qt_backend_video_start();
int16_t qt_backend_video_frame();
int32_t qt_backend_frame_bytes();
