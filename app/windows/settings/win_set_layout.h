// A pane group's layout as its 'PANl' resource holds it: the fixed flag, the group help and
// up to 20 control records (kind, label, rectangle relative to the group, two values, help),
// big-endian and packed. The group's title is the resource's name, read beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t win_set_max_controls = 20;

struct win_set_layout_control {
    int16_t kind = 0;
    std::string label;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t value1 = 0, value2 = 0;
    std::string help;
};

struct win_set_layout {
    bool fixed = false;
    std::string help;
    std::vector<win_set_layout_control> controls;
};

// Reads a layout from `size` bytes, never past them: 0, or -1 when the block is cut short (a
// text without its terminator, a record past the end) or its count is outside 0 to 20, with
// `why` telling which. Trailing bytes are ignored.
int16_t win_set_layout_parse(const uint8_t* bytes, int32_t size, win_set_layout* out, std::string* why);
