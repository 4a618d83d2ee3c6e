/*
 * Converts image descriptions in place between native and big-endian order, and builds a
 * description for a pixel buffer. The swap first checks the length and any colour table, reading
 * values in the order they are stored in, and only then reverses the fields one by one. The two
 * named directions are thin calls to it, and the builder writes big-endian bytes and passes them
 * through the same conversion.
 */
#include "engine/qt_sprite/qt_image_desc.h"

#include "platform/toolbox/tb_byte_order.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

// Widths of the fields in order; 0 marks the 32-byte name, which is left as it is.
constexpr int field_widths[] = {4, 4, 4, 2, 2, 2, 2, 4, 4, 4, 2, 2, 4, 4, 4, 2, 0, 2, 2};
constexpr int32_t table_header = 8;
constexpr int32_t table_entry = 8;

void reverse(uint8_t* p, int width)
{
    for (int i = 0; i < width / 2; ++i) std::swap(p[i], p[width - 1 - i]);
}

// A field's value in the order it is stored in now.
int32_t read_field(const uint8_t* p, int width, bool big_endian)
{
    // The int16_t cast keeps the sign, so the bytes 0xFF 0xFF read as -1 in either order.
    if (width == 2) return big_endian ? int16_t(get_be16(p)) : int16_t(p[0] | (p[1] << 8));
    return big_endian ? int32_t(get_be32(p)) : int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void convert(uint8_t* p, int width)
{
    // Reversal is its own inverse, so one routine serves both directions; on a big-endian machine
    // the bytes stay as they are.
    if constexpr (std::endian::native == std::endian::little) reverse(p, width);
}

}  // namespace

int16_t qt_image_desc_swap(int16_t direction, tb_handle description)
{
    if (!description || !*description) return -50;
    const int32_t length = tb_get_handle_size(description);
    if (length < qt_image_desc_fixed_size) return -50;
    uint8_t* d = reinterpret_cast<uint8_t*>(*description);
    // Read in the order the description holds now: native before converting to big-endian.
    const bool stored_big = direction == 0 || std::endian::native == std::endian::big;
    // Must be read before the field loop, which reverses these two bytes as well.
    const int16_t table_id = int16_t(read_field(d + qt_idesc_ctab_id, 2, stored_big));
    const bool has_table = table_id == 0 && length > qt_image_desc_fixed_size;
    int32_t entries = 0;
    if (has_table) {
        if (length < qt_image_desc_fixed_size + table_header) return -50;
        const uint8_t* t = d + qt_image_desc_fixed_size;
        // The stored size is the last index: 255 means 256 entries, so the description needs at
        // least 86 + 8 + 256 * 8 = 2142 bytes. Reading it as unsigned allows up to 65536 entries.
        entries = int32_t(uint16_t(read_field(t + 6, 2, stored_big))) + 1;
        if (int64_t(qt_image_desc_fixed_size) + table_header + int64_t(entries) * table_entry > length) return -50;
    }
    int32_t at = 0;
    // The widths plus the 32 name bytes add up to 86, so the walk ends exactly where a colour
    // table would begin.
    for (int width : field_widths) {
        if (width == 0) {
            at += 32;
            continue;
        }
        convert(d + at, width);
        at += width;
    }
    if (table_id == 0 && !has_table) {
        put_be16(d + qt_idesc_ctab_id, 0xFFFF);  // -1 reads the same in either order
        return 0;
    }
    if (!has_table) return 0;
    uint8_t* t = d + qt_image_desc_fixed_size;
    convert(t, 4);
    convert(t + 4, 2);
    convert(t + 6, 2);
    for (int32_t i = 0; i < entries; ++i) {
        // Each entry is four 16-bit values, reversed separately.
        for (int c = 0; c < 4; ++c) convert(t + table_header + i * table_entry + c * 2, 2);
    }
    return 0;
}

int16_t qt_image_desc_to_big_endian(tb_handle description) { return qt_image_desc_swap(1, description); }
int16_t qt_image_desc_to_native(tb_handle description) { return qt_image_desc_swap(0, description); }

void qt_matrix_to_big_endian(int32_t matrix[9])
{
    for (int i = 0; i < 9; ++i) {
        uint8_t b[4];
        put_be32(b, uint32_t(matrix[i]));
        // Puts the big-endian bytes back into the integer's storage; on a little-endian machine
        // the array no longer holds usable numbers afterwards.
        std::memcpy(&matrix[i], b, 4);
    }
}

tb_handle qt_image_desc_for_pixmap(tb_ostype codec_type, qt_gworld pixmap)
{
    if (!pixmap) return nullptr;
    // Cleared memory leaves the fields not written below, the name among them, at zero.
    tb_handle h = tb_new_handle_clear(qt_image_desc_fixed_size);
    if (!h) return nullptr;
    uint8_t* d = reinterpret_cast<uint8_t*>(*h);
    const qt_rect b = qt_gworld_bounds(pixmap);
    const int32_t row_bytes = qt_gworld_row_bytes(pixmap);
    put_be32(d + qt_idesc_size, qt_image_desc_fixed_size);
    put_be32(d + qt_idesc_codec, codec_type);
    put_be32(d + 28, 512);
    put_be16(d + qt_idesc_width, uint16_t(qt_rect_width(b)));
    put_be16(d + qt_idesc_height, uint16_t(qt_rect_height(b)));
    // 72 dpi as 16.16 fixed point, 0x00480000, across and then down.
    put_be32(d + 36, 72u << 16);
    put_be32(d + 40, 72u << 16);
    put_be32(d + qt_idesc_data_size, uint32_t(qt_rect_height(b) * row_bytes));
    put_be16(d + qt_idesc_depth, uint16_t(qt_gworld_depth(pixmap)));
    put_be16(d + qt_idesc_ctab_id, 0xFFFF);
    // Built big-endian, handed over in this machine's order.
    qt_image_desc_to_native(h);
    return h;
}
