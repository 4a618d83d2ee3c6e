// Layouts shared by the frame formats: planar formats (every layer a plane of its own, planes
// back to back) and the packed 4:2:2 format (Y0 U Y1 V groups in one plane).
#pragma once

#include "framework/frame_insets.h"
#include "framework/space_frame_info.h"

#include <cstdint>

// A layer's subsampling.
struct frame_layout_sub {
    int16_t h_sub;
    int16_t v_sub;
};

// Fills `info` for a planar format: each layer has ceil(W / h) + L + R samples a row and
// ceil(H / v) + T + B rows; its offset is its plane's start + T rows + L samples (chroma
// planes get the full inset counts).
void frame_layout_planar(space_frame_info& info, uint32_t type, int16_t width, int16_t height,
                         const frame_insets& insets, const frame_layout_sub* subs, int32_t count);

// Fills `info` for the packed 4:2:2 format: rows of ceil(W / 2) + L + R four-byte groups;
// one horizontal inset unit is one group (two pixels).
void frame_layout_packed_yuv(space_frame_info& info, uint32_t type, int16_t width, int16_t height,
                             const frame_insets& insets);
