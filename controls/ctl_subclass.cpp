#include "controls/ctl_subclass.h"

#include "controls/ditem.h"
#include "platform/win/controls.h"

#include <vector>

namespace {

struct subclass_entry {
    w32_wndproc previous = nullptr;
    w32_hwnd control = nullptr;
    int16_t kind = 0;
    int32_t index = 0;
};

std::vector<subclass_entry>& table()
{
    static std::vector<subclass_entry> entries(ctl_subclass_table_size);
    return entries;
}

w32_wndproc g_edit_previous = nullptr;

subclass_entry* free_entry()
{
    for (subclass_entry& e : table())
        if (!e.control)
            return &e;
    return nullptr;
}

subclass_entry* entry_of(w32_hwnd control)
{
    for (subclass_entry& e : table())
        if (e.control == control)
            return &e;
    return nullptr;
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
    table().assign(ctl_subclass_table_size, subclass_entry{});
    return 0;
}

w32_wndproc ctl_subclass_register(w32_hwnd control, int32_t index, int16_t kind)
{
    subclass_entry* e = free_entry();
    if (!e) {
        // Entries are never removed when a control goes; they are reclaimed only here.
        for (subclass_entry& old : table())
            if (old.control && !w32_is_window(old.control))
                old = subclass_entry{};
        e = free_entry();
    }
    if (!e)
        return nullptr;
    e->control = control;
    e->kind = kind;
    e->index = index;
    e->previous = w32_set_window_proc(control, ctl_subclass_proc);
    return e->previous;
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
