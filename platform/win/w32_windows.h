// Window placement, screens, MDI arrangement, mouse messages and window images: the window
// services the program windows and the frame's saved placement rest on. No Qt type crosses
// this header.
//
// Services that exist:
//   placement       w32_get_window_placement, w32_set_window_placement (show state and the
//                   normal rectangle, as a window is restored to it)
//   screens         w32_screen_count, w32_screen_work_area (each screen's area free of panels)
//   size limits     w32_set_size_limits (the smallest and largest outer size a person can drag)
//   window images   w32_set_window_image: the client area shows the window's own backing image
//                   (its port); painting copies it out, so the program may draw at any moment.
//                   WM_PAINT comes only for an invalidation, a repainting move or a new size;
//                   a repaint Qt makes on its own (an expose, a control's change) shows the image
//   looks           w32_set_window_look (splash, small dialog); w32_set_window_owner (kept
//                   above its owner); w32_modal_taken for the program's own modal windows
//   MDI             WM_MDIACTIVATE to the child that loses and the one that gains activation
//                   (wParam the one losing, lParam the one gaining), as the client switches
//   mouse           WM_LBUTTONDOWN and WM_RBUTTONDOWN queued for a child window (lParam the
//                   client point, x low word, y high word)
#pragma once

#include "platform/win/win.h"

#include <cstdint>

enum : uint32_t { WM_RBUTTONDOWN = 0x0204 };
enum : uint32_t { SC_SIZE = 0xF000, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030 };

// A window's placement: its show state (SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED) and
// the rectangle its content takes in the normal state (screen coordinates for a top-level
// window, the MDI client's for a child; the frame of the desktop's decoration lies outside it).
// `edges` is that decoration's thickness on each side (caption on top) as the desktop draws it
// round a shown top-level window; zero otherwise. Setting a placement does not use it.
struct w32_placement {
    int32_t show;
    w32_rect normal;
    w32_rect edges;
};
bool w32_get_window_placement(w32_hwnd hwnd, w32_placement* out);
// Places the window (a top-level window is shown in the state asked for only when it is
// visible already; w32_show_window shows it later).
bool w32_set_window_placement(w32_hwnd hwnd, const w32_placement* placement);

// The screens that exist now, the primary first; 0 without a display.
int32_t w32_screen_count();
// The screen's area free of the desktop's panels, in screen coordinates; false for no screen.
bool w32_screen_work_area(int32_t index, w32_rect* out);

// An MDI child's title-bar buttons: never minimise or maximise; close only when `can_close`.
bool w32_set_child_buttons(w32_hwnd hwnd, bool can_close);

// The outer size limits of a window (0 for a limit leaves it open).
bool w32_set_size_limits(w32_hwnd hwnd, int32_t min_width, int32_t min_height, int32_t max_width,
                         int32_t max_height);

// The window's backing image: 32-bit pixels, each pad, red, green, blue in memory order,
// `row_bytes` a row. Copied; the client area shows it from its top-left corner until the next
// image (the rest in the class background). Null pixels drop the image.
bool w32_set_window_image(w32_hwnd hwnd, const uint8_t* pixels, int32_t row_bytes, int32_t width, int32_t height);
// The same image with only `parts` read again (each clipped to it): for a window that knows
// where it drew. An image of another size is taken whole.
bool w32_set_window_image_parts(w32_hwnd hwnd, const uint8_t* pixels, int32_t row_bytes, int32_t width,
                                int32_t height, const w32_rect* parts, int32_t part_count);
// How a top-level window shows: a splash (no frame, optionally kept above other windows) or
// a small dialog with a title and a close box only. Before it is shown.
enum class w32_look { splash, dialog };
bool w32_set_window_look(w32_hwnd hwnd, w32_look look, bool topmost);
// Makes a top-level window belong to another (its owner): the desktop keeps it above its
// owner, as a modal window must stay above the window it disables. Before it is shown.
bool w32_set_window_owner(w32_hwnd hwnd, w32_hwnd owner);

// A modal window of the program's own (kind "about"): answered by a test's modal hook, or at
// once when nobody can answer (an unattended run, no display), which is written to standard
// error. False when a person is to answer it.
bool w32_modal_taken(const w32_modal_request& request, int32_t* answer);

// Tests: the pixel at (x, y) of the window as last shown (0xRRGGBB), -1 outside it.
int32_t w32_window_pixel(w32_hwnd hwnd, int32_t x, int32_t y);
