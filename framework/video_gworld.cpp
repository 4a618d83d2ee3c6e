/*
 * Moves pictures between offscreen buffers and plain byte layouts, and keeps a small table that
 * can narrow a buffer to a working rectangle. Copies, conversions and averaging take their size
 * from that table, so vid_set_port_rect changes which pixels they touch. The converters address
 * pixel memory directly and rely on the lock that video_new_gworld takes and video_dispose_gworld
 * ends. Erasing, copying and drawing go through the current port instead, and put the previous
 * port back afterwards. Averaging runs in the order init, one add for each frame, result, dispose.
 */
#include "framework/video_gworld.h"

#include "platform/quicktime/qt_picture.h"

#include <algorithm>
#include <new>

namespace {

// A null world marks a free entry.
struct port_rect_entry {
    qt_gworld world = nullptr;
    qt_rect rect{0, 0, 0, 0};
};

constexpr int port_rect_count = 20;
port_rect_entry g_port_rects[port_rect_count];
// While this is null, packed 24-bit pixels are taken to be in red-green-blue order.
int16_t (*g_output_format)() = nullptr;

int32_t row_bytes(qt_gworld w) { return qt_gworld_row_bytes(w); }
int32_t width_of(qt_gworld w) { return vid_port_width(w); }
int32_t height_of(qt_gworld w) { return vid_port_height(w); }
// The byte-addressing code behind this test expects x, R, G, B in memory, so the depth alone is
// not enough; a null world simply fails.
bool is_32(qt_gworld w) { return w && qt_gworld_depth(w) == 32 && qt_gworld_pixel_format(w) == 0; }

// The row of the working rectangle, at its left edge.
uint8_t* row_at(qt_gworld w, int32_t y)
{
    // The base address belongs to the corner of the bounds, not of the working rectangle, so both
    // offsets are added. With bounds at 0, 0, a 32-bit buffer and a working rectangle at top 8,
    // left 16, row 2 starts 10 rows down and 64 bytes in.
    qt_rect r = vid_get_port_rect(w);
    qt_rect b = qt_gworld_bounds(w);
    int bpp = qt_gworld_depth(w) / 8;
    return qt_gworld_base(w) + int64_t(r.top - b.top + y) * row_bytes(w) + (r.left - b.left) * bpp;
}

// Saves the port and colours, copies with black on white, restores them.
int16_t copy_with(qt_gworld source, qt_gworld dest, const qt_rect& from, const qt_rect& to, int16_t mode)
{
    if (!source || !dest) return -1;
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(dest);
    qt_rgb_color fore = qt_get_fore_color();
    qt_rgb_color back = qt_get_back_color();
    // CopyBits tints the copy with the port's colours, so anything but black on white would alter
    // the picture.
    qt_rgb_fore_color({0, 0, 0});
    qt_rgb_back_color({0xFFFF, 0xFFFF, 0xFFFF});
    int16_t err = qt_copy_bits(source, dest, from, to, mode);
    qt_rgb_fore_color(fore);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
    return err;
}

// Only an installed source that answers 2 turns this false.
bool packed_rgb_order() { return !(g_output_format && g_output_format() == 2); }

}  // namespace

int16_t video_new_gworld(qt_gworld* out, const qt_rect& rect, int16_t depth, const qt_color_table* table)
{
    *out = nullptr;
    // The order of these tests matters: 24 becomes 32 before the grey range is looked at. A depth
    // of 40 then becomes 8 and 33 becomes 1, both with the grey table replacing the caller's.
    if (depth == 24) depth = 32;
    qt_color_table grey;
    if (depth > 40) return -1;
    if (depth >= 33) {
        if (!qt_get_grey_table(depth, &grey)) return -1;
        table = &grey;
        depth = int16_t(depth - 32);
    }
    // Three ways to fail are folded into one code: the call's own error, the QuickDraw error, and
    // success without a buffer. On failure the caller's pointer is left null.
    int16_t err = qt_new_gworld(out, depth, &rect, table, 0);
    if (err == 0) err = qt_qd_error();
    if (err == 0 && !*out) err = -1;
    if (err != 0) {
        if (*out) qt_dispose_gworld(*out);
        *out = nullptr;
        return err;
    }
    // Depths up to 8 store indexes into a colour table; deeper buffers hold colours directly and
    // skip this.
    if (depth <= 8) {
        qt_gworld_set_inverse_resolution(*out, 5);
        qt_gworld_new_table_seed(*out);
    }
    // The lock is kept for the buffer's whole life, because the converters hold raw pointers into
    // its rows.
    qt_lock_pixels(*out);
    // Erasing acts on the current port, so the new buffer is selected just for that step.
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(*out);
    qt_erase_rect(rect);
    qt_set_gworld(saved);
    return 0;
}

// Takes the buffer from the caller and nulls the pointer, so a second call through the same
// pointer does nothing and gives 0.
int16_t video_dispose_gworld(qt_gworld* world)
{
    // The buffer's pixels are not asked for: one never used is given back untouched.
    if (!world || !*world) return 0;
    // The table is keyed by the buffer's handle; a later buffer that got the same handle would
    // otherwise inherit this rectangle.
    vid_forget_port_rect(*world);
    // The window layer's forgetting of a current port comes with the windows; here the
    // current port simply becomes the screen.
    if (qt_get_gworld() == *world) qt_set_gworld(nullptr);
    qt_unlock_pixels(*world);
    qt_dispose_gworld(*world);
    *world = nullptr;
    return qt_qd_error();
}

// Null leaves the current port as it is, whereas qt_set_gworld would switch to the screen.
void video_set_gworld(qt_gworld world)
{
    if (world) qt_set_gworld(world);
}

// Maps one working rectangle onto the other, so the picture is stretched or shrunk when their
// sizes differ.
int16_t video_copybits_scaled(qt_gworld source, qt_gworld dest)
{
    return copy_with(source, dest, vid_get_port_rect(source), vid_get_port_rect(dest), qt_dither_copy);
}

int16_t video_copybits_to_rect(qt_gworld source, qt_gworld dest, const qt_rect& dest_rect)
{
    return copy_with(source, dest, vid_get_port_rect(source), dest_rect, qt_dither_copy);
}

// The target is the source's rectangle shifted by h and v; the destination's own working rectangle
// is not consulted. A source of 0, 0, 240, 320 (top, left, bottom, right) with h 8 and v 4 lands
// on 4, 8, 244, 328.
int16_t video_copybits_offset(qt_gworld source, qt_gworld dest, int16_t h, int16_t v)
{
    qt_rect from = vid_get_port_rect(source);
    qt_rect to{int16_t(from.top + v), int16_t(from.left + h), int16_t(from.bottom + v), int16_t(from.right + h)};
    return copy_with(source, dest, from, to, qt_dither_copy);
}

int16_t video_copybits_unscaled(qt_gworld source, qt_gworld dest) { return video_copybits_offset(source, dest, 0, 0); }

// Uses the source's rectangle on both sides, and a straight copy mode where the other copies
// dither.
int16_t video_copybits_plain(qt_gworld source, qt_gworld dest)
{
    qt_rect r = vid_get_port_rect(source);
    return copy_with(source, dest, r, r, qt_src_copy);
}

void vid_clear_port_rects()
{
    for (port_rect_entry& e : g_port_rects) e = port_rect_entry{};
}

// The first entry that is free or already holds this world takes the rectangle; -1 means that none
// of the 20 was available.
int16_t vid_set_port_rect(qt_gworld world, const qt_rect& rect)
{
    for (port_rect_entry& e : g_port_rects) {
        if (e.world == world || e.world == nullptr) {
            e.world = world;
            e.rect = rect;
            return 0;
        }
    }
    return -1;
}

void vid_forget_port_rect(qt_gworld world)
{
    for (port_rect_entry& e : g_port_rects) {
        if (e.world == world) {
            e = port_rect_entry{};
            return;
        }
    }
}

// A buffer without an entry works with its full bounds. Null gives an empty rectangle, so its
// width and height are 0.
qt_rect vid_get_port_rect(qt_gworld world)
{
    if (!world) return qt_rect{0, 0, 0, 0};
    for (const port_rect_entry& e : g_port_rects) {
        if (e.world == world) return e.rect;
    }
    return qt_gworld_bounds(world);
}

int32_t vid_port_width(qt_gworld world) { return qt_rect_width(vid_get_port_rect(world)); }
int32_t vid_port_height(qt_gworld world) { return qt_rect_height(vid_get_port_rect(world)); }

int16_t video_draw_file(const char* path, qt_gworld* world)
{
    if (!path || !world) return -1;
    qt_movie image = nullptr;
    int16_t err = qt_open_movie(path, &image);
    // A missing file keeps its own code, so callers can tell it from one that cannot be read.
    if (err == tb_err_fnf) return err;
    if (err != 0) return -2003;
    // A file whose picture cannot be had has no reader either.
    qt_picture picture = qt_get_movie_pict(image, 0);
    if (!picture) {
        qt_dispose_movie(image);
        return -2003;
    }
    // A buffer made here belongs to the caller, and stays so even when the drawing below reports
    // an error. The movie and picture are released on every path.
    if (!*world) {
        err = video_new_gworld(world, qt_picture_frame(picture), 32, nullptr);
        if (err) {
            qt_kill_picture(picture);
            qt_dispose_movie(image);
            return err;
        }
    }
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(*world);
    // An existing buffer keeps its size, and the picture is scaled to fill its working rectangle.
    qt_rect r = vid_get_port_rect(*world);
    qt_erase_rect(r);
    qt_draw_picture(picture, r);
    err = qt_qd_error();
    qt_set_gworld(saved);
    qt_kill_picture(picture);
    qt_dispose_movie(image);
    return err;
}

// The function is kept, not its answer: it is asked again at each packed conversion, so a changed
// format takes effect at once. Null goes back to the red-green-blue order.
void vid_set_output_format_source(int16_t (*source)()) { g_output_format = source; }

bool vid_output_format_source_installed() { return g_output_format != nullptr; }

namespace {

// Copies bottom-up rows of blue-green-red pixels (3 or 4 bytes each) into the buffer's
// top-down xRGB rows.
void copy_bottom_up_bgr(qt_gworld dest, const uint8_t* bits, int64_t row_len, int32_t pixel_bytes)
{
    int32_t w = width_of(dest), h = height_of(dest);
    for (int32_t y = 0; y < h; ++y) {
        // The last source row is the top of the picture: with h 240, y 0 reads from 239 * row_len.
        // The destination must hold 4 bytes a pixel.
        const uint8_t* s = bits + int64_t(h - 1 - y) * row_len;
        uint8_t* d = row_at(dest, y);
        for (int32_t x = 0; x < w; ++x, s += pixel_bytes, d += 4) {
            d[0] = 0; d[1] = s[2]; d[2] = s[1]; d[3] = s[0];
        }
    }
}

}  // namespace

// Rows are packed without padding, so 320 pixels take 960 bytes. In red-green-blue order the call
// succeeds and leaves dest untouched.
int16_t vid_packed24_to_gworld(qt_gworld dest, const uint8_t* packed)
{
    if (!dest || !packed || !qt_gworld_base(dest)) return -1;
    if (packed_rgb_order()) return 0;  // only RealMedia hands its pictures over this way
    copy_bottom_up_bgr(dest, packed, int64_t(width_of(dest)) * 3, 3);
    return 0;
}

// The caller gives the row length because bitmap rows are padded to 4 bytes: 5 pixels need 15
// bytes but occupy 16.
int16_t vid_dib24_to_gworld(qt_gworld dest, const uint8_t* bits, int32_t row_len)
{
    if (!dest || !bits || !qt_gworld_base(dest)) return -1;
    copy_bottom_up_bgr(dest, bits, row_len, 3);
    return 0;
}

int16_t vid_dib32_to_gworld(qt_gworld dest, const uint8_t* bits, int32_t row_len)
{
    if (!dest || !bits || !qt_gworld_base(dest)) return -1;
    copy_bottom_up_bgr(dest, bits, row_len, 4);
    return 0;
}

// Turns xRGB into BGRx by reversing the 4 bytes of each pixel, and turns the picture upside down.
// The buffers must be distinct, since rows are written before their mirror rows have been read.
int16_t vid_gworld_swap32_flip(qt_gworld dest, qt_gworld source)
{
    if (!dest || !source || !qt_gworld_base(dest) || !qt_gworld_base(source)) return -1;
    int32_t w = width_of(source), h = height_of(source);
    // Both advance by the source's row length, as the two buffers share one geometry.
    int32_t stride = row_bytes(source);
    const uint8_t* s = row_at(source, 0);
    // Writing starts at the last row and walks up: with 3 rows of 1280 bytes, d begins at 2560 and
    // ends at 0.
    uint8_t* d = row_at(dest, 0) + int64_t(h - 1) * stride;
    for (int32_t y = 0; y < h; ++y, s += stride, d -= stride) {
        for (int32_t x = 0; x < w; ++x) {
            d[x * 4] = s[x * 4 + 3];
            d[x * 4 + 1] = s[x * 4 + 2];
            d[x * 4 + 2] = s[x * 4 + 1];
            d[x * 4 + 3] = s[x * 4];
        }
    }
    return 0;
}

// Writes the bottom row first and without padding, so packed needs width * height * 3 bytes. Green
// sits in the middle in either order; only red and blue trade places.
int16_t vid_gworld_to_packed24(uint8_t* packed, qt_gworld source)
{
    if (!packed || !source || !qt_gworld_base(source)) return -1;
    int32_t w = width_of(source), h = height_of(source);
    bool rgb = packed_rgb_order();
    uint8_t* d = packed;
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint8_t* s = row_at(source, y);
        for (int32_t x = 0; x < w; ++x, s += 4, d += 3) {
            d[0] = rgb ? s[1] : s[3];
            d[1] = s[2];
            d[2] = rgb ? s[3] : s[1];
        }
    }
    return 0;
}

// The fourth byte is set to 0 and not taken from the source. Bytes between the end of a row's
// pixels and row_len are left as they were.
int16_t vid_gworld_to_bgrx(uint8_t* bits, qt_gworld source, int32_t row_len)
{
    if (!bits || !source || !qt_gworld_base(source)) return -1;
    int32_t w = width_of(source), h = height_of(source);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = row_at(source, h - 1 - y);
        uint8_t* d = bits + int64_t(y) * row_len;
        for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
            d[0] = s[3]; d[1] = s[2]; d[2] = s[1]; d[3] = 0;
        }
    }
    return 0;
}

int16_t vid_gworld16_to_dib16(uint8_t* bits, qt_gworld source, int32_t row_len)
{
    if (!bits || !source || !qt_gworld_base(source) || qt_gworld_depth(source) != 16) return -1;
    int32_t w = width_of(source), h = height_of(source);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = row_at(source, h - 1 - y);
        uint8_t* d = bits + int64_t(y) * row_len;
        for (int32_t x = 0; x < w; ++x) {
            // The buffer holds each pixel high byte first and the bitmap low byte first: 0x7C1F
            // goes from 7C 1F to 1F 7C.
            d[x * 2] = s[x * 2 + 1];
            d[x * 2 + 1] = s[x * 2];
        }
    }
    return 0;
}

int16_t vid_dib16_to_gworld(qt_gworld dest, const uint8_t* bits, int32_t row_len)
{
    if (!dest || !bits || !qt_gworld_base(dest) || !is_32(dest)) return -1;
    int32_t w = width_of(dest), h = height_of(dest);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = bits + int64_t(h - 1 - y) * row_len;
        uint8_t* d = row_at(dest, y);
        for (int32_t x = 0; x < w; ++x, d += 4) {
            // Five bits each of red, green and blue, with the top bit ignored. The factor is 255 /
            // 31 rounded slightly up, so that truncation still gives 255 for 31; 16 gives 131.
            uint16_t v = uint16_t(s[x * 2] | (s[x * 2 + 1] << 8));
            d[0] = 0;
            d[1] = uint8_t(((v >> 10) & 31) * 8.225806452);
            d[2] = uint8_t(((v >> 5) & 31) * 8.225806452);
            d[3] = uint8_t((v & 31) * 8.225806452);
        }
    }
    return 0;
}

// Expects one byte a pixel and inverts it, so a stored 0 becomes 255. Rows go out top-down without
// padding, and buffer needs width * height bytes.
int16_t vid_gworld_gray_to_buffer(uint8_t* buffer, qt_gworld source)
{
    if (!buffer || !source || !qt_gworld_base(source)) return -1;
    int32_t w = width_of(source), h = height_of(source);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = row_at(source, y);
        for (int32_t x = 0; x < w; ++x) *buffer++ = uint8_t(255 - s[x]);
    }
    return 0;
}

// The frames value is a starting count that each add raises by one.
int16_t video_average_init(video_average* average, int32_t width, int32_t height, int32_t frames)
{
    if (!average || width < 0 || height < 0) return -1;
    average->width = width;
    average->height = height;
    average->frames = frames;
    size_t n = size_t(width) * size_t(height) * 3;
    // At least one element is allocated, so an empty picture still has the non-null sums that the
    // other calls test for. The trailing parentheses zero the sums.
    average->sums = new (std::nothrow) uint32_t[n == 0 ? 1 : n]();
    return average->sums ? 0 : -1;
}

int16_t video_average_add(video_average* average, qt_gworld world)
{
    if (!average || !average->sums || !is_32(world)) return -1;
    // Only the area common to both sizes is summed. Rows of sums are spaced by the average's own
    // width, so a narrower frame still lines up.
    int32_t w = std::min(average->width, width_of(world));
    int32_t h = std::min(average->height, height_of(world));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = row_at(world, y);
        uint32_t* sum = average->sums + size_t(y) * average->width * 3;
        for (int32_t x = 0; x < w; ++x, s += 4, sum += 3) {
            sum[0] += s[1];
            sum[1] += s[2];
            sum[2] += s[3];
        }
    }
    ++average->frames;
    return 0;
}

// Divides with truncation: sums from 100 and 101 over 2 frames give 100. Pixels outside the common
// area keep their old contents.
int16_t video_average_result(qt_gworld world, const video_average* average)
{
    if (!average || !average->sums || !is_32(world) || average->frames <= 0) return -1;
    int32_t w = std::min(average->width, width_of(world));
    int32_t h = std::min(average->height, height_of(world));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = row_at(world, y);
        const uint32_t* sum = average->sums + size_t(y) * average->width * 3;
        for (int32_t x = 0; x < w; ++x, d += 4, sum += 3) {
            d[0] = 0;
            d[1] = uint8_t(sum[0] / uint32_t(average->frames));
            d[2] = uint8_t(sum[1] / uint32_t(average->frames));
            d[3] = uint8_t(sum[2] / uint32_t(average->frames));
        }
    }
    return 0;
}

// Frees the sums but not the structure; with the pointer nulled, a second call gives -1.
int16_t video_average_dispose(video_average* average)
{
    if (!average || !average->sums) return -1;
    delete[] average->sums;
    average->sums = nullptr;
    return 0;
}
