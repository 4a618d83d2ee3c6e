#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_internal.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>

// The pixels are allocated when the buffer is made but written only at their first use: a
// buffer nobody draws into or reads (a job's spare source buffer, most of a 1280 x 720
// picture's pages) costs no page faults. Until then an erase of the whole buffer is only
// remembered, and the first use lays down what creation and that erase would have left.
struct qt_gworld_rec {
    qt_rect bounds{};
    int16_t depth = 32;
    tb_ostype pixel_format = 0;
    int32_t row_bytes = 0;
    std::unique_ptr<uint8_t[]> pixels;
    uint8_t* borrowed = nullptr;  // the caller's memory, for a buffer made over it
    size_t pixel_bytes = 0;
    std::atomic<bool> written{false};
    bool erase_pending = false;
    qt_rgb_color erase_colour{0xFFFF, 0xFFFF, 0xFFFF};
    bool locked = false;
    qt_color_table table;
    int16_t inverse_resolution = 4;
    qt_rgb_color fore{0, 0, 0};
    qt_rgb_color back{0xFFFF, 0xFFFF, 0xFFFF};
};

namespace {

qt_gworld g_current = nullptr;
int16_t g_qd_error = 0;
int32_t g_next_seed = 1024;
qt_rgb_color g_screen_fore{0, 0, 0};
qt_rgb_color g_screen_back{0xFFFF, 0xFFFF, 0xFFFF};

// Bits of one pixel of a format code, or 0 for an unknown code.
int bits_of_format(tb_ostype format)
{
    switch (format) {
    case tb_fourcc("RGBA"): case tb_fourcc("BGRA"): case tb_fourcc("ABGR"): case tb_fourcc("ARGB"): return 32;
    case tb_fourcc("24BG"): case tb_fourcc("24RG"): return 24;
    case tb_fourcc("2vuy"): case tb_fourcc("UYVY"): case tb_fourcc("YVYU"): case tb_fourcc("yuvs"):
    case tb_fourcc("yuvu"): return 16;
    default: return 0;
    }
}

// The standard colour table of an indexed depth: grey ramps for 1 and 2 bits, the uniform
// colour cube for 4 and 8 bits.
qt_color_table standard_table(int depth)
{
    qt_color_table t;
    int n = 1 << depth;
    if (depth <= 2) {
        qt_get_grey_table(int16_t(32 + depth), &t);
        return t;
    }
    for (int i = 0; i < n; ++i) {
        // 6 x 6 x 6 cube first (white at index 0, as QuickDraw's tables run), then greys.
        uint16_t r, g, b;
        if (i < 216) {
            int v = 215 - i;
            r = uint16_t((v / 36) * 0x3333);
            g = uint16_t(((v / 6) % 6) * 0x3333);
            b = uint16_t((v % 6) * 0x3333);
        } else {
            uint16_t grey = uint16_t(((n - 1 - i) * 0xFFFF) / std::max(1, n - 217));
            r = g = b = grey;
        }
        t.colors.push_back({r, g, b});
    }
    t.colors.resize(size_t(n));
    return t;
}

int16_t make_world(qt_gworld* out, int depth, tb_ostype format, const qt_rect* bounds, const qt_color_table* table)
{
    *out = nullptr;
    if (!bounds || qt_empty_rect(*bounds)) return g_qd_error = tb_err_param;
    int32_t width = qt_rect_width(*bounds);
    int32_t height = qt_rect_height(*bounds);
    auto* world = new (std::nothrow) qt_gworld_rec;
    if (!world) return g_qd_error = tb_err_memfull;
    world->bounds = *bounds;
    world->depth = int16_t(depth);
    world->pixel_format = format;
    // Rows are padded to 16 bytes, as QuickDraw pads them.
    int64_t bytes = (int64_t(width) * depth + 7) / 8;
    world->row_bytes = int32_t((bytes + 15) & ~int64_t(15));
    world->pixel_bytes = size_t(world->row_bytes) * size_t(height);
    world->pixels.reset(new (std::nothrow) uint8_t[world->pixel_bytes]);
    if (!world->pixels) {
        delete world;
        return g_qd_error = tb_err_memfull;
    }
    if (depth <= 8 && format == 0) world->table = table ? *table : standard_table(depth);
    world->table.seed = g_next_seed++;
    *out = world;
    return g_qd_error = 0;
}

void erase_pixels(qt_gworld w, const qt_rect& r, const qt_rgb_color& c);
int erase_pattern(qt_gworld w, const qt_rgb_color& c, uint8_t out[4]);

// Zeros what follows each row's pixels up to the next row.
void clear_row_padding(qt_gworld w, int32_t used)
{
    for (size_t at = size_t(used); at < w->pixel_bytes; at += size_t(w->row_bytes))
        std::memset(w->pixels.get() + at, 0, size_t(w->row_bytes - used));
}

// Lays down the zeros of a new buffer, and an erase remembered since, at the first use of its
// pixels. A first use may come from the worker threads of a strip copy; the lock is taken
// once per buffer. An erase of whole bytes writes every pixel: only the rows' padding is
// zeroed before it.
void write_first(qt_gworld w)
{
    static std::mutex first_use;
    std::lock_guard<std::mutex> lock(first_use);
    if (w->written.load(std::memory_order_relaxed)) return;
    if (!w->borrowed) {
        uint8_t pixel[4];
        const int bytes = w->erase_pending ? erase_pattern(w, w->erase_colour, pixel) : 0;
        if (bytes > 0)
            clear_row_padding(w, qt_rect_width(w->bounds) * bytes);
        else
            std::memset(w->pixels.get(), 0, w->pixel_bytes);
    }
    if (w->erase_pending) erase_pixels(w, w->bounds, w->erase_colour);
    w->erase_pending = false;
    w->written.store(true, std::memory_order_release);
}

uint8_t* pixels_of(qt_gworld w)
{
    if (!w->written.load(std::memory_order_acquire)) write_first(w);
    return w->borrowed ? w->borrowed : w->pixels.get();
}

const uint8_t* pixel_row(qt_gworld w, int32_t y) { return pixels_of(w) + size_t(y) * size_t(w->row_bytes); }

// The buffer's rectangle as an FFmpeg pixel format for scaling, or AV_PIX_FMT_NONE.
AVPixelFormat av_format_of(qt_gworld w)
{
    switch (w->pixel_format) {
    case 0:
        return w->depth == 32 ? AV_PIX_FMT_0RGB : w->depth == 24 ? AV_PIX_FMT_RGB24
             : w->depth == 16 ? AV_PIX_FMT_RGB555BE : AV_PIX_FMT_NONE;
    case tb_fourcc("RGBA"): return AV_PIX_FMT_RGBA;
    case tb_fourcc("BGRA"): return AV_PIX_FMT_BGRA;
    case tb_fourcc("ABGR"): return AV_PIX_FMT_ABGR;
    case tb_fourcc("ARGB"): return AV_PIX_FMT_ARGB;
    case tb_fourcc("24BG"): return AV_PIX_FMT_BGR24;
    case tb_fourcc("yuvs"): return AV_PIX_FMT_YUYV422;
    case tb_fourcc("2vuy"): case tb_fourcc("UYVY"): return AV_PIX_FMT_UYVY422;
    case tb_fourcc("YVYU"): return AV_PIX_FMT_YVYU422;
    default: return AV_PIX_FMT_NONE;
    }
}

int bytes_per_pixel(qt_gworld w) { return (w->pixel_format ? bits_of_format(w->pixel_format) : w->depth) / 8; }

// The conversion context of the last scaling, kept for the next one of the same sizes and
// formats (pictures of a movie are drawn one after another into the same buffer).
SwsContext* g_sws = nullptr;
// Scratch image for drawing that reaches outside the buffer, reused without clearing.
std::vector<uint8_t> g_scratch;

// Scales (or converts) an image of planes into a region of another through libswscale.
int16_t scale_planes(const uint8_t* const src[4], const int src_strides[4], AVPixelFormat src_fmt, int32_t sw,
                     int32_t sh, uint8_t* dst, int32_t dst_stride, AVPixelFormat dst_fmt, int32_t dw, int32_t dh)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
    g_sws = sws_getCachedContext(g_sws, sw, sh, src_fmt, dw, dh, dst_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!g_sws) return tb_err_param;
    uint8_t* dst_planes[4] = {dst, nullptr, nullptr, nullptr};
    int dst_strides[4] = {dst_stride, 0, 0, 0};
    sws_scale(g_sws, src, src_strides, 0, sh, dst_planes, dst_strides);
    return 0;
}

int16_t scale_region(const uint8_t* src, int32_t src_stride, AVPixelFormat src_fmt, int32_t sw, int32_t sh,
                     uint8_t* dst, int32_t dst_stride, AVPixelFormat dst_fmt, int32_t dw, int32_t dh)
{
    const uint8_t* src_planes[4] = {src, nullptr, nullptr, nullptr};
    int src_strides[4] = {src_stride, 0, 0, 0};
    return scale_planes(src_planes, src_strides, src_fmt, sw, sh, dst, dst_stride, dst_fmt, dw, dh);
}

// Clips a destination rectangle to the buffer and moves the source rectangle with it when
// no scaling is involved.
bool clip_to(qt_gworld dest, qt_rect& d)
{
    d.top = std::max(d.top, dest->bounds.top);
    d.left = std::max(d.left, dest->bounds.left);
    d.bottom = std::min(d.bottom, dest->bounds.bottom);
    d.right = std::min(d.right, dest->bounds.right);
    return !qt_empty_rect(d);
}

}  // namespace

int16_t qt_new_gworld(qt_gworld* out, int16_t depth, const qt_rect* bounds, const qt_color_table* table, uint32_t)
{
    switch (depth) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
        return make_world(out, depth, 0, bounds, table);
    default:
        *out = nullptr;
        return g_qd_error = tb_err_param;
    }
}

int16_t qt_new_gworld_format(qt_gworld* out, tb_ostype pixel_format, const qt_rect* bounds)
{
    int bits = bits_of_format(pixel_format);
    if (bits == 0) {
        *out = nullptr;
        return g_qd_error = tb_err_param;
    }
    return make_world(out, bits, pixel_format, bounds, nullptr);
}

int32_t qt_pixel_format_bits(tb_ostype pixel_format)
{
    if (pixel_format == 32 || pixel_format == 24) return int32_t(pixel_format);
    return bits_of_format(pixel_format);
}

int16_t qt_new_gworld_from_ptr(qt_gworld* out, tb_ostype pixel_format, const qt_rect* bounds, uint8_t* base,
                               int32_t row_bytes)
{
    *out = nullptr;
    const int bits = qt_pixel_format_bits(pixel_format);
    if (bits == 0 || !base || !bounds || qt_empty_rect(*bounds)) return g_qd_error = tb_err_param;
    const int64_t least_row = (int64_t(qt_rect_width(*bounds)) * bits + 7) / 8;
    if (row_bytes < least_row) return g_qd_error = tb_err_param;
    auto* world = new (std::nothrow) qt_gworld_rec;
    if (!world) return g_qd_error = tb_err_memfull;
    world->bounds = *bounds;
    world->depth = int16_t(bits);
    // A plain depth code makes a buffer of that depth without a format code, as a depth does.
    world->pixel_format = (pixel_format == 32 || pixel_format == 24) ? 0 : pixel_format;
    world->row_bytes = row_bytes;
    world->pixel_bytes = size_t(row_bytes) * size_t(qt_rect_height(*bounds));
    world->borrowed = base;
    // The caller's pixels are the picture: nothing is cleared at first use.
    world->written.store(true, std::memory_order_release);
    world->table.seed = g_next_seed++;
    *out = world;
    return g_qd_error = 0;
}

void qt_dispose_gworld(qt_gworld world)
{
    if (!world) return;
    if (g_current == world) g_current = nullptr;
    delete world;
}

bool qt_get_grey_table(int16_t id, qt_color_table* out)
{
    if (id < 33 || id > 40) return false;
    int depth = id - 32;
    int n = 1 << depth;
    out->colors.clear();
    out->flags = 0;
    out->seed = id;
    // Index 0 is white and the last index black, as QuickDraw's grey tables run.
    for (int i = 0; i < n; ++i) {
        uint16_t v = uint16_t(((n - 1 - i) * 0xFFFF) / (n - 1));
        out->colors.push_back({v, v, v});
    }
    return true;
}

qt_gworld qt_get_gworld() { return g_current; }
void qt_set_gworld(qt_gworld world) { g_current = world; }
int16_t qt_qd_error() { return g_qd_error; }

qt_rect qt_gworld_bounds(qt_gworld world) { return world ? world->bounds : qt_rect{0, 0, 0, 0}; }
uint8_t* qt_gworld_base(qt_gworld world) { return world ? pixels_of(world) : nullptr; }
int32_t qt_gworld_row_bytes_raw(qt_gworld world) { return world ? (world->row_bytes | 0x8000) : 0; }
int32_t qt_gworld_row_bytes(qt_gworld world) { return world ? world->row_bytes : 0; }
int16_t qt_gworld_depth(qt_gworld world) { return world ? world->depth : 0; }
tb_ostype qt_gworld_pixel_format(qt_gworld world) { return world ? world->pixel_format : 0; }
const qt_color_table* qt_gworld_color_table(qt_gworld world) { return world ? &world->table : nullptr; }
void qt_gworld_set_inverse_resolution(qt_gworld world, int16_t bits) { if (world) world->inverse_resolution = bits; }
int32_t qt_new_table_seed() { return g_next_seed++; }
void qt_gworld_new_table_seed(qt_gworld world) { if (world) world->table.seed = g_next_seed++; }
int16_t qt_gworld_inverse_resolution(qt_gworld world) { return world ? world->inverse_resolution : 0; }

bool qt_lock_pixels(qt_gworld world)
{
    if (!world) return false;
    world->locked = true;
    return true;
}

void qt_unlock_pixels(qt_gworld world) { if (world) world->locked = false; }
bool qt_pixels_locked(qt_gworld world) { return world && world->locked; }

void qt_rgb_fore_color(const qt_rgb_color& color) { (g_current ? g_current->fore : g_screen_fore) = color; }
void qt_rgb_back_color(const qt_rgb_color& color) { (g_current ? g_current->back : g_screen_back) = color; }
qt_rgb_color qt_get_fore_color() { return g_current ? g_current->fore : g_screen_fore; }
qt_rgb_color qt_get_back_color() { return g_current ? g_current->back : g_screen_back; }

void qt_erase_rect(const qt_rect& rect)
{
    qt_gworld w = g_current;
    g_qd_error = 0;
    if (!w) return;
    qt_rect r = rect;
    if (!clip_to(w, r)) return;
    const bool whole = r.top == w->bounds.top && r.left == w->bounds.left && r.bottom == w->bounds.bottom &&
                       r.right == w->bounds.right;
    if (whole && !w->written.load(std::memory_order_acquire)) {
        w->erase_pending = true;
        w->erase_colour = w->back;
        return;
    }
    pixels_of(w);
    erase_pixels(w, r, w->back);
}

namespace {

// The bytes of one pixel of the colour in the buffer's format (2 for a 4:2:2 buffer, whose
// pixels alternate luma and chroma bytes; an erase writes white luma and neutral chroma).
// Answers the byte count, or 0 for an indexed buffer of fewer than 8 bits a pixel.
int erase_pattern(qt_gworld w, const qt_rgb_color& c, uint8_t out[4])
{
    const uint8_t r8 = uint8_t(c.red >> 8), g8 = uint8_t(c.green >> 8), b8 = uint8_t(c.blue >> 8);
    auto set = [out](std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), out);
        return int(bytes.size());
    };
    if (w->pixel_format == 0) {
        switch (w->depth) {
        case 32: return set({0, r8, g8, b8});
        case 24: return set({r8, g8, b8});
        case 16: {
            const uint16_t v = uint16_t(((c.red >> 11) << 10) | ((c.green >> 11) << 5) | (c.blue >> 11));
            return set({uint8_t(v >> 8), uint8_t(v)});
        }
        // Indexed: white is index 0 in the standard tables.
        case 8: return set({0});
        default: return 0;
        }
    }
    switch (w->pixel_format) {
    case tb_fourcc("RGBA"): return set({r8, g8, b8, 0xFF});
    case tb_fourcc("BGRA"): return set({b8, g8, r8, 0xFF});
    case tb_fourcc("ABGR"): return set({0xFF, b8, g8, r8});
    case tb_fourcc("ARGB"): return set({0xFF, r8, g8, b8});
    case tb_fourcc("24BG"): case tb_fourcc("24RG"): return set({b8, g8, r8});
    case tb_fourcc("yuvu"): return set({235, 0});
    case tb_fourcc("yuvs"): case tb_fourcc("YVYU"): return set({235, 128});
    default: return set({128, 235});
    }
}

// Repeats a pixel's bytes `count` times from `out`: one pixel, then copies of what is written,
// doubling each time.
void fill_span(uint8_t* out, const uint8_t* pixel, int bytes, size_t count)
{
    const size_t total = count * size_t(bytes);
    if (std::all_of(pixel + 1, pixel + bytes, [&](uint8_t b) { return b == pixel[0]; })) {
        std::memset(out, pixel[0], total);
        return;
    }
    std::memcpy(out, pixel, size_t(bytes));
    for (size_t done = size_t(bytes); done < total;) {
        const size_t n = std::min(done, total - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
}

// Clears the pixels of an indexed buffer of 1, 2 or 4 bits a pixel to index 0, one at a time.
void erase_packed(uint8_t* row, int bits, int32_t left, int32_t right)
{
    for (int32_t x = left; x < right; ++x) {
        const int shift = 8 - bits - (x * bits) % 8;
        row[x * bits / 8] = uint8_t(row[x * bits / 8] & ~(((1 << bits) - 1) << shift));
    }
}

// Fills the (clipped) rectangle with the colour; the pixels must be written already or be
// being written by write_first. The first row is filled and the others copied from it.
void erase_pixels(qt_gworld w, const qt_rect& r, const qt_rgb_color& c)
{
    uint8_t* base = w->borrowed ? w->borrowed : w->pixels.get();
    const int32_t left = r.left - w->bounds.left, right = r.right - w->bounds.left;
    const int32_t top = r.top - w->bounds.top, bottom = r.bottom - w->bounds.top;
    auto row_at = [&](int32_t y) { return base + size_t(y) * size_t(w->row_bytes); };
    uint8_t pixel[4];
    const int bytes = erase_pattern(w, c, pixel);
    if (bytes == 0) {
        for (int32_t y = top; y < bottom; ++y)
            erase_packed(row_at(y), w->depth, left, right);
        return;
    }
    const size_t offset = size_t(left) * size_t(bytes);
    const uint8_t* first = row_at(top) + offset;
    fill_span(row_at(top) + offset, pixel, bytes, size_t(right - left));
    for (int32_t y = top + 1; y < bottom; ++y)
        std::memcpy(row_at(y) + offset, first, size_t(right - left) * size_t(bytes));
}

}  // namespace

int16_t qt_copy_bits(qt_gworld source, qt_gworld dest, const qt_rect& source_rect, const qt_rect& dest_rect, int16_t)
{
    g_qd_error = 0;
    if (!source || !dest) return g_qd_error = tb_err_param;
    qt_rect s = source_rect;
    qt_rect d = dest_rect;
    if (qt_empty_rect(s) || qt_empty_rect(d)) return 0;
    bool scaled = qt_rect_width(s) != qt_rect_width(d) || qt_rect_height(s) != qt_rect_height(d);
    // Clip the source to its buffer; an unscaled copy clips both sides alike.
    qt_rect clipped_d = d;
    if (!clip_to(dest, clipped_d)) return 0;
    if (!scaled) {
        s.top = int16_t(s.top + (clipped_d.top - d.top));
        s.left = int16_t(s.left + (clipped_d.left - d.left));
        s.bottom = int16_t(s.top + qt_rect_height(clipped_d));
        s.right = int16_t(s.left + qt_rect_width(clipped_d));
        d = clipped_d;
        qt_rect clipped_s = s;
        if (!clip_to(source, clipped_s)) return 0;
        d.top = int16_t(d.top + (clipped_s.top - s.top));
        d.left = int16_t(d.left + (clipped_s.left - s.left));
        d.bottom = int16_t(d.top + qt_rect_height(clipped_s));
        d.right = int16_t(d.left + qt_rect_width(clipped_s));
        s = clipped_s;
        if (source->depth == dest->depth && source->pixel_format == dest->pixel_format && source->depth >= 8) {
            int bpp = bytes_per_pixel(source);
            for (int32_t y = 0; y < qt_rect_height(s); ++y) {
                const uint8_t* from = pixel_row(source, s.top - source->bounds.top + y) + (s.left - source->bounds.left) * bpp;
                uint8_t* to = const_cast<uint8_t*>(pixel_row(dest, d.top - dest->bounds.top + y)) +
                              (d.left - dest->bounds.left) * bpp;
                memmove(to, from, size_t(qt_rect_width(s)) * bpp);
            }
            return 0;
        }
    } else if (s.top < source->bounds.top || s.left < source->bounds.left || s.bottom > source->bounds.bottom ||
               s.right > source->bounds.right || d.top < dest->bounds.top || d.left < dest->bounds.left ||
               d.bottom > dest->bounds.bottom || d.right > dest->bounds.right) {
        // A scaled copy reaching outside either buffer is not drawn in part.
        return g_qd_error = tb_err_param;
    }
    AVPixelFormat sf = av_format_of(source);
    AVPixelFormat df = av_format_of(dest);
    int sbpp = bytes_per_pixel(source);
    int dbpp = bytes_per_pixel(dest);
    if (sf == AV_PIX_FMT_NONE || df == AV_PIX_FMT_NONE || sbpp < 2 || dbpp < 2) return g_qd_error = tb_err_param;
    const uint8_t* from = pixel_row(source, s.top - source->bounds.top) + (s.left - source->bounds.left) * sbpp;
    uint8_t* to = const_cast<uint8_t*>(pixel_row(dest, d.top - dest->bounds.top)) + (d.left - dest->bounds.left) * dbpp;
    return g_qd_error = scale_region(from, source->row_bytes, sf, qt_rect_width(s), qt_rect_height(s), to,
                                     dest->row_bytes, df, qt_rect_width(d), qt_rect_height(d));
}

namespace {

// Draws an image into the rectangle of the current port, scaled to it: straight into the
// buffer when the rectangle lies inside it (row copies when nothing changes), through a
// scratch image when it reaches outside.
int16_t draw_planes(const uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int32_t width,
                    int32_t height, const qt_rect& dest, bool keep_alpha)
{
    qt_gworld w = g_current;
    g_qd_error = 0;
    if (!w || !planes[0]) return 0;
    AVPixelFormat df = av_format_of(w);
    if (df == AV_PIX_FMT_NONE) return g_qd_error = tb_err_param;
    // A 32-bit buffer keeps a decoded picture's alpha in the first byte of each pixel (255
    // where the picture has none).
    if (keep_alpha && df == AV_PIX_FMT_0RGB) df = AV_PIX_FMT_ARGB;
    int32_t dw = qt_rect_width(dest), dh = qt_rect_height(dest);
    if (dw <= 0 || dh <= 0) return 0;
    qt_rect clipped = dest;
    if (!clip_to(w, clipped)) return 0;
    int dbpp = bytes_per_pixel(w);
    auto at = [&](int32_t y, int32_t x) {
        return const_cast<uint8_t*>(pixel_row(w, y - w->bounds.top)) + (x - w->bounds.left) * dbpp;
    };
    bool inside = clipped.top == dest.top && clipped.left == dest.left && clipped.bottom == dest.bottom &&
                  clipped.right == dest.right;
    if (format == df && width == dw && height == dh) {
        for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
            const uint8_t* from = planes[0] + int64_t(y - dest.top) * strides[0] + (clipped.left - dest.left) * dbpp;
            memcpy(at(y, clipped.left), from, size_t(qt_rect_width(clipped)) * dbpp);
        }
        return 0;
    }
    if (inside) return g_qd_error = scale_planes(planes, strides, format, width, height, at(dest.top, dest.left),
                                                 w->row_bytes, df, dw, dh);
    int32_t stride = ((dw * dbpp) + 15) & ~15;
    try {
        if (g_scratch.size() < size_t(stride) * size_t(dh)) g_scratch.resize(size_t(stride) * size_t(dh));
    } catch (const std::bad_alloc&) {
        return g_qd_error = tb_err_memfull;
    }
    int16_t err = scale_planes(planes, strides, format, width, height, g_scratch.data(), stride, df, dw, dh);
    if (err) return g_qd_error = err;
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const uint8_t* from = g_scratch.data() + size_t(y - dest.top) * size_t(stride) + (clipped.left - dest.left) * dbpp;
        memcpy(at(y, clipped.left), from, size_t(qt_rect_width(clipped)) * dbpp);
    }
    return 0;
}

}  // namespace

int16_t qt_draw_argb(const uint8_t* pixels, int32_t row_bytes, int32_t width, int32_t height, const qt_rect& dest)
{
    const uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {row_bytes, 0, 0, 0};
    return draw_planes(planes, strides, AV_PIX_FMT_0RGB, width, height, dest, false);
}

int16_t qt_draw_frame(const AVFrame* frame, const qt_rect& dest)
{
    if (!frame) return 0;
    return draw_planes(frame->data, frame->linesize, AVPixelFormat(frame->format), frame->width, frame->height, dest,
                       true);
}
