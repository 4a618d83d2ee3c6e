// The geometry of a planar frame: type code, size, margins, and per layer its subsampling,
// the offset of its first visible sample, its row distance and its sample step.
#pragma once

#include "framework/base_frame_info.h"
#include "framework/frame_insets.h"

#include <cstdint>
#include <vector>

class space_frame_info : public base_frame_info {
public:
    class space_layer_info : public base_layer_info {
    public:
        space_layer_info() = default;
        space_layer_info(int16_t h_sub, int16_t v_sub, int32_t offset, int32_t row_bytes, int16_t skip)
            : base_layer_info(h_sub, v_sub), offset(offset), row_bytes(row_bytes), skip(skip)
        {
        }
        space_layer_info(const space_layer_info&) = default;
        space_layer_info& operator=(const space_layer_info&) = default;
        ~space_layer_info() override = default;

        int32_t offset = 0;     // byte offset of the visible sample at row 0, column 0
        int32_t row_bytes = 0;  // from the start of one row to the next
        int16_t skip = 1;       // between horizontally adjacent samples
    };

    // The type code of an empty geometry.
    static constexpr uint32_t no_type = 0xFFFFFFFFu;

    // An empty geometry: no type, 0 x 0, zero insets, no layers.
    space_frame_info();
    // Copies `count` layer records; the multiples stay 1 (add_layer computes them).
    space_frame_info(uint32_t type, int16_t width, int16_t height, const frame_insets& insets, int32_t count,
                     const space_layer_info* first, int16_t flags, int16_t extra);
    space_frame_info(const space_frame_info&) = default;
    space_frame_info& operator=(const space_frame_info&) = default;
    ~space_frame_info() override = default;

    virtual int16_t get_flags() const { return flags; }
    // The number of layers, one fewer when `without_alpha` is set and the geometry has alpha.
    virtual int32_t get_layer_count(bool without_alpha) const;
    // A geometry of exactly four layers has alpha as its last layer.
    virtual bool has_alpha() const { return layers.size() == 4; }
    virtual void set_flags(int16_t value) { flags = value; }

    // Appends the records [first, last) and recomputes both multiples over all layers.
    void add_layer(const space_layer_info* first, const space_layer_info* last);

    int32_t data_size = 0;
    int16_t extra = 0;
    uint32_t type = no_type;
    std::vector<space_layer_info> layers;
    frame_insets insets;
    int16_t flags = 0;  // the interlace word a reader copies from its configuration
};
