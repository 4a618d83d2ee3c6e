// The shared drawing vocabulary of the program's windows: the fixed table of interface colours
// (six of them by the preferences' theme), the fonts the port's numbers stand for, the
// geometry of the progress bar, words placed for wrapped text, and the cursor kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A colour as three 16-bit components.
struct ui_rgb {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    bool operator==(const ui_rgb&) const = default;
};

// Colour `index` (0-91) of the table; theme 1 is the grey one. Unlisted and out-of-range
// indexes are black.
ui_rgb ui_color(int32_t index, int32_t theme);
// The 0xRRGGBB of a colour (each component's high byte).
uint32_t ui_rgb_hex(const ui_rgb& c);
// Sets the current port's font (gdi_port.h), keeping only the fonts of this platform: 0 and 3
// give 3, 21 and 22 stay, any other gives 1. Answers the font kept.
int16_t gdi_text_font(int16_t font);

struct gdi_rect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};
// The progress bar: the filled part (colour 82) and the rest (colour 5); `has_*` false when a
// part is not painted.
struct gdi_progress_parts {
    bool has_filled;
    gdi_rect filled;
    bool has_rest;
    gdi_rect rest;
};
gdi_progress_parts gdi_progress_bar_parts(const gdi_rect& r, float fraction);

// Wrapped text: where each piece of a text goes inside `r`, measured by `width`. A piece ends
// after a blank or before a carriage return; lines are 11 pixels apart from a first baseline
// 11 pixels below the top.
struct gdi_word {
    std::string text;
    int32_t x;
    int32_t baseline;
};
std::vector<gdi_word> gdi_wrap_words(const char* text, const gdi_rect& r,
                                     const std::function<int32_t(const std::string&)>& width);

// The cursor of a kind: 0 and 4 wait, 1 text, 2 cross, 3 and 1005 four-way arrow, 8 arrow,
// 1006 the program's own; other kinds change nothing (false).
enum class hi_cursor { arrow, wait, text, cross, size_all, custom };
bool hi_cursor_of_kind(int32_t kind, hi_cursor* out);
