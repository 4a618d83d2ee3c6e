// Where windows go: the frame's placement kept from one run to the next, and the checks that
// keep a saved position within reach. A saved value comes from a file anyone can edit, so it
// is checked before use: negative or empty sizes, sizes and edges past 32,767 and positions
// off every screen that exists now are never applied as they are.
#pragma once

#include "platform/win/w32_windows.h"

#include <cstdint>
#include <string>
#include <vector>

// The file in the data folder that keeps the frame's placement.
inline constexpr const char* placement_file_name = "Zentrel Window Placement";
// The largest size or edge a saved placement may hold.
inline constexpr int32_t placement_limit = 32767;

// True when the rectangle has a positive width and height and every edge within +-32,767.
bool placement_rect_sane(const w32_rect& rect);
// The rectangle moved (and made smaller when it is larger than the screen) so that it lies
// wholly on a screen: the one it overlaps most, else the first (the primary screen). Without
// screens it comes back unchanged.
w32_rect placement_clamp_to_screens(const w32_rect& rect, const std::vector<w32_rect>& screens);
// The screens' work areas now.
std::vector<w32_rect> placement_screens();

// A child window's top-left corner in the MDI client (`client_width` by `client_height`) such
// that the whole window lies inside when it fits, else its top-left corner at the client's.
void placement_clamp_child(int32_t* x, int32_t* y, int32_t width, int32_t height, int32_t client_width,
                           int32_t client_height);

// The thickest decoration edge a saved placement may hold.
inline constexpr int32_t placement_edge_limit = 255;

// The frame's normal rectangle as stored: "frame <left> <top> <right> <bottom>", then
// "edges <left> <top> <right> <bottom>", the desktop's decoration round it (its show state
// stays with the preferences). A text without edges has none. False for a text that is not one
// (nothing is written to `out` or `edges` then).
bool placement_parse(const std::string& text, w32_rect* out, w32_rect* edges = nullptr);
std::string placement_format(const w32_rect& rect, const w32_rect& edges = w32_rect{});
// Where the frame's content goes for a saved rectangle with its decoration edges: the frame
// with its caption and borders wholly on a screen (placement_clamp_to_screens).
w32_rect placement_fit_frame(const w32_rect& rect, const w32_rect& edges, const std::vector<w32_rect>& screens);

// Writes the frame's placement now (at the end of a run); 0 or a file error.
int16_t placement_save_frame();
// Places the frame as the last run left it, on a screen that exists now with its caption and
// borders; nothing when no placement was kept or it is not usable. Before the frame is shown.
void placement_restore_frame();
