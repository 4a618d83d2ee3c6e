// The 'CMAP' frame format ("Colormap Frame", category 'CMAP'): one plane of 8-bit indexes into the
// colour table the frame carries.
#pragma once

#include "base/kx_string.h"
#include "framework/frame_insets.h"
#include "framework/space_frame.h"

#include <cstdint>
#include <vector>

class colmap_frame : public space_frame {
public:
    using space_frame::get_info;

    explicit colmap_frame(const space_frame_info& info);
    ~colmap_frame() override;

    space_frame* clone() const override;

    static uint32_t get_type();
    static uint32_t get_category();
    static const kx_string& get_name();
    // The format's geometry for a size and insets, in one kept object refilled by every call.
    static space_frame_info& get_info(int16_t width, int16_t height, const frame_insets& insets);
    // A new, unallocated frame; the caller owns it.
    static space_frame* create(const space_frame_info& info);
    // Enters the format in the frame-format registry (a second call changes nothing).
    static void register_format();

    // Disposes of the current colour table and keeps a copy of the given one (`size` bytes in
    // the colour-table layout: seed, flags, entry count - 1, then value, red, green, blue per
    // entry, big-endian). A null table leaves the frame without one.
    void set_color_table(const uint8_t* table, int32_t size);
    bool has_color_table() const { return !color_table.empty(); }
    const std::vector<uint8_t>& get_color_table() const { return color_table; }

private:
    std::vector<uint8_t> color_table;
};
