// The batch window on screen: a program window of kind 5 that shows the status box and its
// strip, the first entry's preview, the batch list and the summary box's place, with Start
// (pause and resume while a run goes) and Stop. It opens on the batch file used last and
// draws whatever the model and the run change. Every routine that draws or acts on the
// window does nothing while the window does not exist, and puts back the drawing port it
// found, so a status arriving while another window draws nests safely.
#pragma once

#include "base/hook.h"
#include "platform/toolbox/tb_files.h"
#include "platform/win/win.h"

#include <cstdint>
#include <string>

struct window_record;
struct win_process_geometry;

// What the window asks of the program around it. Start-up fills them; each may be set by a
// test. An empty `ask` leaves a question to a message box, or to its default answer when
// nobody can answer one (no display, an unattended or quiet run).
struct win_process_services {
    // A yes/no question of a numbered text: true for yes.
    hook<bool(int16_t text_id)> ask;
    // The frame of another copy of the program found at start-up, null for none.
    hook<w32_hwnd()> other_frame;
    // The settings wizard, opened by Start on an empty batch.
    hook<void()> open_wizard;
};
win_process_services& win_process_environment();

// Start-up: clears the window's record, takes the settings editor from the preferences, shows
// text 1964, makes the window and opens the batch file used last.
void win_process_init();
// Makes the window or brings it to the front: 0, or -1 when it cannot be made.
int16_t win_process_create();
int16_t win_process_create_entry();
// Opens the batch file used last (the preferences' alias), else the default batch file
// (text 6025) in the data folder.
int16_t win_process_new();
// The window's side of opening a batch file: a controller may name another file first; the
// file is opened (or made), remembered for the next start, its rows listed, the title set.
int16_t win_process_open_into_window(const tb_fsspec& file);
// Closes the batch file and the window; the preset menus go once. Safe to call again.
void win_process_dispose();
window_record* win_process_window();

// Start (code 1) and Stop (code 2).
void win_process_button_hit(int16_t code);
void win_process_update_btns();
bool win_process_start_enabled();
bool win_process_stop_enabled();
std::string win_process_start_caption();

// The status line: text 1965 (empty batch) or 1967 when it is empty.
void win_process_idle_status();
// Draws the status box; a non-null text first becomes the status text.
void win_process_draw_status(const char* text, bool erase);

// Redrawing: every area, at once.
void win_process_update(int16_t tag);
void win_process_redraw(int16_t tag);
void win_process_invalidate(int32_t parts, bool now);
// Bit 1 the preview, 2 the strip, 4 the summary box, 8 forgets the chosen preset; then the
// whole window is drawn again.
void win_process_inval_rects(int16_t bits);
void win_process_draw_controls();
void win_process_install_list_callbacks(bool on);
void win_process_not_available();
// The list's rows made again from the batch, with the buttons and the window's areas.
void win_process_list_rows();

// Window events: a character key (8: Backspace removes every entry after text 6012), a
// click in content coordinates (true when an area took it) and the list's actions (12
// selects every row, 6 removes the selected ones).
void win_process_key(int32_t character);
bool win_process_click(int32_t x, int32_t y);
void win_process_list_action(int32_t code);
void win_process_activate(bool active);

// What the window shows, for its checks: the title, the strip's text and where the preview
// was drawn.
std::string win_process_title();
std::string win_process_strip();
struct qt_rect win_process_shown_preview();
int16_t win_process_output_count();
void win_process_set_output_count(int16_t count);
// How many times the status box was painted, and its child window.
int32_t win_process_status_paints();
w32_hwnd win_process_status_box();
// How many times the preset menus were released (once a window).
int32_t win_process_menus_released();

// The summary box beside the window: whether it is expanded, the settings editor choice
// (1 the advanced settings window), the window's geometry now, and laying it out again at a
// content height (growing or shrinking the window to it first, with that least height, when
// `min_height` is not 0).
bool win_process_summary_expanded();
void win_process_set_summary_expanded(bool expanded);
int16_t win_process_settings_editor();
const win_process_geometry& win_process_current_geometry();
void win_process_relayout(int16_t height, int16_t min_height);

// Asks a registered controlling copy (message 1366 to the other frame) for its batch window's
// title; when it is this program's name, `batch` becomes the default batch file of its folder.
void remote_get_batch_path(tb_fsspec* batch);

// Fills the batch's, the commands' and the shell's slots that the window answers.
void win_process_window_install();
