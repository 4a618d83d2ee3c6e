// The shell's icons: 'WICO' resources of the application's resource file, found by name. An
// icon resource holds its width and height (16-bit, high byte first, each 1 to 256), then its
// pixels row after row, four bytes each: alpha, red, green, blue (alpha 0 leaves what lies
// behind, 255 covers it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct shell_icon {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row after row
};

// Reads an icon from the bytes of its resource; false (and an empty icon) when they are not one.
bool shell_icon_read(const uint8_t* bytes, int32_t size, shell_icon* out);
// Loads the named icon of the application's resource file; false when it is missing or damaged.
bool shell_icon_load(const char* name, shell_icon* out);

// The toggle icons "TOGGLE1" (off) and "TOGGLE2" (on), loaded when the frame is set up and
// freed when it goes. Until they are loaded (or when one is missing) the icon is empty.
void shell_toggle_icons_load();
void shell_toggle_icons_free();
const shell_icon& shell_toggle_icon(bool on);
