/*
 * Copies pictures between a frame's separate byte layers and the packed pixels of a GWorld, and
 * creates and disposes matching GWorlds. A copy looks up the frame type and pixel format in one
 * table, and the row found supplies both the function to run and the byte layout that function
 * follows. Rows run from first up to but not including end, so a picture can be copied in bands.
 * Copying expects locked pixels, which creation provides and disposal undoes. A pair missing from
 * the table ends in an exception before a pixel is touched.
 */
#include "framework/qt_image_util.h"

#include "framework/space_frame.h"
#include "base/video_exception.h"

#include <cstring>

namespace {

// Accepts exactly four characters plus the terminating zero, so a literal of another length does
// not compile; being constexpr, the result can serve as a case label.
constexpr uint32_t code(const char (&c)[5]) { return tb_fourcc(c); }

// The buffer's key in the table: its pixel format code, else its depth.
uint32_t gworld_key(qt_gworld world)
{
    // Depths and four-character codes share one key space: a buffer whose format reads 0 at depth
    // 32 gets key 32 and so finds the table row for 32.
    tb_ostype format = qt_gworld_pixel_format(world);
    return format != 0 ? format : uint32_t(qt_gworld_depth(world));
}

int32_t row_bytes_of(qt_gworld world) { return qt_gworld_row_bytes(world); }

// Which frame layer each byte of an RGB-family pixel belongs to (0 R, 1 G, 2 B, 3 A).
void rgb_byte_layers(uint32_t layout, int* order)
{
    // order[b] names the layer for byte b: layout 32 gives 3, 0, 1, 2, so its bytes lie in memory
    // as A, R, G, B. Three-byte layouts leave order[3] untouched, and an unknown layout puts -1 in
    // order[0], which callers test before copying.
    switch (layout) {
    case 24: order[0] = 0; order[1] = 1; order[2] = 2; break;
    case code("24BG"): order[0] = 2; order[1] = 1; order[2] = 0; break;
    case code("RGBA"): order[0] = 0; order[1] = 1; order[2] = 2; order[3] = 3; break;
    case 32: order[0] = 3; order[1] = 0; order[2] = 1; order[3] = 2; break;
    case code("BGRA"): order[0] = 2; order[1] = 1; order[2] = 0; order[3] = 3; break;
    case code("ABGR"): order[0] = 3; order[1] = 2; order[2] = 1; order[3] = 0; break;
    default: order[0] = -1; break;
    }
}

// Byte positions of Y0, U, Y1, V in a 4:2:2 pixel pair.
bool yuv_positions(uint32_t layout, int* y0, int* u, int* y1, int* v)
{
    // Two neighbouring pixels share one U and one V. yuvs and yuvu have the same byte order and
    // differ only in how chroma is stored, which is settled by the converter the table picks. On
    // false the outputs stay unset and must not be used.
    switch (layout) {
    case code("UYVY"): *u = 0; *y0 = 1; *v = 2; *y1 = 3; return true;
    case code("YVYU"): *y0 = 0; *v = 1; *y1 = 2; *u = 3; return true;
    case code("yuvs"): case code("yuvu"): *y0 = 0; *u = 1; *y1 = 2; *v = 3; return true;
    default: return false;
    }
}

// One row of `Bytes`-byte pixels into its layers. The pointers never overlap (a buffer row and
// the frame's own layers), which lets the compiler gather the bytes with vector shuffles.
template <int Bytes>
void split_row(const uint8_t* __restrict p, uint8_t* __restrict l0, uint8_t* __restrict l1, uint8_t* __restrict l2,
               uint8_t* __restrict l3, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, p += Bytes) {
        l0[x] = p[0];
        l1[x] = p[1];
        l2[x] = p[2];
        // With three-byte pixels l3 is null, so this store must not exist there; the test is
        // decided at compile time and costs nothing per pixel.
        if constexpr (Bytes == 4)
            l3[x] = p[3];
    }
}

template <int Bytes>
void split_rows(space_frame& dst, qt_gworld src, int32_t first, int32_t end, const int* order)
{
    const int16_t width = dst.get_info().width;
    const int32_t stride = row_bytes_of(src);
    // The row number is widened before multiplying so that a large offset cannot overflow 32 bits.
    // Advancing by the stride, not by width times Bytes, steps over any padding at the end of a
    // row.
    const uint8_t* line = qt_gworld_base(src) + int64_t(first) * stride;
    for (int32_t y = first; y < end; ++y, line += stride) {
        uint8_t* layer[4] = {};
        for (int b = 0; b < Bytes; ++b) layer[b] = dst.get_rows(order[b])[y];
        split_row<Bytes>(line, layer[0], layer[1], layer[2], layer[3], width);
    }
}

void rgb_gworld_to_frame(space_frame& dst, qt_gworld src, int32_t first, int32_t end, const gworld_conversion& row)
{
    int order[4] = {-1, -1, -1, -1};
    rgb_byte_layers(row.layout, order);
    if (order[0] < 0) return;
    // The byte count becomes a template argument once per call, which keeps the test out of the
    // pixel loop.
    if (row.bytes == 4) {
        split_rows<4>(dst, src, first, end, order);
    } else {
        split_rows<3>(dst, src, first, end, order);
    }
}

// One row of the frame's layers into `Bytes`-byte pixels (the reverse of split_row).
template <int Bytes>
void join_row(uint8_t* __restrict p, const uint8_t* __restrict l0, const uint8_t* __restrict l1,
              const uint8_t* __restrict l2, const uint8_t* __restrict l3, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, p += Bytes) {
        p[0] = l0[x];
        p[1] = l1[x];
        p[2] = l2[x];
        if constexpr (Bytes == 4)
            p[3] = l3[x];
    }
}

void rgb_frame_to_gworld(qt_gworld dst, space_frame& src, int32_t first, int32_t end, const gworld_conversion& row)
{
    int order[4] = {-1, -1, -1, -1};
    rgb_byte_layers(row.layout, order);
    if (order[0] < 0) return;
    const int16_t width = src.get_info().width;
    const int bytes = row.bytes;
    const int32_t stride = row_bytes_of(dst);
    uint8_t* line = qt_gworld_base(dst) + int64_t(first) * stride;
    for (int32_t y = first; y < end; ++y, line += stride) {
        const uint8_t* layer[4] = {};
        // The same order serves both directions: with BGRA, byte 0 is filled from layer 2 here and
        // goes back into layer 2 in split_rows.
        for (int b = 0; b < bytes; ++b) layer[b] = src.get_rows(order[b])[y];
        if (bytes == 4)
            join_row<4>(line, layer[0], layer[1], layer[2], layer[3], width);
        else
            join_row<3>(line, layer[0], layer[1], layer[2], layer[3], width);
    }
}

void yuv_to_frame(space_frame& dst, qt_gworld src, int32_t first, int32_t end, const gworld_conversion& row,
                  bool signed_chroma)
{
    int py0, pu, py1, pv;
    if (!yuv_positions(row.layout, &py0, &pu, &py1, &pv)) return;
    const int16_t width = dst.get_info().width;
    const int32_t stride = row_bytes_of(src);
    const uint8_t* line = qt_gworld_base(src) + int64_t(first) * stride;
    for (int32_t y = first; y < end; ++y, line += stride) {
        uint8_t* ly = dst.get_rows(0)[y];
        uint8_t* lu = dst.get_rows(1)[y];
        uint8_t* lv = dst.get_rows(2)[y];
        // Each step handles one pair: x = 6 starts at byte 12 and uses chroma entry 3. At an odd
        // width the last pair holds one real pixel, so its second luma is dropped rather than
        // written beyond the frame's width.
        for (int16_t x = 0; x < width; x = int16_t(x + 2)) {
            const uint8_t* p = line + x * 2;
            ly[x] = p[py0];
            if (x + 1 < width) ly[x + 1] = p[py1];
            // Signed chroma in the buffer (0 no colour) becomes the frame's unsigned form.
            lu[x / 2] = signed_chroma ? uint8_t(p[pu] - 128) : p[pu];
            // Keeping only eight bits makes the subtraction wrap: stored 0 becomes 128, and stored
            // 129, which is -127 as a signed byte, becomes 1.
            lv[x / 2] = signed_chroma ? uint8_t(p[pv] - 128) : p[pv];
        }
    }
}

uint8_t to_signed_chroma(uint8_t value)
{
    // 128 becomes 0 and 255 becomes 127. An input of 0 would give -128 and is raised to -127, so 0
    // and 1 are both stored as byte 129.
    int v = int(value) - 128;
    if (v < -127) v = -127;
    return uint8_t(int8_t(v));
}

void yuv_to_gworld(qt_gworld dst, space_frame& src, int32_t first, int32_t end, const gworld_conversion& row,
                   bool signed_chroma)
{
    int py0, pu, py1, pv;
    if (!yuv_positions(row.layout, &py0, &pu, &py1, &pv)) return;
    const int16_t width = src.get_info().width;
    const int32_t stride = row_bytes_of(dst);
    uint8_t* line = qt_gworld_base(dst) + int64_t(first) * stride;
    for (int32_t y = first; y < end; ++y, line += stride) {
        const uint8_t* ly = src.get_rows(0)[y];
        const uint8_t* lu = src.get_rows(1)[y];
        const uint8_t* lv = src.get_rows(2)[y];
        for (int16_t x = 0; x < width; x = int16_t(x + 2)) {
            uint8_t* p = line + x * 2;
            p[py0] = ly[x];
            // At an odd width the second pixel of the last pair lies outside the frame, so the
            // last luma is repeated and the buffer still receives a complete pair.
            p[py1] = x + 1 < width ? ly[x + 1] : ly[x];
            p[pu] = signed_chroma ? to_signed_chroma(lu[x / 2]) : lu[x / 2];
            p[pv] = signed_chroma ? to_signed_chroma(lv[x / 2]) : lv[x / 2];
        }
    }
}

// These four wrappers fix the chroma flag so that both variants fit the table's function pointer
// types.
void yuv422_gworld_to_frame(space_frame& d, qt_gworld s, int32_t f, int32_t e, const gworld_conversion& r) { yuv_to_frame(d, s, f, e, r, false); }
void yuv422_frame_to_gworld(qt_gworld d, space_frame& s, int32_t f, int32_t e, const gworld_conversion& r) { yuv_to_gworld(d, s, f, e, r, false); }
void yuvu_gworld_to_frame(space_frame& d, qt_gworld s, int32_t f, int32_t e, const gworld_conversion& r) { yuv_to_frame(d, s, f, e, r, true); }
void yuvu_frame_to_gworld(qt_gworld d, space_frame& s, int32_t f, int32_t e, const gworld_conversion& r) { yuv_to_gworld(d, s, f, e, r, true); }

// Searched from the top down to the row with 0 bytes, so that row must stay last. Key and layout
// are separate columns because one arrangement can go by two codes: 2vuy and UYVY both use the
// UYVY layout.
const gworld_conversion conversions[] = {
    {code("RGB "), 24, 24, 3, rgb_gworld_to_frame, rgb_frame_to_gworld},
    {code("RGB "), code("24BG"), code("24BG"), 3, rgb_gworld_to_frame, rgb_frame_to_gworld},
    {code("RGBA"), code("RGBA"), code("RGBA"), 4, rgb_gworld_to_frame, rgb_frame_to_gworld},
    {code("RGBA"), 32, 32, 4, rgb_gworld_to_frame, rgb_frame_to_gworld},
    {code("RGBA"), code("BGRA"), code("BGRA"), 4, rgb_gworld_to_frame, rgb_frame_to_gworld},
    {code("RGBA"), code("ABGR"), code("ABGR"), 4, rgb_gworld_to_frame, rgb_frame_to_gworld},
    {code("Y21 "), code("2vuy"), code("UYVY"), 4, yuv422_gworld_to_frame, yuv422_frame_to_gworld},
    {code("Y21 "), code("UYVY"), code("UYVY"), 4, yuv422_gworld_to_frame, yuv422_frame_to_gworld},
    {code("Y21 "), code("YVYU"), code("YVYU"), 4, yuv422_gworld_to_frame, yuv422_frame_to_gworld},
    {code("Y21 "), code("yuvs"), code("yuvs"), 4, yuv422_gworld_to_frame, yuv422_frame_to_gworld},
    {code("Y21 "), code("yuvu"), code("yuvu"), 4, yuvu_gworld_to_frame, yuvu_frame_to_gworld},
    {code("END "), code("END "), 0, 0, nullptr, nullptr},
};

// A pair the table does not list has no converters: refuse it rather than call nothing.
const gworld_conversion& require_conversion(space_frame& frame, qt_gworld world, const char* what)
{
    const gworld_conversion& row = qt_image_find_conversion(frame, world);
    if (row.bytes == 0) {
        throw video_exception(-50, -1,
                              kx_exception_message("qt_image_util::%s: no conversion between frame type %08x and pixel format %08x",
                                                   what, frame.get_info().type, gworld_key(world)),
                              kx_string("qt_image_util"), __LINE__);
    }
    return row;
}

}  // namespace

const gworld_conversion& qt_image_find_conversion(space_frame& frame, qt_gworld world)
{
    uint32_t type = frame.get_info().type;
    uint32_t key = gworld_key(world);
    const gworld_conversion* row = conversions;
    // The zero byte count stops the search, not the END code. Without a match the result is the
    // terminator, whose function pointers are null, so a caller must check bytes before calling
    // through it.
    for (; row->bytes != 0; ++row) {
        if (row->frame_type == type && row->pixel_format == key) break;
    }
    return *row;
}

void qt_image_dispose_gworld(qt_gworld* world)
{
    // Unlocking comes before disposal, and the caller's handle is cleared afterwards, so a second
    // call on the same handle does nothing.
    if (!world || !*world || !qt_gworld_base(*world)) return;
    qt_unlock_pixels(*world);
    qt_dispose_gworld(*world);
    *world = nullptr;
}

void qt_image_make_gworld(qt_gworld* world, const space_frame_info& info)
{
    // The handle must be null or hold a live buffer on entry. The old buffer is gone even when the
    // frame type is then refused or the creation fails.
    qt_image_dispose_gworld(world);
    qt_rect bounds{0, 0, info.height, info.width};
    int16_t err;
    if (info.type == code("RGB ")) {
        err = qt_new_gworld(world, 24, &bounds, nullptr, 0);
    } else if (info.type == code("RGBA")) {
        err = qt_new_gworld_format(world, code("RGBA"), &bounds);
    } else if (info.type == code("Y21 ")) {
        // yuvs holds unsigned chroma like the frame's own layers, so its table row copies chroma
        // bytes without an offset.
        err = qt_new_gworld_format(world, code("yuvs"), &bounds);
    } else {
        throw video_exception(-50, -1, kx_string("Unable to convert spacial frame type to GWorld pixel format"),
                              kx_string("qt_image_util"), 76);
    }
    // A creation that returns 0 is still checked against the QuickDraw error and for a null
    // handle, which becomes -1, so the lock below is reached only with a buffer in hand.
    if (err == 0) err = qt_qd_error();
    if (err == 0 && !*world) err = -1;
    if (err != 0) {
        *world = nullptr;
        throw kx_exception(err, -1, kx_string("Unexpected error during GWorld allocation"), kx_string("qt_image_util"), 93);
    }
    // The pixels stay locked for the buffer's whole life, because the copy functions take its base
    // address without locking it themselves.
    qt_lock_pixels(*world);
}

void qt_image_make_gworld_for_frame(qt_gworld* world, space_frame& frame) { qt_image_make_gworld(world, frame.get_info()); }

void qt_image_copy_gworld_rows_to_frame(space_frame& frame, qt_gworld world, int32_t first, int32_t end)
{
    const gworld_conversion& row = require_conversion(frame, world, "copy_gworld_to_frame");
    row.to_frame(frame, world, first, end, row);
}

void qt_image_copy_frame_rows_to_gworld(qt_gworld world, space_frame& frame, int32_t first, int32_t end)
{
    const gworld_conversion& row = require_conversion(frame, world, "copy_frame_to_gworld");
    row.to_gworld(world, frame, first, end, row);
}

void qt_image_copy_gworld_to_frame(space_frame& frame, qt_gworld world)
{
    qt_image_copy_gworld_rows_to_frame(frame, world, 0, frame.get_info().height);
}

void qt_image_copy_frame_to_gworld(qt_gworld world, space_frame& frame)
{
    qt_image_copy_frame_rows_to_gworld(world, frame, 0, frame.get_info().height);
}
