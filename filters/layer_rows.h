// The samples of one layer that a strip of picture rows covers. A subsampled layer of an
// odd-sized frame holds a last row and column that cover a single picture row or column:
// counts round up, as the frame lays the layer out, so every sample of the layer belongs to
// exactly one strip (strip starts are multiples of the frame's row multiple).
#pragma once

#include "framework/space_frame_info.h"

#include <cstdint>
#include <cstring>

struct layer_rows {
    int32_t first;    // first layer row of the strip
    int32_t end;      // one past its last layer row
    int32_t samples;  // samples of one layer row
    int32_t skip;     // bytes between neighbouring samples

    // The layer rows of picture rows [start, end) of `layer` of a frame of `info`.
    static layer_rows of(const space_frame_info& info, int32_t layer, int32_t start, int32_t end)
    {
        const auto& l = info.layers[static_cast<size_t>(layer)];
        return {(start + l.v_sub - 1) / l.v_sub, (end + l.v_sub - 1) / l.v_sub, (info.width + l.h_sub - 1) / l.h_sub,
                l.skip};
    }

    // Copies one layer row of `samples` samples between rows of the given sample steps.
    static void copy(uint8_t* to, int32_t to_skip, const uint8_t* from, int32_t from_skip, int32_t samples)
    {
        if (to_skip == 1 && from_skip == 1) {
            std::memcpy(to, from, static_cast<size_t>(samples));
            return;
        }
        for (int32_t x = 0; x < samples; ++x)
            to[x * to_skip] = from[x * from_skip];
    }
};
