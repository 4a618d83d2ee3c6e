/*
 * Holds the interface colours and works out the plain geometry behind the drawing routines: the
 * two parts of a progress bar, the places of wrapped words and the cursor for a kind. Nothing here
 * draws or keeps state between calls; answers come from the arguments and constant tables.
 * gdi_wrap_words measures through a callback, so the caller's font decides where lines break.
 */
#include "controls/gdi_colors.h"

#include <algorithm>

namespace {

struct colour_slot {
    int32_t index;
    ui_rgb rgb;
};

constexpr colour_slot g_fixed[] = {
    {0, {0xFFFF, 0xFFFF, 0xFFFF}}, {1, {0xE678, 0xE678, 0xE678}}, {2, {0xCF08, 0xCF08, 0xD6D8}},
    {3, {0x9C40, 0x9C40, 0x9C40}}, {4, {0x2EE0, 0x2EE0, 0x2EE0}}, {5, {0, 0, 0}},
    {6, {0x4200, 0x4200, 0x4200}}, {10, {0, 0, 0xFFFF}},          {11, {0, 0, 0x7D00}},
    {20, {0xFFFF, 0, 0}},          {21, {0x7D00, 0, 0}},          {30, {0xFFFF, 0xFFFF, 0xFFFF}},
    {31, {0x2EE0, 0x2EE0, 0x2EE0}}, {32, {0x5000, 0x5000, 0x5000}}, {50, {0xD900, 0xD900, 0xD900}},
    {51, {0, 0, 0}},               {60, {0xA600, 0xA600, 0xA600}}, {61, {0xD900, 0xD900, 0xD900}},
    {62, {0, 0, 0}},               {80, {0x5000, 0x5000, 0x5000}}, {81, {0x2600, 0x2600, 0x9900}},
    {82, {0x6200, 0xE600, 0xEF00}}, {90, {0x4200, 0x4200, 0x4200}}, {91, {0x2800, 0x2800, 0x2800}},
};

// Indexes 40-45: the grey theme, then every other theme.
constexpr ui_rgb g_themed[6][2] = {
    {{0xAD00, 0xAD00, 0xAD00}, {0x0B00, 0x3500, 0x4300}}, {{0x1000, 0x1000, 0x1000}, {0x6200, 0xE600, 0xEF00}},
    {{0xCC00, 0xCC00, 0xCC00}, {0, 0x6700, 0x8B00}},      {{0, 0, 0}, {0x1400, 0x3A00, 0x4800}},
    {{0xFFFF, 0xFFFF, 0xFFFF}, {0x6200, 0xE600, 0xEF00}}, {{0x2900, 0x2900, 0x2900}, {0x0B00, 0x3500, 0x4300}},
};

}  // namespace

ui_rgb ui_color(int32_t index, int32_t theme)
{
    // Tested first because g_fixed has no entries for 40 to 45; index 43 with theme 2 reads
    // g_themed[3][1].
    if (index >= 40 && index <= 45)
        return g_themed[index - 40][theme == 1 ? 0 : 1];
    for (const colour_slot& slot : g_fixed)
        if (slot.index == index)
            return slot.rgb;
    return {0, 0, 0};
}

uint32_t ui_rgb_hex(const ui_rgb& c)
{
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

gdi_progress_parts gdi_progress_bar_parts(const gdi_rect& r, float fraction)
{
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    // The cast drops any part of a pixel. With left 0, right 102 and fraction 0.5, x is 51: the
    // filled part covers columns 1 to 50 and the rest columns 52 to 100.
    const int32_t x = r.left + static_cast<int32_t>(static_cast<float>(r.right - r.left) * f);
    gdi_progress_parts parts{};
    parts.has_filled = x > r.left + 1;
    parts.filled = {r.top + 1, r.left + 1, r.bottom - 1, x};
    parts.has_rest = x + 1 < r.right - 1;
    parts.rest = {r.top + 1, x + 1, r.bottom - 1, r.right - 1};
    return parts;
}

std::vector<gdi_word> gdi_wrap_words(const char* text, const gdi_rect& r,
                                     const std::function<int32_t(const std::string&)>& width)
{
    std::vector<gdi_word> out;
    if (!text)
        return out;
    int32_t x = r.left;
    int32_t line = 0;
    std::string piece;
    auto place = [&] {
        if (piece.empty())
            return;
        const int32_t w = width(piece);
        // The width includes the trailing blank, and reaching the right edge already wraps: with
        // left 0 and right 100, a piece of width 40 at x 60 moves down. A piece at the left edge
        // stays, since one too wide for a line would fit no better on the next.
        if (x + w >= r.right && x != r.left) {
            x = r.left;
            ++line;
        }
        out.push_back({piece, x, r.top + 11 + 11 * line});
        x += w;
        piece.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') {
            // The pending piece must be placed while x and line still describe the old line.
            place();
            x = r.left;
            ++line;
            continue;
        }
        piece += *p;
        if (*p == ' ')
            place();
    }
    // The last piece may have no blank or return after it to trigger its placing.
    place();
    return out;
}

bool hi_cursor_of_kind(int32_t kind, hi_cursor* out)
{
    switch (kind) {
    case 0:
    case 4: *out = hi_cursor::wait; return true;
    case 1: *out = hi_cursor::text; return true;
    case 2: *out = hi_cursor::cross; return true;
    case 3:
    case 1005: *out = hi_cursor::size_all; return true;
    case 8: *out = hi_cursor::arrow; return true;
    case 1006: *out = hi_cursor::custom; return true;
    default: return false;
    }
}
