/*
 * Plays a picture's opcodes onto a 32-bit image and blends lines of text over what is already
 * there. picture_load copies the resource's bytes; picture_draw reads the frame, then calls
 * run_opcode until it answers false. Operands come through picture_reader, while colours, pen and
 * text settings stay in a draw_state and act on later opcodes. Rectangles and lines all end in
 * fill, which clips them to the image; text takes its own path through a map of fonts and a map of
 * rendered lines, both shared by pictures and gdi_draw_string.
 */
#include "controls/gdi_picture.h"

#include "base/text_res.h"
#include "platform/support/support.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

// The array of five takes a four-character literal with its closing null: "PICT" becomes
// 0x50494354. The casts through uint8_t keep a char above 0x7F from spreading its sign over the
// other bytes.
constexpr tb_ostype type_code(const char (&c)[5])
{
    return static_cast<tb_ostype>(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 |
                                  uint32_t(uint8_t(c[2])) << 8 | uint32_t(uint8_t(c[3])));
}

// Reads a picture's bytes with every length checked before it is used.
class picture_reader {
public:
    explicit picture_reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Compares with what is left instead of adding n to the position, so a large n cannot wrap.
    // align may step one past the end; the min then makes the remainder 0 instead of a huge
    // unsigned number.
    bool has(size_t n) const { return n <= bytes_.size() - std::min(pos_, bytes_.size()); }
    size_t at() const { return pos_; }
    bool skip(size_t n)
    {
        if (!has(n))
            return false;
        pos_ += n;
        return true;
    }
    bool u8(uint8_t* v)
    {
        if (!has(1))
            return false;
        *v = bytes_[pos_++];
        return true;
    }
    bool i16(int16_t* v)
    {
        // A short read consumes nothing and leaves the target unchanged. Otherwise the high byte
        // comes first: 0xFF 0xF6 reads as -10.
        if (!has(2))
            return false;
        *v = static_cast<int16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool u16(uint16_t* v)
    {
        int16_t s = 0;
        if (!i16(&s))
            return false;
        *v = static_cast<uint16_t>(s);
        return true;
    }
    // The && keeps the reads in stream order, top, left, bottom, right, and stops at the first
    // that fails; fields read before it stay written.
    bool rect(qt_rect* r) { return i16(&r->top) && i16(&r->left) && i16(&r->bottom) && i16(&r->right); }
    bool color(qt_rgb_color* c) { return u16(&c->red) && u16(&c->green) && u16(&c->blue); }
    bool text(size_t n, std::string* out)
    {
        if (!has(n))
            return false;
        out->assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        pos_ += n;
        return true;
    }
    // Opcodes of a version 2 picture start on even offsets.
    void align() { pos_ += pos_ & 1; }

private:
    // Held by reference, so the bytes must outlive the reader.
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

struct draw_state {
    qt_gworld dest;
    int32_t dx, dy;  // picture coordinates to the image's
    qt_rgb_color fore{0, 0, 0};
    qt_rgb_color back{0xFFFF, 0xFFFF, 0xFFFF};
    int16_t text_size = 12;
    bool bold = false;
    int16_t pen_w = 1, pen_h = 1;
};

int32_t width_of(qt_gworld w) { const qt_rect b = qt_gworld_bounds(w); return b.right - b.left; }
int32_t height_of(qt_gworld w) { const qt_rect b = qt_gworld_bounds(w); return b.bottom - b.top; }

uint8_t* pixel_at(qt_gworld w, int32_t x, int32_t y)
{
    return qt_gworld_base(w) + static_cast<ptrdiff_t>(y) * qt_gworld_row_bytes(w) + x * 4;
}

// Takes picture coordinates with right and bottom exclusive, moves them into the image and clips.
// With dx -10, columns 8 to 15 become -2 to 5 and are cut to 0 to 5. A rectangle that is inverted
// or wholly outside leaves the loops empty.
void fill(const draw_state& s, int32_t left, int32_t top, int32_t right, int32_t bottom, const qt_rgb_color& c)
{
    left = std::max(0, left + s.dx);
    right = std::min(width_of(s.dest), right + s.dx);
    top = std::max(0, top + s.dy);
    bottom = std::min(height_of(s.dest), bottom + s.dy);
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            uint8_t* p = pixel_at(s.dest, x, y);
            p[0] = 0xFF;
            // Colour components have 16 bits and the image 8, so the high byte is kept: 0x8000
            // becomes 0x80.
            p[1] = static_cast<uint8_t>(c.red >> 8);
            p[2] = static_cast<uint8_t>(c.green >> 8);
            p[3] = static_cast<uint8_t>(c.blue >> 8);
        }
    }
}

// Four bars laid inward from the edges, as thick as the pen. They overlap at the corners, which is
// harmless because fill overwrites and does not blend.
void frame_rect(const draw_state& s, const qt_rect& r)
{
    fill(s, r.left, r.top, r.right, r.top + s.pen_h, s.fore);
    fill(s, r.left, r.bottom - s.pen_h, r.right, r.bottom, s.fore);
    fill(s, r.left, r.top, r.left + s.pen_w, r.bottom, s.fore);
    fill(s, r.right - s.pen_w, r.top, r.right, r.bottom, s.fore);
}

// Stamps the pen at each step along the longer axis, both ends included. The pen hangs right and
// down from the point, so a 2 by 2 pen at (5, 5) covers 5 and 6 both ways. Equal ends give one
// stamp, without a division by zero.
void draw_line(const draw_state& s, int32_t h0, int32_t v0, int32_t h1, int32_t v1)
{
    const int32_t steps = std::max(std::abs(h1 - h0), std::abs(v1 - v0));
    for (int32_t i = 0; i <= steps; ++i) {
        const int32_t h = steps ? h0 + (h1 - h0) * i / steps : h0;
        const int32_t v = steps ? v0 + (v1 - v0) * i / steps : v0;
        fill(s, h, v, h + s.pen_w, v + s.pen_h, s.fore);
    }
}

// Text is rendered black on white and laid over the image in the foreground colour, the
// darkness of each rendered pixel its cover.
// The text fonts, made once for each size and weight drawn: windows draw their lines again on
// every paint.
support_font* text_font(int16_t size, bool bold)
{
    // Kept for the whole run (never destroyed at exit, when the text layer may be gone).
    static auto* fonts = new std::map<std::pair<int16_t, bool>, support_font*>;
    // Sizes below 1 share the font of size 1.
    const std::pair<int16_t, bool> key{std::max<int16_t>(1, size), bold};
    auto it = fonts->find(key);
    // Whatever the creation returns is stored, a null too, so a font that could not be made is not
    // tried again.
    if (it == fonts->end())
        it = fonts->emplace(key, WINAPI_CreateFont(key.first, 0, bold ? 1 : 0)).first;
    return it->second;
}

// A line of text rendered once: its cover (0 to 255) a pixel, top row first, and where its
// baseline lies.
struct rendered_text {
    int32_t width = 0;
    int32_t height = 0;
    int32_t ascent = 0;
    std::vector<uint8_t> cover;
};

rendered_text render_text(support_font* font, const std::string& text)
{
    rendered_text r;
    w32_font_info info{};
    support_font_info(font, &info);
    // The two extra columns and the extra row below leave a margin round the measured text, and
    // keep the surface from having no width.
    r.width = support_font_text_width(font, text.data(), static_cast<int32_t>(text.size())) + 2;
    r.height = info.ascent + info.descent + 1;
    r.ascent = info.ascent;
    support_text_surface* surface = WINAPI_RenderString_Setup(r.width, r.height);
    if (!surface)
        return rendered_text{};
    WINAPI_RenderString(surface, font, 0, info.ascent, text.data(), static_cast<int32_t>(text.size()));
    std::vector<uint8_t> bits(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4);
    support_text_surface_bits(surface, bits.data(), r.width * 4);
    WINAPI_RenderString_Cleanup(surface);
    r.cover.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    // The surface hands over its bottom row first, so the rows are turned round: at height 16, row
    // 0 of the cover is read from row 15. White (255) becomes cover 0 and black (0) becomes 255.
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t* row = bits.data() + static_cast<size_t>(r.height - 1 - y) * static_cast<size_t>(r.width) * 4;
        for (int32_t x = 0; x < r.width; ++x)
            r.cover[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(255 - row[x * 4 + 1]);  // the green of grey
    }
    return r;
}

// Windows draw the same lines on every paint: the last few hundred lines drawn are kept
// rendered, by size, weight and text.
const rendered_text& rendered(int16_t size, bool bold, const std::string& text)
{
    using key_type = std::tuple<int16_t, bool, std::string>;
    static auto* cache = new std::map<key_type, rendered_text>;
    const key_type key{size, bold, text};
    if (auto it = cache->find(key); it != cache->end())
        return it->second;
    // The whole cache is dropped at 512 lines, which ends any reference handed out before. A
    // caller must finish with one line before asking for another, as draw_text does.
    if (cache->size() >= 512)
        cache->clear();
    support_font* font = text_font(size, bold);
    // An empty result is stored too, so a line that failed to render is not tried again until the
    // cache is emptied.
    return (*cache)[key] = font ? render_text(font, text) : rendered_text{};
}

void draw_text(const draw_state& s, int32_t h, int32_t v, const std::string& text)
{
    if (text.empty())
        return;
    const rendered_text& r = rendered(s.text_size, s.bold, text);
    if (r.cover.empty())
        return;
    const int32_t left = h + s.dx;
    // v is the baseline, so the top row lies an ascent above it: v 20 with ascent 12 starts at row
    // 8.
    const int32_t top = v - r.ascent + s.dy;
    const uint8_t fore[3] = {uint8_t(s.fore.red >> 8), uint8_t(s.fore.green >> 8), uint8_t(s.fore.blue >> 8)};
    const int32_t dest_height = height_of(s.dest);
    const int32_t dest_width = width_of(s.dest);
    uint8_t* const dest_base = qt_gworld_base(s.dest);
    const ptrdiff_t dest_row_bytes = qt_gworld_row_bytes(s.dest);
    for (int32_t y = 0; y < r.height; ++y) {
        const int32_t ty = top + y;
        if (ty < 0 || ty >= dest_height)
            continue;
        const uint8_t* row = r.cover.data() + static_cast<size_t>(y) * static_cast<size_t>(r.width);
        for (int32_t x = 0; x < r.width; ++x) {
            const int32_t tx = left + x;
            const int32_t cover = row[x];
            if (cover == 0 || tx < 0 || tx >= dest_width)
                continue;
            uint8_t* p = dest_base + ty * dest_row_bytes + tx * 4;
            // Mixes by cover: 255 gives exactly the foreground, and black at 128 over white gives
            // 255 * 127 / 255 = 127. Byte 0 of the pixel is left alone, unlike in fill.
            for (int c = 0; c < 3; ++c)
                p[1 + c] = static_cast<uint8_t>((fore[c] * cover + p[1 + c] * (255 - cover)) / 255);
        }
    }
}

// One opcode: true to go on, false at the end; `error` set for a damaged or unknown one.
bool run_opcode(picture_reader& in, draw_state& s, int16_t* error)
{
    // Data of odd length is followed by a padding byte. A text of 4 bytes takes 2 + 4 + 1 + 4 = 11
    // with its opcode, so the next opcode starts one byte later.
    in.align();
    uint16_t op = 0;
    // Running out of bytes here means that no end opcode came, which counts as damage.
    if (!in.u16(&op)) {
        *error = picture_damaged;
        return false;
    }
    qt_rect r{};
    int16_t a = 0, b = 0, c = 0, d = 0;
    uint8_t byte = 0;
    bool ok = true;
    switch (op) {
    case 0x0000: case 0x001E: break;
    // The region's size counts its own two bytes: 10 leaves 8 to skip. Less than 2 is refused
    // before the subtraction could wrap.
    case 0x0001: ok = in.i16(&a) && a >= 2 && in.skip(static_cast<size_t>(a) - 2); break;
    case 0x0003: ok = in.i16(&a); break;
    case 0x0004: ok = in.u8(&byte); s.bold = byte & 1; break;
    // The height comes before the width in the stream, and each is raised to at least 1 so that
    // lines and frames stay visible.
    case 0x0007: ok = in.i16(&a) && in.i16(&b); s.pen_h = std::max<int16_t>(1, a); s.pen_w = std::max<int16_t>(1, b); break;
    case 0x000D: ok = in.i16(&s.text_size); break;
    case 0x0011: ok = in.i16(&a); break;  // the version word (0x02FF)
    case 0x001A: ok = in.color(&s.fore); break;
    case 0x001B: ok = in.color(&s.back); break;
    case 0x0020:
        ok = in.i16(&a) && in.i16(&b) && in.i16(&c) && in.i16(&d);
        // Points are stored vertical first while draw_line takes horizontal first, hence the
        // swapped arguments; the text opcode below does the same.
        if (ok) draw_line(s, b, a, d, c);
        break;
    case 0x0028: {
        std::string text;
        ok = in.i16(&a) && in.i16(&b) && in.u8(&byte) && in.text(byte, &text);
        if (ok) draw_text(s, b, a, text);
        break;
    }
    case 0x0030: ok = in.rect(&r); if (ok) frame_rect(s, r); break;
    case 0x0031: ok = in.rect(&r); if (ok) fill(s, r.left, r.top, r.right, r.bottom, s.fore); break;
    case 0x0032: ok = in.rect(&r); if (ok) fill(s, r.left, r.top, r.right, r.bottom, s.back); break;
    case 0x00A0: ok = in.i16(&a); break;
    // The second word is the length of the data that follows; a negative one is refused before the
    // cast to size_t.
    case 0x00A1: ok = in.i16(&a) && in.i16(&b) && b >= 0 && in.skip(static_cast<size_t>(b)); break;
    case 0x0C00: ok = in.skip(24); break;
    // The only way to stop with `error` still 0, which picture_draw returns as success.
    case 0x00FF: return false;
    // The length of an unknown opcode's data is not known either, so the walk cannot step over it
    // and must stop.
    default: ok = false; break;
    }
    if (!ok)
        *error = picture_damaged;
    return ok;
}

std::vector<uint8_t> handle_bytes(tb_handle h)
{
    const int32_t size = tb_get_handle_size(h);
    return size > 0 ? std::vector<uint8_t>(*h, *h + size) : std::vector<uint8_t>();
}

// A resource of the application's resource file, looked up with that file current. False
// when it is missing (`error` the resource error, 0 when there was none).
bool app_resource(tb_ostype type, int16_t id, std::vector<uint8_t>* out, int16_t* error)
{
    *error = 0;
    if (app_res_open() != 0 || app_res_file() <= 0)
        return false;
    const int16_t saved = tb_res_current();
    tb_res_use(app_res_file());
    tb_handle h = tb_get1_resource(type, id);
    *error = h ? 0 : tb_res_error();
    // The error was read before this switch, while it still belonged to the lookup.
    tb_res_use(saved);
    if (!h)
        return false;
    *out = handle_bytes(h);
    tb_release_resource(h);
    return true;
}

}  // namespace

void gdi_draw_string(qt_gworld dest, int32_t h, int32_t v, const char* text, int16_t size, bool bold,
                     const qt_rgb_color& color)
{
    if (!dest || !text || qt_gworld_depth(dest) != 32)
        return;
    // Zero offsets make h and v plain image coordinates.
    draw_state s{dest, 0, 0};
    s.fore = color;
    s.text_size = size;
    s.bold = bold;
    draw_text(s, h, v, text);
}

// Measures with the font that drawing uses, without the two margin columns render_text adds.
int32_t gdi_string_width(const char* text, int16_t size, bool bold)
{
    support_font* font = text ? text_font(size, bold) : nullptr;
    if (!font)
        return 0;
    return support_font_text_width(font, text, static_cast<int32_t>(std::strlen(text)));
}

// Reads the size word only to pass over it. The caller's frame is written only once all ten bytes
// have been read.
bool picture_frame(const std::vector<uint8_t>& picture, qt_rect* frame)
{
    picture_reader in(picture);
    int16_t size = 0;
    qt_rect r{};
    if (!in.i16(&size) || !in.rect(&r))
        return false;
    *frame = r;
    return true;
}

int16_t picture_draw(const std::vector<uint8_t>& picture, qt_gworld dest, int16_t h, int16_t v)
{
    qt_rect frame{};
    // A null image or one of another depth is answered with picture_damaged too.
    if (!dest || qt_gworld_depth(dest) != 32 || !picture_frame(picture, &frame))
        return picture_damaged;
    picture_reader in(picture);
    // Cannot fail, as picture_frame has just read these ten bytes.
    in.skip(10);
    // The offsets carry the frame's corner to (h, v): with frame.left 20 and h 100, dx is 80 and
    // picture column 20 lands on 100.
    draw_state s{dest, h - frame.left, v - frame.top};
    int16_t error = 0;
    // Every opcode takes at least its two bytes, so the walk ends.
    while (run_opcode(in, s, &error)) {
    }
    return error;
}

int16_t picture_load(int16_t id, std::vector<uint8_t>* out)
{
    int16_t error = 0;
    // A lookup that left no error, or -192, is reported as picture_missing; other resource errors
    // pass through unchanged.
    if (!app_resource(type_code("PICT"), id, out, &error))
        return error && error != -192 ? error : picture_missing;
    return out->size() >= 10 ? 0 : picture_damaged;
}

int16_t gdi_draw_picture_res(int16_t picture_id, int16_t h, int16_t v)
{
    std::vector<uint8_t> picture;
    if (int16_t error = picture_load(picture_id, &picture))
        return error;
    qt_rect frame{};
    // The result needs no test, because picture_load has made sure of the ten bytes.
    picture_frame(picture, &frame);
    // Adding the frame's own corner cancels its subtraction in picture_draw: with left 20 and h 5
    // the frame goes to 25 and dx is 5, so h and v act as a plain shift.
    return picture_draw(picture, qt_get_gworld(), static_cast<int16_t>(frame.left + h),
                        static_cast<int16_t>(frame.top + v));
}
