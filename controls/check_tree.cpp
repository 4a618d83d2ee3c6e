/*
 * Keeps a tree control for each parent window, with check marks held as item states: 1 unchecked,
 * 2 checked. A shared map ties the parent to its tree and callbacks, so tree_create has to run
 * before tree_fill and the other calls that take a parent. Leaves are found by text or by a
 * position counted afresh on each walk, so positions go stale when items are added or sorted.
 * Toggles and clicks on leaves end in the change callback; the direct setters change states
 * without it.
 */
#include "controls/check_tree.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// Held under the parent window's handle, which is not repeated here; code that starts from a tree
// has to search the map for the parent.
struct tree_owner {
    w32_hwnd tree = nullptr;
    tree_change_fn change = nullptr;
    tree_folder_fn folder = nullptr;
};

std::map<w32_hwnd, tree_owner>& owners()
{
    static std::map<w32_hwnd, tree_owner> map;
    return map;
}

tree_owner* owner_of_tree(w32_hwnd tree)
{
    for (auto& [window, owner] : owners())
        if (owner.tree == tree)
            return &owner;
    return nullptr;
}

// Having children is what makes a folder, so a folder item without any counts as a leaf.
bool is_folder(w32_hwnd tree, w32_tree_item item)
{
    return w32_tree_first_child(tree, item) != 0;
}

// Depth-first from the first root item: a folder's children before its next sibling. `visit`
// gets each item and its position (the items completed before it, children before their
// folder); it answers false to stop.
bool walk(w32_hwnd tree, w32_tree_item parent, int32_t* position,
          const std::function<bool(w32_tree_item, int32_t)>& visit)
{
    for (w32_tree_item i = w32_tree_first_child(tree, parent); i; i = w32_tree_next_sibling(tree, i)) {
        if (!walk(tree, i, position, visit))
            return false;
        // The children were counted first, so a folder's number follows theirs: folder A with
        // leaves x and y, then root leaf B, gives x 0, y 1, A 2, B 3.
        if (!visit(i, (*position)++))
            return false;
    }
    return true;
}

// Folders are passed over but still use up a position, so leaf positions can have gaps (0, 1, 3 in
// the example above).
void walk_leaves(w32_hwnd tree, const std::function<bool(w32_tree_item, int32_t)>& visit)
{
    int32_t position = 0;
    walk(tree, w32_tree_root, &position, [&](w32_tree_item i, int32_t p) { return is_folder(tree, i) || visit(i, p); });
}

// Answers 0 when the position is a folder's or out of range.
w32_tree_item leaf_at(w32_hwnd tree, int32_t position)
{
    w32_tree_item found = 0;
    walk_leaves(tree, [&](w32_tree_item i, int32_t p) {
        if (p == position)
            found = i;
        return !found;
    });
    return found;
}

// Callers set the new states first, so that the callback reads them. It receives the parent
// window, not the tree.
void changed(w32_hwnd tree)
{
    tree_owner* owner = owner_of_tree(tree);
    if (!owner || !owner->change)
        return;
    for (auto& [window, o] : owners())
        if (&o == owner)
            owner->change(window);
}

void copy_text(const std::string& text, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    // One byte is kept for the terminator: size 4 turns "hello" into "hel".
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

w32_hwnd tree_of_window(w32_hwnd parent)
{
    // A lookup with find, since indexing would add an empty entry for an unknown parent.
    auto it = owners().find(parent);
    return it == owners().end() ? nullptr : it->second.tree;
}

int32_t tree_create(w32_hwnd parent, int32_t top, int32_t left, int32_t bottom, int32_t right,
                    tree_change_fn change_proc, tree_folder_fn folder_proc, int32_t scheme)
{
    if (!parent)
        return 1;
    tree_owner& owner = owners()[parent];
    // Stored before the check for an existing tree, so a second call replaces the callbacks while
    // the tree keeps its place and colours.
    owner.change = change_proc;
    owner.folder = folder_proc;
    if (owner.tree && w32_is_window(owner.tree))
        return 0;
    w32_controls_init();
    owner.tree = w32_create_window(0, "SysTreeView32", "tree control", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                                   left, top, right - left, bottom - top, parent, 0, w32_get_module_handle(), nullptr);
    if (scheme == 1)
        w32_tree_set_colors(owner.tree, 0xADADAD, 0x101010);
    else
        w32_tree_set_colors(owner.tree, 0x0B3543, 0x62E6EF);
    return 0;
}

void tree_destroy(w32_hwnd parent)
{
    auto it = owners().find(parent);
    if (it == owners().end())
        return;
    if (it->second.tree)
        w32_destroy_window(it->second.tree);
    owners().erase(it);
}

bool tree_fill(w32_hwnd parent, const std::vector<tree_fill_entry>& data)
{
    w32_hwnd tree = tree_of_window(parent);
    if (!tree)
        return false;
    std::map<std::string, w32_tree_item> folders;
    for (const tree_fill_entry& entry : data) {
        w32_tree_item under = w32_tree_root;
        if (entry.folder && *entry.folder) {
            // A new map entry starts at 0, so the folder item is inserted at its first use; the
            // reference stores it for later entries with the same name.
            w32_tree_item& folder = folders[entry.folder];
            if (!folder)
                folder = w32_tree_insert(tree, w32_tree_root, entry.folder);
            under = folder;
        }
        w32_tree_set_state(tree, w32_tree_insert(tree, under, entry.text), 1);
    }
    // Positions follow the sorted tree, so they need not match the indexes in `data`.
    w32_tree_sort_children(tree, w32_tree_root);
    return true;
}

// Checks the first leaf with this text and leaves the marks of the others alone; a null text looks
// for an empty one.
void tree_check_by_text(w32_hwnd tree, const char* text)
{
    const std::string wanted = text ? text : "";
    walk_leaves(tree, [&](w32_tree_item i, int32_t) {
        if (w32_tree_text(tree, i) != wanted)
            return true;
        w32_tree_set_state(tree, i, 2);
        w32_tree_select(tree, i);
        return false;
    });
}

// Copies the first checked leaf's text. With none checked the buffer stays as it was, and the
// answer is 1 either way.
int32_t tree_get_checked_text(w32_hwnd tree, char* buffer, int32_t size)
{
    walk_leaves(tree, [&](w32_tree_item i, int32_t) {
        if (w32_tree_state(tree, i) != 2)
            return true;
        copy_text(w32_tree_text(tree, i), buffer, size);
        return false;
    });
    return 1;
}

void tree_rename_item(w32_hwnd tree, const char* old_text, const char* new_text)
{
    const std::string old_name = old_text ? old_text : "";
    walk_leaves(tree, [&](w32_tree_item i, int32_t) {
        if (w32_tree_text(tree, i) != old_name)
            return true;
        w32_tree_set_text(tree, i, new_text);
        return false;
    });
}

// To go through the checked leaves, pass the last position plus one: with 1 and 4 checked,
// starting at 0 gives 1, 2 gives 4, and 5 gives false with the value unchanged.
bool tree_find_checked(w32_hwnd parent, bool from_given, int32_t* inout_position)
{
    w32_hwnd tree = tree_of_window(parent);
    if (!tree || !inout_position)
        return false;
    // Read before the walk, because a match overwrites the same variable; without `from_given` the
    // caller's value is not read.
    const int32_t from = from_given ? *inout_position : 0;
    bool found = false;
    walk_leaves(tree, [&](w32_tree_item i, int32_t p) {
        if (p >= from && w32_tree_state(tree, i) == 2) {
            *inout_position = p;
            found = true;
        }
        return !found;
    });
    return found;
}

bool tree_get_item_text(w32_hwnd parent, char* buffer, int32_t size, int32_t position)
{
    w32_hwnd tree = tree_of_window(parent);
    const w32_tree_item leaf = tree ? leaf_at(tree, position) : 0;
    if (!leaf)
        return false;
    copy_text(w32_tree_text(tree, leaf), buffer, size);
    return true;
}

void tree_set_item_check(w32_hwnd parent, bool checked, int32_t position)
{
    w32_hwnd tree = tree_of_window(parent);
    if (const w32_tree_item leaf = tree ? leaf_at(tree, position) : 0)
        w32_tree_set_state(tree, leaf, checked ? 2 : 1);
}

bool tree_selection_is_folder(w32_hwnd tree)
{
    const w32_tree_item selected = w32_tree_selection(tree);
    return selected && is_folder(tree, selected);
}

void tree_set_check(w32_hwnd tree, w32_tree_item item, bool checked)
{
    w32_tree_set_state(tree, item, checked ? 2 : 1);
}

bool tree_is_checked(w32_hwnd tree, w32_tree_item item)
{
    return w32_tree_state(tree, item) == 2;
}

void tree_toggle_check(w32_hwnd tree, w32_tree_item item)
{
    tree_set_check(tree, item, !tree_is_checked(tree, item));
    changed(tree);
}

// Answers 0 except for a click on a folder, which passes on the folder callback's answer.
int32_t tree_notify(w32_hwnd tree, w32_wparam, const w32_nmhdr* n)
{
    if (!n || !tree)
        return 0;
    if (n->code == tree_notify_key_down) {
        if (n->key != VK_SPACE)
            return 0;  // Shift and Ctrl alone, and every other key, are ignored
        const w32_tree_item selected = w32_tree_selection(tree);
        if (selected && !is_folder(tree, selected))
            tree_toggle_check(tree, selected);
        return 0;
    }
    // Moving the selection with the keyboard stops here, so it changes no marks.
    if (n->code != tree_notify_selection_by_mouse || !n->item)
        return 0;
    const w32_tree_item clicked = n->item;
    if (is_folder(tree, clicked)) {
        tree_owner* owner = owner_of_tree(tree);
        if (!owner || !owner->folder)
            return 0;
        for (auto& [window, o] : owners())
            if (&o == owner)
                return owner->folder(window, clicked);
        return 0;
    }
    // Ctrl flips the clicked leaf alone and keeps the other marks.
    if (n->key_state & FCONTROL) {
        tree_toggle_check(tree, clicked);
        return 0;
    }
    std::string text = w32_tree_text(tree, clicked);
    if (text.size() > 79)
        text.resize(79);
    const bool shift = n->key_state & FSHIFT;
    bool first_done = false;
    // Matching goes by text, so leaves of the same name in different folders count together. With
    // leaves a, b, a, a plain click on either a sets 2, 1, 2 and selects the last a; with Shift
    // the first a is checked and selected, the walk stops, and the other marks stay.
    walk_leaves(tree, [&](w32_tree_item i, int32_t) {
        const bool same = w32_tree_text(tree, i) == text;
        if (shift) {
            if (same && !first_done) {
                w32_tree_set_state(tree, i, 2);
                w32_tree_select(tree, i);
                first_done = true;
            }
            return !first_done;
        }
        w32_tree_set_state(tree, i, same ? 2 : 1);
        if (same)
            w32_tree_select(tree, i);
        return true;
    });
    // Called once after the walk rather than for each leaf, even if no state differs from before.
    changed(tree);
    return 0;
}
