// The frame's menu resources: the menu bar, the context menus and the accelerator table, read
// from the application's resource file ('WMNU' and 'WACC' string lists found by name), and the
// operations with which the menu logic enables, tests and copies item states; the context
// menus of the input window and the batch list; the status bar's help text and batch status.
#pragma once

#include "platform/win/w32_menus.h"

#include <cstdint>
#include <string>
#include <vector>

// Builds a menu from its resource: a menu bar (`bar`), or a pop-up menu whose submenus are the
// resource's top-level popups (a context menu shows submenu 0). Null when the resource is
// missing or malformed.
w32_hmenu menu_resource_load(const char* name, bool bar);
// The same from the entries of a menu resource; `error` names the first bad entry.
w32_hmenu menu_from_entries(const std::vector<std::string>& entries, bool bar, std::string* error);
// The accelerator table of a resource, or null.
w32_haccel accel_resource_load(const char* name);
// One accelerator entry ("Ctrl+O 40022", "Esc 40051", "Ctrl+[ 40038"); false when malformed.
bool accel_from_entry(const std::string& entry, w32_accel* out);

// Greys and disables the command on the frame's menu bar, or enables it. Always true.
bool menu_enable_item(int32_t command, bool enable);
// True when the command is on the frame's menu bar and not greyed.
bool menu_item_is_enabled(int32_t command);
// When the menu bar holds the command, the pop-up's command takes its enabled state.
void menu_copy_enable_state(w32_hmenu menu_bar, w32_hmenu popup, int32_t command);
// Every preset command (20000 to 20016, 21000 to 21016, ... 33000 to 33016) of `menu`.
void menu_enable_presets(w32_hmenu menu, bool enable);

// The batch list's right-click, as the list layer copies it for the frame before it posts
// message 1364: the row clicked (-1 below the last row) and that row's priority (1-10).
void win_mdi_list_click(int32_t row, int32_t priority);
// The batch list's context menu at a screen point: New Batch, Open, Add Files and Preferences
// below the rows; on a row the row's commands (greyed while a job runs) with its priority
// checked. The chosen command reaches the frame as WM_COMMAND.
void win_mdi_list_context_menu(int32_t x, int32_t y);
// The input window's context menu ("Project Window Menu": in and out points, the view sizes)
// at a screen point, its commands as enabled as the menu bar's. The chosen command reaches the
// frame as WM_COMMAND.
void win_mdi_input_context_menu(int32_t x, int32_t y);
// Frees the context menu last shown (the frame's close).
void win_mdi_popup_release();

// The status bar's one text: a help text (is_help) or the batch status line ("Batch Status: "
// and the text). Withdrawing a help text (no text) brings back the batch status line; a
// batch status without text empties the bar and keeps the line. Redrawn only on a change.
void status_bar_set_text(bool is_help, const char* text);
const char* status_bar_text();
// How often the status bar was told to redraw (tests).
int32_t status_bar_redraws();
void status_bar_reset();
