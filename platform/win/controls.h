// The window layer's controls: buttons, check boxes, radio buttons, text fields, labels, scroll
// bars, the program's pop-up menu and slider, the tree and the report list. Each is a child
// window (a handle like any other, with its id, parent and procedure) whose view is a real Qt
// widget, so focus, accessibility and scaling come from Qt. System code talks to them with
// messages and hears of the user's actions as WM_COMMAND or WM_NOTIFY at the parent, as on the
// original platform. No Qt type crosses this header.
//
// Services that exist:
//   classes          w32_controls_init registers "BUTTON", "EDIT", "STATIC", "SCROLLBAR",
//                    "QVRPopupMenu", "QVRSlider", "SysTreeView32", "SysListView32" and
//                    "LISTBOX"
//   common           w32_enable_window, w32_is_window_enabled, WM_SETTEXT / WM_GETTEXT,
//                    w32_control_text_width
//   labels           SS_RIGHT; w32_make_status_label (a label that fills its own rectangle)
//   buttons          BS_ styles, BM_GETCHECK / BM_SETCHECK, BN_CLICKED (not automatic: a click
//                    only notifies; the owner sets the check)
//   text fields      EM_SETSEL, EM_LIMITTEXT, ES_PASSWORD (masked), WM_CUT / WM_COPY /
//                    WM_PASTE / WM_CLEAR, each typed character
//                    reaches the control's procedure as WM_CHAR (after the field took it)
//   Tab              a Tab or Shift+Tab typed in any control reaches its procedure as WM_CHAR 9
//                    (lParam w32_char_shift with Shift) instead of moving the focus itself
//   pop-up menu      the messages popup_* below (80 entries, "-" a disabled separator)
//   slider           the messages slider_* below and its geometry (slider_* functions)
//   scroll bar       SBM_SETSCROLLINFO / SBM_GETSCROLLINFO; the user's actions reach the
//                    parent as WM_VSCROLL (the bar does not move by itself: the owner sets it)
//   tree             w32_tree_* (items, texts, state images, selection, root sort) and the
//                    notifications tree_notify_*
//   report list      w32_list_* (columns, rows, texts, item data, selection, row colours) and
//                    the notifications list_notify_*
//   list box         LB_ messages, LBN_SELCHANGE / LBN_DBLCLK; a data-less list box
//                    (w32_listbox_read_texts_from, LB_SETCOUNT) reads only the rows it draws
//   fonts, cursors   w32_font_resolve, w32_set_cursor
//   shell dialogs    w32_choose_folder, w32_ratio_box, w32_choose_color (modal, answerable by
//                    tests like the layer's others), the modeless progress box w32_progress_*
//   geometry         w32_set_window_pos, w32_window_frame_extra, w32_caption_height
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : uint32_t {
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_NOTIFY = 0x004E,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    EM_SETSEL = 0x00B1,
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
};
// Text field style: typed characters are shown masked. EM_LIMITTEXT (wParam: the most
// characters; 0 for no limit) keeps a person from typing more.
enum : uint32_t { ES_PASSWORD = 0x20, EM_LIMITTEXT = 0x00C5 };
// The list box ("LISTBOX"): plain texts, one selected at a time (or data-less, below).
// LB_GETTEXT copies at most 255 bytes into a 256-byte buffer. A person's choice reaches the
// parent as WM_COMMAND with LBN_SELCHANGE or LBN_DBLCLK in the high word; the program's own
// changes notify nothing.
enum : uint32_t {
    LB_ADDSTRING = 0x0180,
    LB_DELETESTRING = 0x0182,
    LB_RESETCONTENT = 0x0184,
    LB_SETCURSEL = 0x0186,
    LB_GETCURSEL = 0x0188,
    LB_GETTEXT = 0x0189,
    LB_GETCOUNT = 0x018B,
    LB_FINDSTRINGEXACT = 0x01A2,
    LB_SETCOUNT = 0x01A7,
};
enum : uint16_t { LBN_SELCHANGE = 1, LBN_DBLCLK = 2 };
inline constexpr int32_t LB_ERR = -1;
// Makes a list box data-less: it drops its texts and from here on holds only a row count
// (LB_SETCOUNT, wParam: the rows; LB_ADDSTRING adds a row and ignores its text, LB_DELETESTRING
// takes one away), and asks `text` for a row's text when it draws the row (the texts of the rows
// drawn lately are kept until the count changes) or a message wants it (LB_GETTEXT;
// LB_FINDSTRINGEXACT asks row after row). `text` is called while the list box lives. LB_SETCOUNT
// on a list box that keeps its texts answers LB_ERR. False for no list box.
bool w32_listbox_read_texts_from(w32_hwnd list, std::function<std::string(int32_t row)> text);
// Button styles (low bits of the window style of a "BUTTON").
enum : uint32_t { BS_PUSHBUTTON = 0x0, BS_CHECKBOX = 0x2, BS_RADIOBUTTON = 0x4, BS_TYPEMASK = 0xF };
// Label style: right-aligned text.
enum : uint32_t { SS_RIGHT = 0x2 };
// Notification codes in the high word of WM_COMMAND's wParam.
enum : uint16_t { BN_CLICKED = 0, EN_CHANGE = 0x0300 };
// lParam of the WM_CHAR 9 a control reports for Shift+Tab.
inline constexpr w32_lparam w32_char_shift = 0x1;

inline constexpr w32_wparam w32_make_wparam(uint32_t low, uint32_t high)
{
    return static_cast<w32_wparam>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// Registers the control classes (once); false when one cannot be registered.
bool w32_controls_init();

// The width a control of `class_name` ("BUTTON" or "STATIC") and `style`, made in `parent`,
// needs to show `text` whole: measured on the control itself, so its font, the style's check
// mark or radio circle, spacing and margins all count. 0 for another class.
int32_t w32_control_text_width(w32_hwnd parent, const char* class_name, uint32_t style, const char* text);

bool w32_enable_window(w32_hwnd hwnd, bool enable);

// Makes a label ("STATIC") a status display, for a label on a plain fill of `rgb` (0xRRGGBB)
// whose text changes often. A label normally shows what lies under it, so each new text
// repaints its parent's view under it as well; a status label fills its whole rectangle in
// `rgb` under its text and is repainted alone. It takes no keyboard focus either: a focusable
// label lays its text out again in a text document when it paints, which asks Qt for a second
// paint of every change. Calling it again with a new colour changes the fill. False for another
// class or a window without a view; other labels are untouched.
bool w32_make_status_label(w32_hwnd hwnd, uint32_t rgb);
bool w32_is_window_enabled(w32_hwnd hwnd);

// The program's pop-up menu ("QVRPopupMenu"). Its notification: WM_COMMAND to the parent,
// low word the owning item (popup_set_owner), high word 1, lParam the control.
enum : uint32_t {
    popup_select = 1024,       // wParam: entry, 0-based; no notification
    popup_get_selected = 1025, // answers the selected entry + 1
    popup_clear = 1026,
    popup_append = 1027,       // wParam: enabled; lParam: const char* text ("-": separator)
    popup_set_text = 1028,     // wParam: entry; lParam: const char* text
    popup_get_text = 1029,     // wParam: entry; lParam: char[128] receives at most 127 bytes
    popup_enable = 1030,       // wParam: entry; lParam: enabled
    popup_set_owner = 1031,    // wParam: owning item index
};
inline constexpr int32_t popup_max_entries = 80;
inline constexpr int32_t popup_max_text = 255;

// The program's slider ("QVRSlider"). Its notification: WM_COMMAND to the parent, low word the
// owning item, high word the new value, lParam the control. While the thumb is dragged the
// routine set by w32_set_slider_track is called with the owning item and the value.
using w32_slider_track_fn = void (*)(int32_t owner, int32_t value);
void w32_set_slider_track(w32_slider_track_fn track);
enum : uint32_t {
    slider_set_value = 1024,   // not clamped; no notification
    slider_get_value = 1025,
    slider_get_min = 1026,
    slider_get_max = 1027,
    slider_set_range = 1028,   // wParam: minimum; lParam: maximum
    slider_set_owner = 1029,
    slider_set_style = 1031,   // 1, 2, 3 or 5
    slider_set_label_color = 1032,  // lParam: 0xRRGGBB
    slider_set_background = 1033,   // wParam: on; lParam: 0xRRGGBB
};

// The scroll bar ("SCROLLBAR"), vertical. Its range, page and position are set and read with
// SBM_SETSCROLLINFO (wParam: redraw; lParam: the w32_scrollinfo; answers the position) and
// SBM_GETSCROLLINFO; setting them never notifies. The user's actions reach the parent as
// WM_VSCROLL: low word the scroll code, high word the bar's position (for a thumb code, where
// the thumb is), lParam the control; each action but thumb tracking is followed by an end of
// scroll. A wheel turn over the bar is a line up or down, as the keyboard's arrows are. The
// owner answers by setting the position it wants; the bar keeps that one.
enum : uint32_t { SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA };
enum : uint32_t { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };
enum : uint16_t {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};
// As on the original: the highest position is max - page + 1 (max when page is 0).
struct w32_scrollinfo {
    uint32_t mask = 0;
    int32_t min = 0;
    int32_t max = 0;
    uint32_t page = 0;
    int32_t pos = 0;
    int32_t track_pos = 0;
};

// The geometry the slider draws and reads the mouse by.
struct slider_geometry {
    int32_t width;
    int32_t minimum;
    int32_t maximum;
    int32_t style;
};
int32_t slider_margin(int32_t style);
int32_t slider_thumb_width(int32_t style);
int32_t slider_thumb_height(int32_t style);
// x of a value (the thumb's centre); value at an x; pixels of n units.
int32_t slider_x_of(const slider_geometry& g, int32_t value);
int32_t slider_value_at(const slider_geometry& g, int32_t x);
int32_t slider_pixels(const slider_geometry& g, int32_t units);
// The tick step for ticks at least `spacing` pixels apart.
int32_t slider_tick_step(const slider_geometry& g, int32_t spacing);

// ---- The tree ("SysTreeView32") ----
using w32_tree_item = intptr_t;  // 0: none
inline constexpr w32_tree_item w32_tree_root = 0;
enum : uint32_t {
    tree_notify_selection_by_mouse = 1,  // the user clicked an item (w32_nmhdr.item)
    tree_notify_key_down = 2,            // a key in the tree (w32_nmhdr.key, a virtual key)
};
// lParam of WM_NOTIFY from a tree or a list.
struct w32_nmhdr {
    w32_hwnd from;
    int32_t id;
    uint32_t code;
    intptr_t item;    // tree: the item hit (0: none); list: the row (-1: none)
    int32_t column;   // list: the column hit (-1: none)
    uint16_t key;     // key notifications: the virtual key
    uint32_t key_state;  // FSHIFT / FCONTROL held
    w32_point point;  // where the mouse was, in the control
};
w32_tree_item w32_tree_insert(w32_hwnd tree, w32_tree_item parent, const char* text);
bool w32_tree_delete_all(w32_hwnd tree);
w32_tree_item w32_tree_first_child(w32_hwnd tree, w32_tree_item parent);
w32_tree_item w32_tree_next_sibling(w32_hwnd tree, w32_tree_item item);
w32_tree_item w32_tree_parent(w32_hwnd tree, w32_tree_item item);
std::string w32_tree_text(w32_hwnd tree, w32_tree_item item);
bool w32_tree_set_text(w32_hwnd tree, w32_tree_item item, const char* text);
// State image: 0 none, 1 unchecked, 2 checked (shown as Qt's check box of the row).
int32_t w32_tree_state(w32_hwnd tree, w32_tree_item item);
bool w32_tree_set_state(w32_hwnd tree, w32_tree_item item, int32_t state);
w32_tree_item w32_tree_selection(w32_hwnd tree);
bool w32_tree_select(w32_hwnd tree, w32_tree_item item);
bool w32_tree_sort_children(w32_hwnd tree, w32_tree_item parent);
bool w32_tree_set_colors(w32_hwnd tree, uint32_t background_rgb, uint32_t text_rgb);
// The item at a point of the control, 0 when none.
w32_tree_item w32_tree_hit(w32_hwnd tree, w32_point point);

// ---- The report list ("SysListView32") ----
enum : uint32_t {
    list_notify_item_changed = 1,  // a row's state became non-empty (selected or focused)
    list_notify_column_click = 2,
    list_notify_click = 3,
    list_notify_double_click = 4,
    list_notify_right_click = 5,
    list_notify_key_down = 6,
    list_notify_return = 7,
};
// Left; centred when it fits, else left; left when it fits, else right-aligned so its end shows.
enum : uint32_t { list_align_left = 0, list_align_centre_fit = 1, list_align_end_shows = 2 };
// What the list shows of a row in a column, and how.
inline constexpr uint32_t w32_list_no_color = 0xFFFFFFFF;
// A short text centred in a box of the cell's second line (the line's top is one text line
// below the row's top: the font's height, its leading and 2 pixels); the box runs from `left`
// to `right`, pixels from the cell's left edge, one line high.
struct w32_list_tag {
    std::string text;
    int32_t left = 0;
    int32_t right = 0;
};
struct w32_list_cell {
    std::string text;          // shown as plain text, one line or two (a line feed)
    uint32_t align = list_align_left;  // centred (or right-aligned) when it fits, else left
    bool lowered = false;      // the text starts a third of the row's height down, else at its top
    std::vector<w32_list_tag> tags;
    uint32_t fill = w32_list_no_color;        // the row's colour unless set (0xRRGGBB)
    uint32_t text_color = w32_list_no_color;  // the list's text colour unless set
    // First column only: a picture (0xRRGGBB pixels, row after row) drawn 8 pixels from the
    // column's left and 4 below the row's top, cut to the column's width less 12.
    std::vector<uint32_t> picture;
    int32_t picture_width = 0;
    int32_t picture_height = 0;
};
struct w32_list_colors {
    uint32_t background = 0xADADAD;
    uint32_t selected = 0xCCCCCC;
    uint32_t text = 0x101010;
};
// The cells of a row: the list asks for them only for rows it shows. `bracket` (0 none, 1-4)
// is the group bracket drawn at the left of the first column. `user` is the caller's.
using w32_list_cells_fn = void (*)(void* user, int32_t row, std::vector<w32_list_cell>* cells,
                                   int32_t* bracket);
// Where the first column's text starts (pixels from the column's left); 0 by default.
bool w32_list_set_first_indent(w32_hwnd list, int32_t indent);
bool w32_list_add_column(w32_hwnd list, const char* title, int32_t width);
int32_t w32_list_column_width(w32_hwnd list, int32_t column);
bool w32_list_set_cells_source(w32_hwnd list, w32_list_cells_fn fn, void* user);
bool w32_list_set_colors(w32_hwnd list, const w32_list_colors& colors);
w32_list_colors w32_list_get_colors(w32_hwnd list);
bool w32_list_set_row_height(w32_hwnd list, int32_t height);
// Rows: their number (the list keeps no texts of its own: it asks the cells source), their
// item data and their selection. Inserting and removing keep the selection of other rows.
int32_t w32_list_count(w32_hwnd list);
bool w32_list_insert_rows(w32_hwnd list, int32_t row, int32_t count);
bool w32_list_remove_rows(w32_hwnd list, int32_t row, int32_t count);
// Removes every selected row in one operation; answers how many went, and lists them in
// ascending order in `removed` when given.
int32_t w32_list_remove_selected(w32_hwnd list, std::vector<int32_t>* removed = nullptr);
bool w32_list_set_data(w32_hwnd list, int32_t row, intptr_t data);
intptr_t w32_list_data(w32_hwnd list, int32_t row);
bool w32_list_set_selected(w32_hwnd list, int32_t row, bool selected);
bool w32_list_selected(w32_hwnd list, int32_t row);
bool w32_list_set_focus_row(w32_hwnd list, int32_t row);
int32_t w32_list_focus_row(w32_hwnd list);
// Repaints the rows (their cells asked again), keeping selection and scroll position.
bool w32_list_refresh(w32_hwnd list);
int32_t w32_list_scroll_x(w32_hwnd list);
int32_t w32_list_first_visible(w32_hwnd list);
bool w32_list_scroll_to(w32_hwnd list, int32_t row);
// The row and column at a point of the control (-1 when none).
bool w32_list_hit(w32_hwnd list, w32_point point, int32_t* row, int32_t* column);

// ---- Fonts and cursors ----
// The installed face fontconfig gives for a family name, or "DejaVu Sans" when it has none
// that matches the name itself.
std::string w32_font_resolve(const char* family);
enum class w32_cursor { arrow, wait, text, cross, size_all, custom };
// Sets the cursor shown over a window (null: the whole program).
void w32_set_cursor(w32_hwnd hwnd, w32_cursor cursor);
w32_cursor w32_get_cursor(w32_hwnd hwnd);

// ---- Shell dialogs ----
// The folder chooser: `path` (`size` bytes) holds the starting folder and receives the folder
// chosen. False when cancelled, when the answer is no folder or does not fit. A test hook sees
// the kind "choose_folder"; nobody there to answer: cancelled.
bool w32_choose_folder(w32_hwnd owner, const char* title, char* path, int32_t size);
// A box with a message and two numbers side by side ("width : height"): `first` and `second`
// (`size` bytes each) hold the starting texts and receive the answers. True when closed with
// OK. A test hook sees the kind "ratio_box" with the message as text and answers
// "first:second"; nobody there to answer: OK with the starting texts.
bool w32_ratio_box(w32_hwnd owner, const char* caption, const char* message, const char* note, char* first,
                   char* second, int32_t size);
// The colour picker: `start_rgb` (0xRRGGBB) shown first, the colour chosen into `chosen_rgb`.
// False when cancelled. A test hook sees the kind "choose_color" with the prompt as text and
// the start as "#RRGGBB", and answers a colour the same way; nobody there to answer: cancelled.
bool w32_choose_color(w32_hwnd owner, const char* prompt, uint32_t start_rgb, uint32_t* chosen_rgb);
// The installed font families, sorted as the font database lists them (never empty: DejaVu
// Sans when it lists none).
std::vector<std::string> w32_font_families();
// What the text-options box edits: a text, a font from a menu, a second menu's value, three
// whole numbers and seven style bits (1 bold, 2 italic, 4 underline, 8 outline, 16 shadow,
// 32 condensed, 64 extended).
struct w32_text_options {
    std::string text;
    std::vector<std::string> fonts;
    int32_t font = 0;  // index into `fonts`
    int32_t second = 0;
    int32_t numbers[3] = {};
    uint32_t style = 0;
};
// The modal text-options box, with a preview of the text in the chosen font and style. True
// when closed with OK; the options then hold the answers. A test hook sees the kind
// "text_options" with the caption, and its answer holds the fields as lines "text=...",
// "font=<name>", "second=<n>", "numbers=<a>,<b>,<c>", "style=<bits>" (the current values
// on entry); a line it leaves out keeps its field, a font not in the menu or a number that
// does not read is refused (false). Nobody there to answer: OK with the values unchanged.
bool w32_text_options_box(w32_hwnd owner, const char* caption, w32_text_options* options);
// The modeless progress box (one at a time): a message, a bar from 0 to `maximum` and a
// Cancel button. False when it cannot be made. It never waits for anyone.
bool w32_progress_open(w32_hwnd owner, const char* caption, const char* message, int32_t maximum);
void w32_progress_set(int32_t position);
// True once Cancel was pressed since the box opened.
bool w32_progress_cancelled();
bool w32_progress_is_open();
void w32_progress_close();

// ---- Window geometry ----
enum : uint32_t {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
};
// Places the window (its frame's top-left corner, relative to its parent's client area) and
// sizes its frame; `insert_after` null brings it to the top of its siblings unless
// SWP_NOZORDER is given, another window puts it just behind that one.
bool w32_set_window_pos(w32_hwnd hwnd, w32_hwnd insert_after, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t flags);
// What the window's frame adds to its client area (the caption, borders, a frame's menu bar
// and status bar); 0 for a window without a frame.
bool w32_window_frame_extra(w32_hwnd hwnd, int32_t* width, int32_t* height);
// The height of a child window's caption.
int32_t w32_caption_height();
