// The base part of a frame geometry: picture size and the least common multiples of the
// layers' subsampling (a size that is a multiple of them gives every layer whole samples).
#pragma once

#include <cstdint>

class base_frame_info {
public:
    // One layer's subsampling: one sample for every h_sub pixels of a row, one row for every
    // v_sub rows of the picture.
    class base_layer_info {
    public:
        base_layer_info() = default;
        base_layer_info(int16_t h_sub, int16_t v_sub) : h_sub(h_sub), v_sub(v_sub) {}
        base_layer_info(const base_layer_info&) = default;
        base_layer_info& operator=(const base_layer_info&) = default;
        virtual ~base_layer_info() = default;

        int16_t h_sub = 1;
        int16_t v_sub = 1;
        int16_t reserved = 0;  // 0 in every format; read by nothing
    };

    base_frame_info() = default;
    base_frame_info(int16_t width, int16_t height) : width(width), height(height) {}
    base_frame_info(const base_frame_info&) = default;
    base_frame_info& operator=(const base_frame_info&) = default;
    virtual ~base_frame_info() = default;

    int16_t width = 0;
    int16_t height = 0;
    int16_t height_multiple = 1;
    int16_t width_multiple = 1;
};
