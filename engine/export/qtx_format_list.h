// The settings window's output-format list: twelve fixed entries (the program's own formats,
// with two separators), then one entry per movie-export component the component scan accepts,
// at most 99. The scan fills it, so it lives with the media layer; the settings window reads
// it for its format pop-up.
#pragma once

#include <cstdint>

struct win_set_format_entry {
    int16_t format = 0;    // 0: a separator
    uint32_t subtype = 0;  // export components only
    uint32_t maker = 0;
    char name[37] = {};
};

inline constexpr int16_t win_set_format_fixed = 12;
inline constexpr int16_t win_set_format_max_exports = 99;
inline constexpr int16_t win_set_format_capacity = win_set_format_fixed + win_set_format_max_exports;

// Entry n (1-based) at [n - 1]; win_set_format_count() entries are in use.
const win_set_format_entry* win_set_format_menu();
int16_t win_set_format_count();
// Back to the twelve fixed entries.
void win_set_format_count_init();
// Appends format 6 for a component; its name is cut to 36 bytes, never inside a UTF-8
// character. False, with a trace line and nothing written, once 99 components are listed.
bool win_set_format_add_export(uint32_t subtype, uint32_t maker, const char* name);
