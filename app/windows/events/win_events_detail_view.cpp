#include "app/windows/events/win_events_detail_view.h"

#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_detail.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/win.h"

#include <algorithm>

namespace {

// Item ids: the control's number in the pane after this base.
constexpr int32_t id_base = 4300;
constexpr uint32_t field_style = ditem_style_9pt | ditem_style_label_left;
constexpr uint32_t menu_style = ditem_style_9pt;

enum class control_kind { menu, field, button };

struct control_spec {
    control_kind kind;
    int16_t resource;  // menu or text
    int16_t value;     // a button's value
};

// In the order of win_events_detail_control.
constexpr control_spec pane_specs[detail_controls] = {
    {control_kind::menu, 9001, 0},
    {control_kind::menu, 9002, 0},
    {control_kind::menu, 9003, 0},
    {control_kind::field, detail_text_label, 0},
    {control_kind::field, detail_text_time, 0},
    {control_kind::field, detail_text_duration, 0},
    {control_kind::field, detail_text_address, 0},
    {control_kind::field, detail_text_target, 0},
    {control_kind::field, detail_text_text, 0},
    {control_kind::field, detail_text_destination, 0},
    {control_kind::button, detail_text_action, win_events_action},
    {control_kind::menu, 9004, 0},
    {control_kind::menu, 9005, 0},
    {control_kind::menu, 9006, 0},
    {control_kind::button, detail_text_open, win_events_open_address},
};

struct detail_view {
    int32_t item[detail_controls] = {};
    int32_t hint = 0;
    int16_t last_text = 0;
    w32_hwnd window = nullptr;  // the window the controls were made in
    gdi_rect pane{};
};

detail_view g_detail_view;

// The places of the controls in pane P: four lines of controls.
ditem_rect pane_place_of(int16_t c, const gdi_rect& p)
{
    const int32_t L = p.left, R = p.right;
    const int32_t y1 = p.top + 6, y2 = p.top + 30, y3 = p.top + 51, y4 = p.top + 72;
    auto r = [](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        return ditem_rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    };
    switch (c) {
    case detail_kind_menu: return r(L + 6, y1 - 2, L + 106, y1 + 14);
    case detail_type_menu: return r(L + 6, y2 - 2, L + 100, y2 + 14);
    case detail_shape_menu: return r(L + 6, y3 - 2, L + 106, y3 + 14);
    case detail_label: return r(R - 185, y1, R - 6, y1 + 12);
    case detail_time: return r(L + 40, y2, L + 110, y2 + 12);
    case detail_duration: return r(R - 110, y2, R - 30, y2 + 12);
    case detail_address: return r(L + 40, y3, R - 56, y3 + 12);
    case detail_target: return r(L + 40, y4, R - 26, y4 + 12);
    case detail_text: return r(L + 40, y3, R - 6, y3 + 12);
    case detail_destination: return r(R - 110, y2, R - 30, y2 + 12);
    case detail_action_button: return r(R - 106, y3, R - 6, y3 + 16);
    case detail_time_menu: return r(L + 116, y2 - 2, L + 134, y2 + 14);
    case detail_end_time_menu: return r(R - 24, y2 - 2, R - 6, y2 + 14);
    case detail_target_menu: return r(R - 20, y4 - 2, R - 2, y4 + 14);
    default: return r(R - 52, y3 - 2, R - 2, y3 + 14);
    }
}

window_record* pane_window()
{
    return win_events_now().window;
}

// A user's change to a control: the record takes the new text or entry, then its handler runs.
void pane_control_action(w32_hwnd, int32_t id, int32_t value, int32_t index)
{
    const int32_t c = id - id_base;
    if (c < 0 || c >= detail_controls)
        return;
    win_events_detail_rec& d = win_events_detail();
    switch (pane_specs[c].kind) {
    case control_kind::field:
        d.text[c] = ditem_edit_get_string(index);
        win_events_field_changed(pane_window());
        return;
    case control_kind::button: win_events_button(pane_window(), pane_specs[c].value); return;
    case control_kind::menu: break;
    }
    d.value[c] = value;
    switch (c) {
    case detail_kind_menu: win_events_kind_chosen(pane_window(), value); break;
    case detail_type_menu: win_events_type_chosen(pane_window(), value); break;
    case detail_shape_menu: win_events_shape_chosen(pane_window(), value); break;
    case detail_time_menu: win_events_time_chosen(pane_window(), detail_time_menu_value); break;
    case detail_end_time_menu: win_events_time_chosen(pane_window(), detail_end_time_menu_value); break;
    default: win_events_target_chosen(pane_window(), value); break;
    }
}

// A field's title stands to its left as wide as the label itself draws it (the font the
// field is measured with is not the label's).
void fit_title(int32_t index)
{
    const ditem_rec* r = ditem_get(index);
    if (!r || !r->label)
        return;
    const int32_t width = ditem_text_room(r->window, ditem_label, 0, r->title.c_str());
    if (width <= 0)
        return;
    const int32_t left = std::max(0, r->frame.left - width - 3);
    w32_move_window(r->label, left, r->frame.top - 1, r->frame.left - left - 2, r->frame.bottom - r->frame.top + 2,
                    false);
}

// The pane's controls are still those made in this window at this place: a window kept from its
// last opening (each control is matched by its window and id, so a new window that took the
// old one's handle never passes for it).
bool pane_still_made(w32_hwnd native, const gdi_rect& pane)
{
    const gdi_rect& p = g_detail_view.pane;
    if (native != g_detail_view.window || pane.top != p.top || pane.left != p.left || pane.bottom != p.bottom ||
        pane.right != p.right)
        return false;
    for (int16_t c = 0; c < detail_controls; ++c) {
        const ditem_rec* r = ditem_get(g_detail_view.item[c]);
        if (!r || r->window != native || r->id != id_base + c)
            return false;
    }
    const ditem_rec* hint = ditem_get(g_detail_view.hint);
    return hint && hint->window == native && hint->kind == ditem_label;
}

void create_pane(const gdi_rect& pane)
{
    w32_hwnd native = win_native_of(pane_window());
    if (!native)
        return;
    // A kept window has its controls still: showing the fields sets them.
    if (pane_still_made(native, pane))
        return;
    g_detail_view = detail_view{};
    g_detail_view.window = native;
    g_detail_view.pane = pane;
    for (int16_t c = 0; c < detail_controls; ++c) {
        const control_spec& s = pane_specs[c];
        const ditem_rect r = pane_place_of(c, pane);
        int32_t index = 0;
        int16_t made = -1;
        switch (s.kind) {
        case control_kind::menu:
            made = ditem_create(&index, native, ditem_popup, &r, nullptr, 0, uint32_t(s.resource), menu_style,
                                pane_control_action, 0, id_base + c, false);
            break;
        case control_kind::field:
            made = ditem_create(&index, native, ditem_text_field, &r, nullptr, s.resource, field_style, 0,
                                pane_control_action, 0, id_base + c, false);
            break;
        case control_kind::button:
            made = ditem_create(&index, native, ditem_push_button, &r, nullptr, s.resource, 0, 0, pane_control_action, 0,
                                id_base + c, false);
            break;
        }
        if (made == 0) {
            g_detail_view.item[c] = index;
            // A row of another kind swaps up to ten controls.
            ditem_park_when_hidden(index);
        }
        if (made == 0 && s.kind == control_kind::field) {
            fit_title(index);
            // The field to type into shows its text selected even when the pane filled it
            // while the window was behind (an Import's file dialog still closing).
            w32_edit_keep_selection(ditem_get(index)->control, true);
        }
    }
    const ditem_rect hint{int16_t(pane.top + 30), int16_t(pane.left + 30), int16_t(pane.bottom - 30),
                          int16_t(pane.right - 30)};
    int32_t index = 0;
    if (ditem_create(&index, native, ditem_label, &hint, nullptr, detail_text_hint, menu_style, 0, nullptr, 0, 0,
                     false) == 0)
        g_detail_view.hint = index;
}

bool pane_item_made(int32_t item)
{
    return item > 0 && ditem_get(item);
}

void show_pane()
{
    const win_events_detail_rec& d = win_events_detail();
    for (int16_t c = 0; c < detail_controls; ++c) {
        const int32_t item = g_detail_view.item[c];
        if (!pane_item_made(item))
            continue;
        if (pane_specs[c].kind == control_kind::field)
            ditem_edit_set_text(item, d.text[c].c_str());
        else if (pane_specs[c].kind == control_kind::menu && d.shown[c])
            ditem_set_value(item, d.value[c]);
        if (bool(ditem_get(item)->visible) != d.shown[c])
            ditem_show(item, d.shown[c]);
    }
    const int32_t kind = g_detail_view.item[detail_kind_menu];
    if (pane_item_made(kind)) {
        for (int32_t e = 1; e <= detail_kind_entries; ++e)
            ditem_popup_enable(kind, e, d.kind_enabled[e - 1]);
        if (d.kind_last_text != 0 && d.kind_last_text != g_detail_view.last_text) {
            ditem_popup_set_item_text(kind, detail_kind_entries, text_res_get(d.kind_last_text));
            g_detail_view.last_text = d.kind_last_text;
        }
    }
    if (pane_item_made(g_detail_view.item[detail_shape_menu]))
        ditem_popup_enable(g_detail_view.item[detail_shape_menu], 3, d.shape_polygon_enabled);
    if (pane_item_made(g_detail_view.item[detail_end_time_menu]))
        ditem_popup_enable(g_detail_view.item[detail_end_time_menu], 2, d.end_time_in_enabled);
    if (pane_item_made(g_detail_view.hint) && bool(ditem_get(g_detail_view.hint)->visible) != d.hint)
        ditem_show(g_detail_view.hint, d.hint);
    const int32_t focus = d.focus >= 0 && d.shown[d.focus] ? g_detail_view.item[d.focus] : 0;
    if (pane_item_made(focus))
        ditem_edit_select(focus);
    // The shows and hides would wait for the window's answer to the request they posted, and
    // the pane would paint once with its new texts and again with its controls shown or hidden
    // (a third time when the answer came after another repaint): they are applied here, so that
    // a row change paints once. A field to type into that was still hidden takes the keyboard
    // as it is shown, as it did at the answer.
    ditem_apply_visibility();
}

// What the window draws under the pane (its ground and the etched line) is the same for every
// row, and the controls repaint themselves when their text or visibility changes; only the
// hint follows the pane's state. Asking the window for a whole redraw here repainted every
// control of the window (buttons, list, scroll bars) on each row change.
void invalidate_pane()
{
    if (!pane_window())
        return;
    const bool hint = win_events_detail().hint;
    if (pane_item_made(g_detail_view.hint) && bool(ditem_get(g_detail_view.hint)->visible) != hint)
        ditem_show(g_detail_view.hint, hint);
}

// The pane's ground and an etched line along its top.
void draw_pane()
{
    const win_events_state& s = win_events_now();
    if (!s.window)
        return;
    const gdi_rect& p = s.pane;
    if (p.right <= p.left)
        return;
    qt_rgb_back_color(qt_rgb_color{0x8000, 0x8000, 0x8000});
    qt_erase_rect(qt_rect{int16_t(p.top), int16_t(p.left + 1), int16_t(p.top + 1), int16_t(p.right - 1)});
    qt_rgb_back_color(qt_rgb_color{0xFFFF, 0xFFFF, 0xFFFF});
    qt_erase_rect(qt_rect{int16_t(p.top + 1), int16_t(p.left + 1), int16_t(p.top + 2), int16_t(p.right - 1)});
    const bool hint = win_events_detail().hint;
    if (pane_item_made(g_detail_view.hint) && bool(ditem_get(g_detail_view.hint)->visible) != hint)
        ditem_show(g_detail_view.hint, hint);
}

}  // namespace

void win_events_detail_view_install()
{
    win_events_detail_install();
    win_events_detail_view_slots& v = win_events_detail_view();
    v.create = create_pane;
    v.show = show_pane;
    v.invalidate = invalidate_pane;
    v.draw = draw_pane;
}
