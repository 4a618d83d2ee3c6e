#include "controls/ctl_subclass.h"

#include "controls/ditem.h"
#include "platform/win/controls.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct subclass_entry {
    w32_wndproc previous = nullptr;
    w32_hwnd control = nullptr;
    int16_t kind = 0;
    int32_t index = 0;
};

// The entries, and where each subclassed control's entry is: every message to a control
// passes its entry, and a pane of a few hundred controls is built at each tab switch. Window
// records are never reused, so a control's handle names its entry for good.
struct subclass_table {
    std::vector<subclass_entry> entries = std::vector<subclass_entry>(ctl_subclass_table_size);
    std::unordered_map<w32_hwnd, size_t> by_control;  // the first entry of each control
    size_t next_free = 0;                              // no free entry before this one
    bool twice = false;                                // a control was subclassed twice
};

subclass_table& table()
{
    static subclass_table t;
    return t;
}

w32_wndproc g_edit_previous = nullptr;

subclass_entry* free_entry()
{
    subclass_table& t = table();
    for (; t.next_free < t.entries.size(); ++t.next_free)
        if (!t.entries[t.next_free].control)
            return &t.entries[t.next_free];
    return nullptr;
}

subclass_entry* entry_of(w32_hwnd control)
{
    subclass_table& t = table();
    const auto it = control ? t.by_control.find(control) : t.by_control.end();
    return it == t.by_control.end() ? nullptr : &t.entries[it->second];
}

// Frees the entries of controls that are gone.
void reclaim()
{
    subclass_table& t = table();
    for (subclass_entry& old : t.entries)
        if (old.control && !w32_is_window(old.control)) {
            if (auto it = t.by_control.find(old.control); it != t.by_control.end() && &t.entries[it->second] == &old)
                t.by_control.erase(it);
            old = subclass_entry{};
        }
    t.next_free = 0;
}

// The control's window is the active child of its MDI client, or a window of its own (a
// dialog), which has the keyboard whenever one of its controls has it.
bool in_active_child(w32_hwnd control)
{
    w32_hwnd parent = w32_get_parent(control);
    if (!parent)
        return false;
    w32_hwnd client = w32_get_parent(parent);
    return !client || w32_mdi_get_active(client) == parent;
}

}  // namespace

int16_t ctl_subclass_init()
{
    table() = subclass_table{};
    return 0;
}

w32_wndproc ctl_subclass_register(w32_hwnd control, int32_t index, int16_t kind)
{
    subclass_entry* e = free_entry();
    if (!e) {
        // Entries are never removed when a control goes; they are reclaimed only here.
        reclaim();
        e = free_entry();
    }
    if (!e)
        return nullptr;
    if (!table().by_control.try_emplace(control, static_cast<size_t>(e - table().entries.data())).second)
        table().twice = true;
    e->control = control;
    e->kind = kind;
    e->index = index;
    e->previous = w32_set_window_proc(control, ctl_subclass_proc);
    return e->previous;
}

void ctl_subclass_forget(w32_hwnd control)
{
    subclass_table& t = table();
    const auto it = control ? t.by_control.find(control) : t.by_control.end();
    if (it == t.by_control.end() || w32_is_window(control))
        return;
    const size_t first = it->second;
    t.by_control.erase(it);
    t.next_free = std::min(t.next_free, first);
    // A control subclassed twice has more entries after its first.
    for (size_t i = first; i < (t.twice ? t.entries.size() : first + 1); ++i)
        if (t.entries[i].control == control)
            t.entries[i] = subclass_entry{};
}

bool ctl_subclassed(w32_hwnd control)
{
    return entry_of(control) != nullptr;
}

w32_lresult ctl_subclass_proc(w32_hwnd control, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    subclass_entry* e = entry_of(control);
    if (!e || !e->previous)
        return 0;
    const w32_wndproc previous = e->previous;
    if (message == WM_CHAR && wparam == VK_TAB && in_active_child(control)) {
        const bool shift = (lparam & w32_char_shift) || w32_key_down(VK_SHIFT);
        w32_hwnd parent = w32_get_parent(control);
        w32_post_message(parent, shift ? ditem_msg_focus_previous : ditem_msg_focus_next,
                         reinterpret_cast<w32_wparam>(parent), reinterpret_cast<w32_lparam>(control));
    }
    return w32_call_window_proc(previous, control, message, wparam, lparam);
}

void ctl_edit_subclass(w32_hwnd edit)
{
    g_edit_previous = w32_set_window_proc(edit, ctl_edit_proc);
}

w32_lresult ctl_edit_proc(w32_hwnd edit, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    const w32_lresult result = g_edit_previous ? w32_call_window_proc(g_edit_previous, edit, message, wparam, lparam) : 0;
    if (message != WM_CHAR)
        return result;
    for (int32_t i = 1; i <= ditem_count(); ++i) {
        const ditem_rec* r = ditem_get(i);
        if (r && r->control == edit) {
            if (r->action_proc)
                r->action_proc(w32_get_parent(edit), r->id, 0, i);
            break;
        }
    }
    return result;
}
