// A planar frame: layers of 8-bit samples described by its own space_frame_info. One block
// holds, in order, the layer table (one pointer per layer), each layer's row-pointer array
// (top margin rows first) and, unless the pixels are external, the pixel data.
#pragma once

#include "framework/base_frame.h"
#include "framework/space_frame_info.h"

#include <cstdint>

class space_frame : public base_frame {
public:
    using layer_info = space_frame_info::space_layer_info;

    // An unallocated frame with a copy of the geometry.
    explicit space_frame(const space_frame_info& info);
    ~space_frame() override;

    void allocate(kx_alloc* allocator, uint8_t* external) override;
    void release() override;
    // A new frame of the same class and geometry holding a copy of this frame's pixels and
    // time, allocated from the heap. The caller owns it.
    virtual space_frame* clone() const = 0;
    // Bytes of the layer table and every row pointer.
    virtual int32_t get_table_size() const;
    virtual int32_t get_data_size() const { return info.data_size; }
    virtual space_frame_info& get_info() { return info; }
    virtual const space_frame_info& get_info() const { return info; }
    virtual uint8_t* get_pixels() const { return pixels; }
    // True when geometry and every visible sample are equal.
    virtual bool same_content(const space_frame& other) const;
    // Fills the layer table and the row pointers from the block and the pixel pointer.
    virtual void set_up_rows();
    // Copies the other frame's pixel data and time, allocating this frame first if needed.
    virtual void assign(const space_frame& other);

    // Row pointers of a layer: index 0 is the first visible row, negative indices reach the
    // top margin. Null while the frame is not allocated.
    uint8_t** get_rows(int32_t layer) const { return layer_table ? layer_table[layer] : nullptr; }
    uint8_t*** get_layer_table() const { return layer_table; }
    bool is_external() const { return external; }

    // Rows of a layer: ceil(height / v_sub).
    static int32_t get_adj_height(int32_t height, const base_frame_info::base_layer_info& layer);
    // Bytes of a visible row of a layer: ceil(width / h_sub) x skip.
    static int32_t get_skip_adj_width(int32_t width, const layer_info& layer);
    // The whole picture: copy_rows over rows 0 to the destination's height.
    static void copy_from(space_frame& dst, const space_frame& src, bool by_rows);
    // The visible samples of rows [start, end) of every layer. Frames of equal insets copied
    // whole are copied as one block (a larger destination's tail becomes 255).
    static void copy_rows(space_frame& dst, const space_frame& src, int32_t start, int32_t end, bool by_rows);
    // The alpha rows [start, end) of a destination with alpha: the source's alpha, or 255
    // (opaque) when the source has none.
    static void copy_alpha(space_frame& dst, const space_frame& src, int32_t start, int32_t end);

protected:
    uint8_t*** layer_table = nullptr;
    space_frame_info info;
    uint8_t* pixels = nullptr;
    bool external = false;
};

// Copies `length` bytes front to back.
void space_frame_copy_row(uint8_t* dst, const uint8_t* src, int32_t length);
// Writes `value` at positions 0, step, 2 x step ... below `length`.
void space_frame_fill_row(uint8_t* row, uint8_t value, int32_t length, int32_t step);
