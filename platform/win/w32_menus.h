// Menus of the window layer: menu bars and pop-up menus as the system code builds them (items
// by command id, separators, submenus, grey and check states), shown as Qt menus so that the
// desktop's mouse and keyboard handling, mnemonics ("&") and accessibility work. A chosen
// item posts WM_COMMAND (its id, high word 0) to the window that owns the menu; opening a
// menu of a frame's menu bar first sends the frame WM_INITMENU so it can set the item states.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

struct w32_menu;
using w32_hmenu = w32_menu*;

enum : uint32_t {
    MF_STRING = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_SEPARATOR = 0x0800,
    MF_BYPOSITION = 0x0400,
};

// Menus. A menu bar is a menu set on a top-level window; a pop-up menu is shown by
// w32_track_popup_menu. Destroying a menu destroys its submenus; the owner of a menu bar
// destroys it after taking it off the window.
w32_hmenu w32_create_menu();
w32_hmenu w32_create_popup_menu();
bool w32_destroy_menu(w32_hmenu menu);
bool w32_is_menu(w32_hmenu menu);
// Appends an item: MF_STRING with a command id, MF_SEPARATOR, or MF_POPUP with `id_or_submenu`
// holding a submenu (which the menu then owns). The text is shown as written: "&" marks the
// mnemonic ("&&" an ampersand), and a tab separates the shortcut shown at the right edge.
bool w32_append_menu(w32_hmenu menu, uint32_t flags, uintptr_t id_or_submenu, const char* text);
// Inserts an item before position `position` (MF_BYPOSITION) or before the item with that
// command; appended when the position is past the end.
bool w32_insert_menu(w32_hmenu menu, uint32_t position, uint32_t flags, uintptr_t id_or_submenu, const char* text);
bool w32_remove_menu(w32_hmenu menu, uint32_t position, uint32_t flags);
int32_t w32_get_menu_item_count(w32_hmenu menu);
// The command id of the item at a position; -1 for a submenu or separator or no item.
int32_t w32_get_menu_item_id(w32_hmenu menu, int32_t position);
w32_hmenu w32_get_sub_menu(w32_hmenu menu, int32_t position);
// The item's text as written; its length, -1 for no such item.
int32_t w32_get_menu_string(w32_hmenu menu, uint32_t item, char* out, int32_t size, uint32_t flags);
// By command (searching submenus too) or by position. The previous state (MF_GRAYED |
// MF_DISABLED, MF_CHECKED), or -1 when the menu holds no such item.
int32_t w32_enable_menu_item(w32_hmenu menu, uint32_t item, uint32_t flags);
int32_t w32_check_menu_item(w32_hmenu menu, uint32_t item, uint32_t flags);
int32_t w32_get_menu_state(w32_hmenu menu, uint32_t item, uint32_t flags);

// The menu bar of a top-level window (null removes it); the previous one is not destroyed.
bool w32_set_menu(w32_hwnd hwnd, w32_hmenu menu);
w32_hmenu w32_get_menu(w32_hwnd hwnd);
// Shows the menu bar's current items and states.
bool w32_draw_menu_bar(w32_hwnd hwnd);

// Shows a pop-up menu at a screen point and waits until it is closed; the item chosen posts
// WM_COMMAND to `owner`. False when nothing was shown. Tests answer it through the modal hook
// (kind "popup_menu", `text` the menu's items one a line as "id text", greyed ones marked
// "id ~text"; the answer is the chosen command, 0 for none); with nobody to answer it the
// menu is not shown and it is written to standard error.
bool w32_track_popup_menu(w32_hmenu menu, uint32_t flags, int32_t x, int32_t y, w32_hwnd owner);

// Appends a line to the file ZENTREL_WIN_TRACE names, when it names one (the layer's trace of
// the messages it carries): a chosen menu item writes "menu <id>", the item lit by the arrow
// keys or the mouse "item <id>".
void w32_trace_line(const char* line);

// Tests: opens the menu bar's menu at a position, as a click on its title does (false when
// there is none), and the Qt menu that is open now, by its title, or "" when none.
bool w32_menu_bar_open(w32_hwnd hwnd, int32_t position);
int32_t w32_open_menu_title(char* out, int32_t size);
