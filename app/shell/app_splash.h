// The splash window shown while the program starts (the product picture, the version and the
// start-up progress along its bottom) and the About window (a second picture, the version and
// credits scrolling slowly until it is closed). Both are top-level windows of the program's
// own drawing: a port (a 32-bit image) the pictures and texts are drawn into, shown as the
// window's content.
//
// Nobody waits for them: a start where nobody sees the program (a command-line job, no
// display) shows no splash, and the About window in such a run closes at once (written to
// standard error), as do the program's other boxes.
#pragma once

#include <cstdint>
#include <string>

// "5.0.1".
std::string splash_version_text();
// 0, -1 (no picture) or the resource error; 0 without showing anything where nobody would see
// the splash.
int16_t display_splash_screen();
// A start-up progress text on the splash (null: the last one again); nothing without a splash
// or About window. True when a window took it.
bool splash_draw_status(const char* text);
void splash_draw(bool splash);
void close_splash_screen();
// Whether the splash (or the About window) is up.
bool splash_is_up();
// The About command: 0 or the resource error; returns when the window is closed.
int16_t about_cmd(bool);
// Tests: the splash or About window (null when none) and the About window's step count.
struct w32_window;
w32_window* splash_window();
int32_t about_steps();
