// The graphics-overlay track of a QuickTime output: when the video path keeps an overlay
// picture with alpha beside the frame, each output frame's overlay is compressed losslessly
// with the Animation codec at 32 bits and written as a second video track, "GraphicsOverlay",
// in front of every other track and drawn with straight alpha. Samples are held back one
// frame, as the main track's are: an overlay that did not change lengthens the sample before.
//
// The video compressor drives it: set-up (create the track, start the sequence), frame
// (compress, final pass only), teardown (close); the main frame writer writes each frame.
#pragma once

#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>
#include <vector>

struct qt_overlay_writer_rec {
    qt_image_sequence sequence = nullptr;
    std::vector<uint8_t> data;        // the last compressed frame
    std::vector<uint8_t> image_desc;  // the sequence's image description
    tb_ostype codec_type = 0;
    tb_ostype codec_maker = 0;
    int32_t last_size = 0;
    uint8_t similarity = 0;  // 0: the last frame is a key frame
    uint16_t flags = 0;
    int64_t sample_time = 0;  // media time of the last sample added
    // The held-back sample.
    std::vector<uint8_t> held;
    int32_t held_duration = 0;
    int32_t held_size = 0;
    uint8_t held_not_sync = 0;
    qt_out_track track = nullptr;
    qt_out_media media = nullptr;
};

extern qt_overlay_writer_rec g_qt_overlay;

// The video path keeps an overlay picture beside the frame.
bool qt_overlay_is_active();
// Clears the writer and makes the track; 0, the movie layer's error, or -1 without a track
// or media.
int16_t qt_overlay_out_create();
int16_t qt_overlay_make_track();
// Starts the overlay's compression sequence at the output frame size ('ERRs' 2239, 2003,
// 2004 reported, then -999; -1 when memory is short).
int16_t qt_overlay_compress_start();
// Compresses this frame's overlay picture; an unchanged overlay gives size 0.
int16_t qt_overlay_compress_frame();
// Writes the last compressed overlay frame one frame late (all of it on the pass's last frame).
int16_t qt_overlay_write_frame();
// Adds the held-back sample, ends the sequence ('ERRs' 2005, -999) and inserts the media into
// the track; after the final pass the writer is cleared. Nothing without a track.
int16_t qt_overlay_compress_close();
int16_t qt_overlay_insert_media();
