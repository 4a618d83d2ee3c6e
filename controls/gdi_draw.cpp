/*
 * Draws on the current port, which carries two targets: its toolbox context takes lines, fills and
 * gdi_draw_string, while its optional dc takes the other text. Colours, pen, font number and size
 * live in the port and persist between calls, so a caller sets them, and moves the pen, before
 * drawing. The compound routines (frames, bevel, progress bar, wrapped text) are built from the
 * simple ones and therefore change that shared state. Clipping is applied to both targets and must
 * be undone by its paired call.
 */
#include "controls/gdi_draw.h"

#include "controls/gdi_port_internal.h"
#include "controls/shell_dialogs.h"
#include "platform/support/support_dc.h"
#include "platform/win/win.h"

#include <cstring>
#include <map>
#include <string>

namespace {

gdi_port* port()
{
    return gdi_get_port();
}

uint32_t hex(const ui_rgb& c)
{
    return ui_rgb_hex(c);
}

// Keeps the high byte of each 16-bit component, as ui_rgb_hex does, so 0x6200 becomes 0x62.
// Passing the setter in lets text and background colours share the conversion.
void set_dc_colour(void (*set)(support_dc*, int32_t, int32_t, int32_t), support_dc* dc, const ui_rgb& c)
{
    set(dc, c.red >> 8, c.green >> 8, c.blue >> 8);
}

// The support library's font for one of the shared fonts, made on first use and kept.
const support_font* font_for(const gdi_font& f)
{
    // Kept for the whole run, as the shared fonts are (never destroyed at exit, where the
    // toolkit that made them may already be gone).
    static auto* made = new std::map<const gdi_font*, support_font*>;
    // A reference into the map, so storing the new font below also fills the cache. The key is the
    // shared font's address, not its contents: a gdi_font must stay at one address, and changes
    // made to it after first use have no effect here.
    support_font*& font = (*made)[&f];
    if (!font)
        font = support_create_font_face(f.face.c_str(), f.height, f.style);
    return font;
}

// The toolbox's font at the port's size (every font number is drawn in one face).
const support_font* toolbox_font(gdi_port* p)
{
    // One font is cached per port and replaced when the size changes. The size remembered is the
    // port's own, even when 12 stands in for zero or less; otherwise a port of size 0 would remake
    // its font on each call.
    if (!p->toolbox_font || p->toolbox_font_size != p->size) {
        if (p->toolbox_font)
            WINAPI_DeleteFont(p->toolbox_font);
        p->toolbox_font = WINAPI_CreateFont(p->size > 0 ? p->size : 12, 0, 0);
        p->toolbox_font_size = p->size;
    }
    return p->toolbox_font;
}

void text_out(const char* text, int32_t length)
{
    gdi_port* p = port();
    if (!p || !p->dc || !text || length <= 0)
        return;
    // Both colours are set again at each drawing, so gdi_fore_color, which changes only the port,
    // still decides the colour of the next text.
    set_dc_colour(WINAPI_SetTextColor, p->dc, p->fore);
    set_dc_colour(WINAPI_SetBkColor, p->dc, p->back);
    WINAPI_BareTextOutHDC(p->dc, p->pen_h, p->pen_v, text, length);
}

int32_t length_of(const char* text)
{
    return static_cast<int32_t>(std::strlen(text));
}

}  // namespace

void gdi_fore_color(const ui_rgb& colour)
{
    if (gdi_port* p = port())
        p->fore = colour;
}

void gdi_back_color(const ui_rgb& colour)
{
    gdi_port* p = port();
    if (!p)
        return;
    p->back = colour;
    if (p->dc)
        set_dc_colour(WINAPI_SetBkColor, p->dc, colour);
}

void gdi_text_color(const ui_rgb& colour)
{
    gdi_port* p = port();
    if (!p)
        return;
    p->fore = colour;
    if (p->dc)
        set_dc_colour(WINAPI_SetTextColor, p->dc, colour);
}

void gdi_move_to(int32_t h, int32_t v)
{
    if (gdi_port* p = port()) {
        p->pen_h = h;
        p->pen_v = v;
    }
}

void gdi_line_to(int32_t h, int32_t v)
{
    gdi_port* p = port();
    if (!p)
        return;
    // The line starts at the stored pen, so successive calls draw a connected path without
    // gdi_move_to between them.
    WINAPI_Line(p->toolbox, 1, hex(p->fore), p->pen_h, p->pen_v, h, v);
    p->pen_h = h;
    p->pen_v = v;
}

void gdi_clip_begin(const gdi_rect& r, gdi_clip_saved* saved)
{
    gdi_port* p = port();
    if (!p || !saved)
        return;
    // The state is saved before the clip is narrowed, so restoring it brings back whatever clip
    // was set earlier.
    saved->port_state = WINAPI_SaveDC(p->toolbox);
    WINAPI_IntersectClipRect(p->toolbox, r.left, r.top, r.right, r.bottom);
    // The dc is remembered itself, so gdi_clip_end restores this one even if the port has been
    // given another since. The toolbox is looked up again there, so the same port must be current
    // at both calls.
    saved->dc = p->dc;
    saved->dc_state = 0;
    if (p->dc) {
        saved->dc_state = WINAPI_SaveDC(p->dc);
        WINAPI_IntersectClipRect(p->dc, r.left, r.top, r.right, r.bottom);
    }
}

void gdi_clip_end(const gdi_clip_saved& saved)
{
    if (gdi_port* p = port())
        WINAPI_RestoreDC(p->toolbox, saved.port_state);
    if (saved.dc)
        WINAPI_RestoreDC(saved.dc, saved.dc_state);
}

void gdi_paint_rect(const gdi_rect& r)
{
    if (gdi_port* p = port())
        support_dc_fill_rect(p->toolbox, r.left, r.top, r.right, r.bottom, hex(p->fore));
}

void gdi_paint_rect_color(const gdi_rect& r, const ui_rgb& colour)
{
    gdi_fore_color(colour);
    gdi_paint_rect(r);
}

namespace {

// A one-pixel frame along the rectangle's edges: the right and bottom lines first, then the
// left and top ones over their shared corners.
void frame(const gdi_rect& r, int32_t right_bottom, int32_t left_top)
{
    gdi_fore_color(ui_color(right_bottom, 1));
    // The pen goes once around: down the right side, along the bottom to the left, up, and back
    // along the top. The colour change halfway does not move it.
    gdi_move_to(r.right, r.top);
    gdi_line_to(r.right, r.bottom);
    gdi_line_to(r.left, r.bottom);
    gdi_fore_color(ui_color(left_top, 1));
    gdi_line_to(r.left, r.top);
    gdi_line_to(r.right, r.top);
    gdi_fore_color(ui_color(5, 1));
}

}  // namespace

void gdi_draw_frame_light_top(const gdi_rect& r)
{
    frame(r, 4, 0);
}

void gdi_draw_frame_dark_top(const gdi_rect& r)
{
    frame(r, 0, 4);
}

void gdi_draw_bevel(int32_t h1, int32_t h2, int32_t v, bool theme_flag, int32_t theme)
{
    // The themed form draws its single line and returns early, leaving a different foreground
    // colour from the plain form below.
    if (theme_flag) {
        gdi_fore_color(ui_color(43, theme));
        gdi_move_to(h1, v - 1);
        gdi_line_to(h2, v - 1);
        gdi_fore_color(ui_color(41, theme));
        return;
    }
    gdi_fore_color(ui_color(4, 1));
    gdi_move_to(h1, v - 1);
    gdi_line_to(h2, v - 1);
    gdi_fore_color(ui_color(0, 1));
    gdi_move_to(h1 + 1, v);
    gdi_line_to(h2, v);
    gdi_fore_color(ui_color(5, 1));
}

void gdi_draw_progress_bar(const gdi_rect& r, float fraction)
{
    gdi_port* p = port();
    if (!p)
        return;
    // The frame lies on the rectangle's outermost pixels.
    const uint32_t black = hex(ui_color(5, 1));
    support_dc_fill_rect(p->toolbox, r.left, r.top, r.right, r.top + 1, black);
    support_dc_fill_rect(p->toolbox, r.left, r.bottom - 1, r.right, r.bottom, black);
    support_dc_fill_rect(p->toolbox, r.left, r.top, r.left + 1, r.bottom, black);
    support_dc_fill_rect(p->toolbox, r.right - 1, r.top, r.right, r.bottom, black);
    const gdi_progress_parts parts = gdi_progress_bar_parts(r, fraction);
    if (parts.has_filled)
        gdi_paint_rect_color(parts.filled, ui_color(82, 1));
    if (parts.has_rest)
        gdi_paint_rect_color(parts.rest, ui_color(5, 1));
    gdi_fore_color(ui_color(5, 1));
}

int16_t gdi_text_font(int16_t font)
{
    // The fonts of this platform: 0 and 3 give 3, 21 and 22 stay, any other gives 1.
    int16_t kept = 1;
    if (font == 0 || font == 3)
        kept = 3;
    else if (font == 21 || font == 22)
        kept = font;
    if (gdi_port* p = port())
        p->font = kept;
    return kept;
}

void gdi_text_size(int16_t size)
{
    if (gdi_port* p = port())
        p->size = size;
}

void gdi_set_font_hdc(uint32_t style_bits)
{
    gdi_port* p = port();
    if (!p || !p->dc)
        return;
    // The size is read now, so gdi_text_size must come before this call; a later change of size
    // does not reselect the font. Bit 0x200 matters only for sizes 8 to 11.
    const gdi_font& f = p->size >= 8 && p->size <= 11 ? ((style_bits & 0x200) ? gdi_font_12_style() : gdi_font_12())
                                                       : gdi_font_14_style_2();
    WINAPI_SetFontHDC(p->dc, font_for(f), (style_bits & 0x800) != 0);
}

void gdi_set_transparent(support_dc* dc)
{
    WINAPI_SetBkMode(dc, true);
}

void gdi_draw_text(const char* text)
{
    if (text)
        text_out(text, length_of(text));
}

void gdi_draw_text_run(const char* text, int32_t, int32_t count)
{
    // strnlen stops at the terminator, so a count beyond the end draws just the text: "abc" with
    // count 10 draws 3 bytes.
    if (text && count > 0)
        text_out(text, static_cast<int32_t>(strnlen(text, static_cast<size_t>(count))));
}

void gdi_draw_string(const char* text)
{
    gdi_port* p = port();
    if (!p || !text || !*text)
        return;
    const support_font* font = toolbox_font(p);
    // The font is selected before both drawing and measuring, so the width added to the pen
    // matches the text drawn and a following string continues where this one ends.
    WINAPI_SetFontHDC(p->toolbox, font, false);
    WINAPI_SetBkMode(p->toolbox, true);
    set_dc_colour(WINAPI_SetTextColor, p->toolbox, p->fore);
    WINAPI_BareTextOutHDC(p->toolbox, p->pen_h, p->pen_v, text, length_of(text));
    int32_t width = 0;
    WINAPI_GetTextExtentPoint32(p->toolbox, text, length_of(text), &width, nullptr);
    p->pen_h += width;
}

int32_t gdi_text_width(const char* text)
{
    gdi_port* p = port();
    if (!p || !text)
        return 0;
    int32_t width = 0;
    // The toolbox measure below also serves when the dc exists but the measuring call fails.
    if (p->dc && WINAPI_GetTextExtentPoint32(p->dc, text, length_of(text), &width, nullptr))
        return width;
    return w32_text_width(p->font, p->size, text, length_of(text));
}

int32_t gdi_text_run_width(const char* text, int32_t start, int32_t count)
{
    gdi_port* p = port();
    // The start is checked against the length before it is added to the pointer. A start equal to
    // the length passes and measures zero bytes.
    if (!p || !p->dc || !text || count <= 0 || start < 0 || start > length_of(text))
        return 0;
    const int32_t n = static_cast<int32_t>(strnlen(text + start, static_cast<size_t>(count)));
    int32_t width = 0;
    WINAPI_GetTextExtentPoint32(p->dc, text + start, n, &width, nullptr);
    return width;
}

void gdi_draw_text_wrapped(const char* text, const gdi_rect& r)
{
    if (!port() || !text)
        return;
    gdi_clip_saved saved;
    gdi_clip_begin(r, &saved);
    // Words are measured and drawn through the same dc, so the font selected there by the caller
    // fixes both the breaks and the look. Each word needs its own gdi_move_to because
    // gdi_draw_text leaves the pen in place.
    for (const gdi_word& w : gdi_wrap_words(text, r, [](const std::string& s) { return gdi_text_width(s.c_str()); })) {
        gdi_move_to(w.x, w.baseline);
        gdi_draw_text(w.text.c_str());
    }
    gdi_clip_end(saved);
}
