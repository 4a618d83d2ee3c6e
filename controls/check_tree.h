// The check-mark tree: folders with leaves, each leaf with a check mark, in a tree control of
// a program window. Clicks and the space bar change the marks as the settings list wants them
// (a plain click checks every leaf of the clicked name and no other, Shift adds the first leaf
// of that name, Ctrl toggles one); leaves are found, checked, read and renamed by text or by
// position (items numbered in a depth-first walk, each after its whole subtree).
#pragma once

#include "platform/win/controls.h"

#include <cstdint>
#include <vector>

using tree_change_fn = void (*)(w32_hwnd parent);
using tree_folder_fn = int32_t (*)(w32_hwnd parent, w32_tree_item folder);

// The tree of a window; null when it has none.
w32_hwnd tree_of_window(w32_hwnd parent);
// 1 when parent is null, else 0. Keeps the routines; makes the tree unless the window has one.
// `scheme` is the preferences' colour scheme (1: grey, other: blue).
int32_t tree_create(w32_hwnd parent, int32_t top, int32_t left, int32_t bottom, int32_t right,
                    tree_change_fn change_proc, tree_folder_fn folder_proc, int32_t scheme);
void tree_destroy(w32_hwnd parent);
// One leaf of the fill data: its folder (null or empty: at the root) and its text.
struct tree_fill_entry {
    const char* folder;
    const char* text;
};
// Fills the tree (folders made as their first leaf names them) and sorts the root level. False
// when the window has no tree.
bool tree_fill(w32_hwnd parent, const std::vector<tree_fill_entry>& data);

void tree_check_by_text(w32_hwnd tree, const char* text);
// Copies the first checked leaf's text (up to `size` - 1 bytes); the buffer is untouched when
// none is checked. Answers 1.
int32_t tree_get_checked_text(w32_hwnd tree, char* buffer, int32_t size);
void tree_rename_item(w32_hwnd tree, const char* old_text, const char* new_text);
bool tree_find_checked(w32_hwnd parent, bool from_given, int32_t* inout_position);
bool tree_get_item_text(w32_hwnd parent, char* buffer, int32_t size, int32_t position);
void tree_set_item_check(w32_hwnd parent, bool checked, int32_t position);
bool tree_selection_is_folder(w32_hwnd tree);
void tree_set_check(w32_hwnd tree, w32_tree_item item, bool checked);
bool tree_is_checked(w32_hwnd tree, w32_tree_item item);
void tree_toggle_check(w32_hwnd tree, w32_tree_item item);
// The window's WM_NOTIFY from its tree.
int32_t tree_notify(w32_hwnd tree, w32_wparam wparam, const w32_nmhdr* notification);
