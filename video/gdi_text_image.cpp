#include "video/gdi_text_image.h"

#include "framework/video_gworld.h"
#include "platform/support/support.h"

#include <cstring>
#include <memory>
#include <optional>

namespace {

struct text_line_cut {
    size_t end;     // one past the line's last byte
    size_t resume;  // where the next line's blanks start
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// One past the UTF-8 character that starts at `i`.
size_t next_char(const char* text, size_t length, size_t i)
{
    ++i;
    while (i < length && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// The line that starts at `start` and fits in `usable` pixels. Widths are summed character by
// character, so a line costs its own length however long the text is.
text_line_cut cut_line(const support_font* font, const char* text, size_t length, size_t start, int32_t usable)
{
    size_t i = start;
    int32_t width = 0;
    while (i < length && !is_line_break(text[i])) {
        size_t next = next_char(text, length, i);
        int32_t wider = width + support_font_text_width(font, text + i, int32_t(next - i));
        if (wider > usable) break;
        width = wider;
        i = next;
    }
    if (i >= length) return {length, length};
    if (is_line_break(text[i])) {
        size_t resume = i + 1;
        if (text[i] == '\r' && resume < length && text[resume] == '\n') ++resume;
        return {i, resume};
    }
    // Overflow at i: back up to the first blank of the last run of blanks up to it.
    size_t blank = i + 1;
    while (blank > start && !is_blank(text[blank - 1])) --blank;
    while (blank > start && is_blank(text[blank - 1])) --blank;
    if (blank > start) return {blank, blank};
    // No blank after the line's first character: break the word where it overflows, taking at
    // least one character so that every line moves on.
    size_t end = i > start ? i : next_char(text, length, start);
    return {end, end};
}

// The rectangle inside the margin, wide enough for any 16-bit rectangle and margin.
struct text_box {
    int32_t top, left, bottom, right;
};

// Where a line starts, or nothing for a justification that draws no line. A centred line
// starts half the margin right of the centre, as text images always have.
std::optional<int32_t> line_x(int16_t justification, const text_box& inset, int32_t half_margin, int32_t line_width)
{
    switch (justification) {
    case gdi_text_left:
    case gdi_text_left_too:
        return inset.left;
    case gdi_text_centre:
        return inset.left + (inset.right - inset.left) / 2 - line_width / 2 + half_margin;
    case gdi_text_right:
        return inset.right - line_width;
    default:
        return std::nullopt;
    }
}

bool target_holds(qt_gworld target, const qt_rect& rect)
{
    if (!target || qt_gworld_depth(target) != 32 || !qt_gworld_base(target)) return false;
    qt_rect bounds = qt_gworld_bounds(target);
    return rect.top >= 0 && rect.left >= 0 && rect.right > rect.left && rect.bottom > rect.top &&
           rect.right <= qt_rect_width(bounds) && rect.bottom <= int32_t(bounds.bottom) - bounds.top;
}

struct surface_release {
    void operator()(support_text_surface* surface) const { WINAPI_RenderString_Cleanup(surface); }
};
struct font_release {
    void operator()(support_font* font) const { WINAPI_DeleteFont(font); }
};

// Copies the rendered bitmap into the target through a buffer of the target's geometry, turning
// its bottom-up blue-green-red rows into the image's own.
int16_t copy_surface(const support_text_surface* surface, qt_gworld target)
{
    qt_rect bounds = qt_gworld_bounds(target);
    qt_gworld bitmap = nullptr;
    int16_t err = video_new_gworld(&bitmap, bounds, 32, nullptr);
    if (err != 0) return err;
    if (qt_gworld_row_bytes(bitmap) != qt_gworld_row_bytes(target)) {
        video_dispose_gworld(&bitmap);
        return -50;
    }
    support_text_surface_bits(surface, qt_gworld_base(bitmap), qt_gworld_row_bytes(bitmap));
    err = vid_gworld_swap32_flip(target, bitmap);
    video_dispose_gworld(&bitmap);
    return err;
}

}  // namespace

int16_t gdi_render_text_image(qt_gworld target, const char* text, const qt_rect& rect, int16_t margin,
                              int16_t justification, int16_t, int16_t font_height)
{
    if (!text || !target_holds(target, rect)) return -50;
    qt_rect bounds = qt_gworld_bounds(target);
    std::unique_ptr<support_text_surface, surface_release> surface(
        WINAPI_RenderString_Setup(qt_rect_width(bounds), int32_t(bounds.bottom) - bounds.top));
    if (!surface) return -108;
    std::unique_ptr<support_font, font_release> font(WINAPI_CreateFont(font_height, 0, 0));

    qt_gworld saved = qt_get_gworld();
    video_set_gworld(target);
    int32_t half = margin / 2;
    text_box inset = {rect.top + half, rect.left + half, rect.bottom - half, rect.right - half};
    int32_t usable = inset.right - inset.left;
    w32_font_info info{};
    support_font_info(font.get(), &info);
    int32_t step = int32_t(info.ascent) + info.leading;
    int32_t y = inset.top + step;

    size_t length = std::strlen(text);
    int16_t result = 0;
    for (size_t start = 0; start < length;) {
        if (y > inset.bottom) {
            result = -1;
            break;
        }
        text_line_cut cut = cut_line(font.get(), text, length, start, usable);
        int32_t line_width = support_font_text_width(font.get(), text + start, int32_t(cut.end - start));
        if (auto x = line_x(justification, inset, half, line_width))
            WINAPI_RenderString(surface.get(), font.get(), *x, y, text + start, int32_t(cut.end - start));
        y += step;
        start = cut.resume;
        while (start < length && is_blank(text[start])) ++start;
    }
    if (result == 0) result = copy_surface(surface.get(), target);
    video_set_gworld(saved);
    return result;
}
