// The default values of a setting, and the current setting's name that a reset restores.
#pragma once

#include "settings/settings_record.h"

// A Windows four-character code (AVI codecs): the first character in the low byte.
constexpr uint32_t settings_win_fourcc(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

// Name of the current setting ("Untitled" when it has none); NUL-terminated.
extern char settings_current_name[256];

// Sets every field of `record` to its default and switches the default options on; the
// option list is cleared first and the sound codec settings block is disposed of. Fields that
// have no default keep their values. Cannot fail.
void set_curr_deflt(settings_record& record);

// Names the current setting "Untitled" and gives it the defaults.
void settings_reset_current();

// Copies `text` into a fixed character field, cut to the field's size less one; the field
// always ends with a NUL.
void settings_set_text(char* field, std::size_t size, const char* text);

template <std::size_t N>
void settings_set_text(char (&field)[N], const char* text)
{
    settings_set_text(field, N, text);
}
