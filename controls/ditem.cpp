/*
 * Keeps the dialog items of the program's windows in one table of records, each tied to the native
 * child control made for it. Callers name an item by its table index; creation fills a record and
 * makes the control, and later calls look the record up and send messages to that control. Clicks
 * and Tab requests come back through ditem_window_message, which finds the item by its control's
 * handle and runs its action routine. Visibility changes are marked in the records first and
 * applied together when a posted message arrives. ditem_table_init has to run before an item can
 * be created.
 */
#include "controls/ditem.h"

#include "base/tenk.h"
#include "base/text_res.h"
#include "controls/ctl_subclass.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/controls.h"
#include "platform/win/w32_menus.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// `count` is the highest index in use since it was last trimmed, not the number of live items:
// slots below it with kind 0 are free. Slot 0 stays unused, so index 0 can mean "no item", as it
// does in `active_edit`.
struct ditem_state {
    std::vector<ditem_rec> table;
    int16_t count = 0;
    int32_t active_edit = 0;
    // Counted up before each control is made, so child ids start at 1. Items are found again by
    // window handle, not by this id.
    int32_t control_number = 0;
    w32_hwnd apply_posted = nullptr;  // the window asked to apply waiting visibility changes
};

ditem_state& st()
{
    static ditem_state s;
    return s;
}

// The live record at an index, or null for index 0, a negative one, one past `count` and a free
// slot. A null check on the answer is therefore the range check that the public calls rely on.
// Disposal blanks the record in place, so a pointer kept across it reads as kind 0.
ditem_rec* rec(int32_t index)
{
    ditem_state& s = st();
    if (index <= 0 || index > s.count || static_cast<size_t>(index) >= s.table.size())
        return nullptr;
    ditem_rec& r = s.table[static_cast<size_t>(index)];
    return r.kind == 0 ? nullptr : &r;
}

// Kind 9, a scroll bar, lies between these numbers, so the kinds are listed and not tested as a
// range.
bool is_slider(int16_t kind)
{
    return kind == 7 || kind == 8 || kind == 10 || kind == 11 || kind == 12;
}

// Kinds 7 and 11 share the default style 1.
int32_t slider_style(int16_t kind)
{
    switch (kind) {
    case 8: return 2;
    case 10: return 3;
    case 12: return 5;
    default: return 1;
    }
}

// The track routine of the item whose slider is being dragged.
void slider_tracked(int32_t owner, int32_t value)
{
    // `owner` is the table index that make_control gave the slider. The lookup makes a drag report
    // for a disposed item do nothing.
    if (ditem_rec* r = rec(owner); r && r->track_proc)
        r->track_proc(value);
}

// Title and help from a 'TXTs' resource holding both as consecutive zero-terminated texts. A
// text too long for its field leaves that field empty.
void load_title_and_help(int16_t text_id, std::string* title, std::string* help)
{
    // Cleared before the first test, so that each early return leaves both texts empty and not
    // with old contents.
    title->clear();
    help->clear();
    if (app_res_open() != 0 || app_res_file() == 0)
        return;
    // The application's resource file is made current just for this lookup, and the previous one
    // is put back before the result is tested, so a failed lookup restores it too.
    const int16_t previous = tb_res_current();
    tb_res_use(app_res_file());
    tb_handle h = tb_get_resource(0x54585473 /* 'TXTs' */, text_id);
    tb_res_use(previous);
    if (!h || !*h)
        return;
    const int32_t size = tb_get_handle_size(h);
    const char* bytes = *h;
    const void* end_title = std::memchr(bytes, 0, static_cast<size_t>(size));
    // Without a terminator the title takes the whole resource and there is no help. For the ten
    // bytes "Size\0Help\0" the title length is 4, the help starts at byte 5 with 5 bytes left, and
    // its length is 4.
    const size_t title_len = end_title ? static_cast<size_t>(static_cast<const char*>(end_title) - bytes)
                                       : static_cast<size_t>(size);
    if (title_len <= ditem_title_max)
        title->assign(bytes, title_len);
    if (!end_title)
        return;
    const char* help_start = bytes + title_len + 1;
    // When the title's terminator is the last byte this is 0, and the help comes out empty.
    const size_t rest = static_cast<size_t>(size) - title_len - 1;
    const void* end_help = std::memchr(help_start, 0, rest);
    const size_t help_len = end_help ? static_cast<size_t>(static_cast<const char*>(end_help) - help_start) : rest;
    if (help_len <= ditem_help_max)
        help->assign(help_start, help_len);
}

// The entries of a 'MENU' resource: a 14-byte header, the length-prefixed title, then items
// (a length-prefixed text and four bytes) up to a zero length.
std::vector<std::string> menu_entries(int16_t menu_id)
{
    std::vector<std::string> out;
    if (app_res_open() != 0 || app_res_file() == 0)
        return out;
    const int16_t previous = tb_res_current();
    tb_res_use(app_res_file());
    tb_handle h = tb_get_resource(0x4D454E55 /* 'MENU' */, menu_id);
    tb_res_use(previous);
    if (!h || !*h)
        return out;
    const auto* b = reinterpret_cast<const unsigned char*>(*h);
    const size_t size = static_cast<size_t>(tb_get_handle_size(h));
    size_t at = 14;
    if (at >= size)
        return out;
    // Steps over the title's length byte and characters: a title of 4 characters puts the first
    // item at 14 + 1 + 4 = 19.
    at += 1 + b[at];
    while (at < size && b[at] != 0) {
        const size_t len = b[at];
        // An item whose text or four trailing bytes would run past the resource ends the walk; the
        // entries read before it are kept.
        if (at + 1 + len + 4 > size)
            break;
        out.emplace_back(reinterpret_cast<const char*>(b + at + 1), len);
        at += 1 + len + 4;
    }
    return out;
}

ditem_font font_info(uint32_t flags, w32_font_info* out)
{
    const ditem_font f = ditem_style_font(flags);
    w32_get_font_info(f.font, f.size, out);
    return f;
}

// A null class means the kind has no native control: make_control then answers null and the item
// lives as a record alone.
const char* class_of(int16_t kind)
{
    switch (kind) {
    case 1:
    case 2:
    case 3: return "BUTTON";
    case 4: return "QVRPopupMenu";
    case 5: return "EDIT";
    case 6: return "STATIC";
    case 9: return "SCROLLBAR";
    default: return is_slider(kind) ? "QVRSlider" : nullptr;
    }
}

uint32_t control_style(int16_t kind, uint32_t flags)
{
    switch (kind) {
    case 1: return BS_PUSHBUTTON;
    case 2: return BS_RADIOBUTTON;
    case 3: return BS_CHECKBOX;
    case 6: return (flags & ditem_style_right) ? uint32_t{SS_RIGHT} : 0u;
    default: return 0;
    }
}

// Makes the item's child control and finishes popups and sliders by message. `r.kind`, `r.window`,
// `r.visible` and `r.title` must be set before the call. Null comes back when the kind has no
// class, the window is gone or creation fails, and the record then stays without a control, which
// is why later calls test `r->control`.
w32_hwnd make_control(ditem_rec& r, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags,
                      uint32_t flags2)
{
    const char* cls = class_of(r.kind);
    if (!cls || !w32_is_window(r.window))
        return nullptr;
    const uint32_t style = WS_CHILD | (r.visible ? uint32_t{WS_VISIBLE} : 0u) | control_style(r.kind, flags);
    // A text field's title belongs to its label, so the edit box itself starts empty.
    const char* text = r.kind == ditem_text_field ? "" : r.title.c_str();
    w32_hwnd control = w32_create_window(0, cls, text, style, x, y, w, h, r.window, ++st().control_number,
                                         w32_get_module_handle(), nullptr);
    if (!control)
        return nullptr;
    if (r.kind == ditem_popup) {
        // For a popup `flags` carries the id of the 'MENU' resource its entries come from, not
        // style bits.
        for (const std::string& entry : menu_entries(static_cast<int16_t>(flags)))
            w32_send_message(control, popup_append, 1, reinterpret_cast<w32_lparam>(entry.c_str()));
        w32_send_message(control, popup_set_owner, static_cast<w32_wparam>(index), 0);
    } else if (is_slider(r.kind)) {
        // For a slider `flags` and `flags2` are the two values of its range.
        w32_send_message(control, slider_set_range, static_cast<w32_wparam>(static_cast<int32_t>(flags)),
                         static_cast<w32_lparam>(static_cast<int32_t>(flags2)));
        // The table index travels with the slider, so that slider_tracked can find the item during
        // a drag.
        w32_send_message(control, slider_set_owner, static_cast<w32_wparam>(index), 0);
        w32_send_message(control, slider_set_style, static_cast<w32_wparam>(slider_style(r.kind)), 0);
    }
    return control;
}

// A text field's label: below the box (bit 8) or right-aligned before it (bit 0x10); a field
// with neither keeps its title unshown, as the window draws none.
void place_label(ditem_rec& r, const w32_font_info& fi)
{
    if (!r.label)
        return;
    // `rect` spans label and box while `frame` is the box alone, so the difference of their left
    // edges is the room for a label on the left, including a gap of 2.
    const int32_t width = r.frame.left - r.rect.left;
    if (r.flags & ditem_style_label_below)
        w32_move_window(r.label, r.frame.left, r.frame.bottom + 1, std::max(r.frame.right - r.frame.left, 1),
                        fi.ascent + fi.descent + fi.leading + 2, false);
    else if (r.flags & ditem_style_label_left)
        w32_move_window(r.label, r.rect.left, r.frame.top, std::max(width - 2, 1), r.frame.bottom - r.frame.top, false);
}

// Makes the edit box from the rectangle as given, then widens `rect` to take in the label. `frame`
// keeps the box and must be copied before `rect` grows, since place_label and ditem_move work from
// both.
void make_text_field(ditem_rec& r, int32_t index, uint32_t flags, uint32_t flags2)
{
    r.flags = flags;
    r.frame = r.rect;
    r.control = make_control(r, index, r.rect.left, r.rect.top, r.rect.right - r.rect.left,
                             r.rect.bottom - r.rect.top, flags | flags2, 0);
    w32_font_info fi{};
    const ditem_font f = font_info(flags, &fi);
    if (flags & ditem_style_label_below) {
        r.rect.bottom = static_cast<int16_t>(r.rect.bottom + fi.ascent + fi.descent + fi.leading + 2);
    } else if (flags & ditem_style_label_left) {
        // With the box at left 100 and a title 58 wide, `rect.left` becomes 100 - 58 - 2 = 40;
        // place_label then finds a width of 60 and makes the label 58 wide at 40, which ends 2
        // short of the box.
        const int32_t width = w32_text_width(f.font, f.size, r.title.c_str(), static_cast<int32_t>(r.title.size()));
        r.rect.left = static_cast<int16_t>(r.rect.left - width - 2);
    }
    if ((flags & (ditem_style_label_below | ditem_style_label_left)) && !r.title.empty() && r.control) {
        uint32_t label_style = WS_CHILD | (r.visible ? uint32_t{WS_VISIBLE} : 0u);
        if (flags & ditem_style_label_left)
            label_style |= SS_RIGHT;
        // Made 1 by 1 at the origin because place_label gives it its position and size right
        // after.
        r.label = w32_create_window(0, "STATIC", r.title.c_str(), label_style, 0, 0, 1, 1, r.window, 0,
                                    w32_get_module_handle(), nullptr);
        place_label(r, fi);
    }
    // Hooked before ditem_create registers the control, so ctl_subclass_proc receives a message
    // first and passes it on to ctl_edit_proc.
    if (r.control)
        ctl_edit_subclass(r.control);
}

// The handles in the record are left as they were; the caller has to blank the record or clear the
// table afterwards.
void destroy_controls(ditem_rec& r)
{
    if (r.control) {
        // The window must go first: ctl_subclass_forget does nothing while the handle still names
        // a window, and the subclass entry would stay taken.
        w32_destroy_window(r.control);
        ctl_subclass_forget(r.control);
    }
    if (r.label)
        w32_destroy_window(r.label);
}

// Looks for the item's own control; the handle of a label is not matched. The answer 0 is no valid
// index, so it can go straight into rec(), which gives null for it.
int32_t index_of_control(w32_hwnd control)
{
    for (int32_t i = 1; i <= st().count; ++i)
        if (ditem_rec* r = rec(i); r && r->control == control)
            return i;
    return 0;
}

// The whole text as a number: optional blanks, the number, optional blanks, nothing else.
bool whole_text(const char* text, const char* end)
{
    while (*end == ' ' || *end == '\t')
        ++end;
    return end != text && *end == '\0';
}

// The field's whole text, of any length.
std::string edit_text(const ditem_rec& r)
{
    if (!r.control)
        return std::string();
    const w32_lresult length = w32_send_message(r.control, WM_GETTEXTLENGTH, 0, 0);
    // One byte more than the reported length, for the terminator; a negative answer counts as
    // length 0.
    std::string buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    w32_send_message(r.control, WM_GETTEXT, buffer.size(), reinterpret_cast<w32_lparam>(buffer.data()));
    // Cut at the first zero byte, so the string's size matches the text received even when that is
    // shorter than the length reported.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// Narrows the lookup to text fields. The record may still lack a control, if making it failed, so
// callers test `control` before sending to it.
ditem_rec* text_field(int32_t index)
{
    ditem_rec* r = rec(index);
    return r && r->kind == ditem_text_field ? r : nullptr;
}

ditem_rec* with_control(int32_t index)
{
    ditem_rec* r = rec(index);
    return r && r->control ? r : nullptr;
}

}  // namespace

// The first size bit found wins, in the order 9, 12, 10, 18, 24: flags with both the 9 and the 24
// point bits give 9 points. With none set the font is 3 at 12 points.
ditem_font ditem_style_font(uint32_t flags)
{
    ditem_font f{3, 12, false, false};
    if (flags & ditem_style_9pt)
        f = {1, 9, false, false};
    else if (flags & ditem_style_12pt)
        f = {3, 12, false, false};
    else if (flags & ditem_style_10pt)
        f = {1, 10, false, false};
    else if (flags & ditem_style_18pt)
        f = {3, 18, false, false};
    else if (flags & ditem_style_24pt)
        f = {3, 24, false, false};
    // Set after the size, because each branch above assigns a whole ditem_font and would reset
    // both to false.
    f.bold = flags & ditem_style_bold;
    f.italic = flags & ditem_style_italic;
    return f;
}

// Fills the table with blank records and hooks the slider reports; -1 when the native controls
// cannot be set up. Existing records are overwritten without destroying their controls, so
// ditem_table_free has to come first when items are alive.
int16_t ditem_table_init()
{
    ditem_state& s = st();
    s.table.assign(ditem_table_size, ditem_rec{});
    s.count = 0;
    s.active_edit = 0;
    s.control_number = 0;
    s.apply_posted = nullptr;
    if (!w32_controls_init())
        return -1;
    w32_set_slider_track(slider_tracked);
    return 0;
}

// Destroys the controls of the live items and leaves the table empty. From then on rec() answers
// null and ditem_create answers -1 until ditem_table_init runs again.
void ditem_table_free()
{
    ditem_state& s = st();
    for (size_t i = 1; i < s.table.size(); ++i)
        if (s.table[i].kind != 0)
            destroy_controls(s.table[i]);
    s.table.clear();
    s.count = 0;
    s.active_edit = 0;
    s.apply_posted = nullptr;
    w32_set_slider_track(nullptr);
}

int16_t ditem_count()
{
    return st().count;
}

int32_t ditem_active_edit()
{
    return st().active_edit;
}

// Null for a free slot, so a loop from 1 to ditem_count() must test each answer.
const ditem_rec* ditem_get(int32_t index)
{
    return rec(index);
}

// Takes the lowest free slot, fills its record and makes the control. An index is handed out again
// after disposal, so a caller must drop the index of an item it disposed of. Answers -1 without a
// table, for a kind outside 1 to 13, without a rectangle or when the table is full; a control that
// could not be made still gives 0, with an item that has no control.
int16_t ditem_create(int32_t* out_index, w32_hwnd window, int16_t kind, const ditem_rect* rect, const char* title,
                     int16_t text_id, uint32_t flags, uint32_t flags2, ditem_action_fn action_proc, int32_t,
                     int32_t id, bool visible)
{
    ditem_state& s = st();
    if (s.table.empty() || kind < 1 || kind > 13 || !rect)
        return -1;
    int32_t index = 1;
    // With items 1, 2 and 3 and item 2 disposed of, the search stops at 2 and `count` stays 3. As
    // slot 0 is skipped, the table holds ditem_table_size - 1 items.
    while (index < ditem_table_size && s.table[static_cast<size_t>(index)].kind != 0)
        ++index;
    if (index >= ditem_table_size)
        return -1;
    if (index > s.count)
        s.count = static_cast<int16_t>(index);
    if (out_index)
        *out_index = index;
    ditem_rec& r = s.table[static_cast<size_t>(index)];
    r = ditem_rec{};
    r.window = window;
    r.kind = kind;
    r.action_proc = action_proc;
    r.id = id;
    r.visible = visible ? 1 : 0;
    r.rect = *rect;
    r.enabled = 1;
    // A nonzero `text_id` overrides `title`. The two sources treat excess length differently: a
    // title passed directly is cut to the limit, one from the resource is dropped.
    if (text_id != 0) {
        load_title_and_help(text_id, &r.title, &r.help);
    } else {
        r.title = title ? title : "";
        if (r.title.size() > ditem_title_max)
            r.title.resize(ditem_title_max);
    }
    const int32_t w = rect->right - rect->left;
    const int32_t h = rect->bottom - rect->top;
    switch (kind) {
    case ditem_text_field: make_text_field(r, index, flags, flags2); break;
    // A popup sits one pixel above its rectangle and is 18 high whatever the rectangle says.
    // `flags` was spent on the menu id, so the record keeps `flags2`.
    case ditem_popup: r.control = make_control(r, index, rect->left, rect->top - 1, w, 18, flags, flags2); r.flags = flags2; break;
    case ditem_label: r.control = make_control(r, index, rect->left, rect->top - 1, w, h, flags, flags2); r.flags = flags; break;
    case ditem_user: r.flags = flags; break;
    default:
        r.control = make_control(r, index, rect->left, rect->top, w, h, flags, flags2);
        r.flags = is_slider(kind) ? flags2 : flags;
        break;
    }
    // The same range of kinds that ditem_focus_next accepts; the registration is what turns a Tab
    // typed in the control into a focus request. When no entry can be had, the control keeps its
    // own procedure and sends no such request.
    if (kind >= 1 && kind <= 7 && r.control)
        ctl_subclass_register(r.control, index, kind);
    return 0;
}

// Measures with the class and kind style that make_control would use, so the answer fits the
// control the item would get. Kinds outside the four tested give 0.
int32_t ditem_text_room(w32_hwnd window, int16_t kind, uint32_t flags, const char* title)
{
    if (kind != ditem_push_button && kind != ditem_radio && kind != ditem_check_box && kind != ditem_label)
        return 0;
    return w32_control_text_width(window, class_of(kind), WS_CHILD | control_style(kind, flags), title);
}

// Frees the slot but leaves `count` alone, so a loop over the indices, as in ditem_dispose_window,
// can dispose of items while it runs.
int16_t ditem_dispose(int32_t index)
{
    ditem_rec* r = rec(index);
    if (!r)
        return -1;
    destroy_controls(*r);
    *r = ditem_rec{};
    // Left set, the index would make the next text field created in this slot the active one.
    if (st().active_edit == index)
        st().active_edit = 0;
    return 0;
}

void ditem_dispose_window(w32_hwnd window)
{
    ditem_state& s = st();
    for (int32_t i = 1; i <= s.count; ++i)
        if (ditem_rec* r = rec(i); r && r->window == window)
            ditem_dispose(i);
    // Drops the free slots at the end, after the loop because that runs up to `count`. With items
    // 1 to 3 in one window and 4 to 6 in another, disposing of the second window lowers `count` to
    // 3; disposing of the first one leaves it at 6, with slots 1 to 3 free.
    while (s.count > 0 && s.table[static_cast<size_t>(s.count)].kind == 0)
        --s.count;
}

// A radio button or check box is checked by 1 and unchecked by other values. Popup values count
// from 1 and the message from 0: 3 selects entry 2, and 0 or less selects the first entry. Other
// kinds, apart from sliders, ignore the call.
void ditem_set_value(int32_t index, int32_t value)
{
    ditem_rec* r = with_control(index);
    if (!r)
        return;
    if (r->kind == ditem_radio || r->kind == ditem_check_box)
        w32_send_message(r->control, BM_SETCHECK, value == 1 ? 1 : 0, 0);
    else if (r->kind == ditem_popup)
        w32_send_message(r->control, popup_select, static_cast<w32_wparam>(value > 0 ? value - 1 : 0), 0);
    else if (is_slider(r->kind))
        w32_send_message(r->control, slider_set_value, static_cast<w32_wparam>(value), 0);
}

// 0 is also the answer for a missing item, one without a control and a kind that has no value, so
// it cannot be told from an unchecked box.
int32_t ditem_get_value(int32_t index)
{
    ditem_rec* r = with_control(index);
    if (!r)
        return 0;
    if (r->kind == ditem_radio || r->kind == ditem_check_box)
        return static_cast<int32_t>(w32_send_message(r->control, BM_GETCHECK, 0, 0));
    if (r->kind == ditem_popup)
        return static_cast<int32_t>(w32_send_message(r->control, popup_get_selected, 0, 0));
    if (is_slider(r->kind))
        return static_cast<int32_t>(w32_send_message(r->control, slider_get_value, 0, 0));
    return 0;
}

// On a text field this changes the label; what stands in the box is set with ditem_edit_set_text.
// The title is kept in the record, cut to ditem_title_max bytes, even when there is no control to
// show it.
void ditem_set_text(int32_t index, const char* text)
{
    ditem_rec* r = rec(index);
    if (!r)
        return;
    r->title = text ? text : "";
    if (r->title.size() > ditem_title_max)
        r->title.resize(ditem_title_max);
    if (r->kind == ditem_text_field) {
        if (r->label)
            w32_send_message(r->label, WM_SETTEXT, 0, reinterpret_cast<w32_lparam>(r->title.c_str()));
        return;
    }
    if (r->control)
        w32_send_message(r->control, WM_SETTEXT, 0, reinterpret_cast<w32_lparam>(r->title.c_str()));
}

// The record's flag is set even without a control, because ditem_command and ditem_focus_next go
// by the record and not by the native state.
void ditem_enable(int32_t index, bool enabled)
{
    ditem_rec* r = rec(index);
    if (!r)
        return;
    if (r->control)
        w32_enable_window(r->control, enabled);
    r->enabled = enabled ? 1 : 0;
}

// Changes the native control and leaves the record's `enabled` as it is, unlike ditem_enable. Text
// fields are passed over.
void ditem_activate(int32_t index, bool active)
{
    ditem_rec* r = with_control(index);
    if (r && r->kind != ditem_text_field)
        w32_enable_window(r->control, active);
}

// Asks the native control, so it reflects ditem_activate as well as ditem_enable; an item without
// a control counts as not enabled.
bool ditem_is_enabled(int32_t index)
{
    ditem_rec* r = with_control(index);
    return r && w32_is_window_enabled(r->control);
}

// The record changes at once, so clicks and Tab follow the new state right away, while the control
// itself changes when the posted message is handled. A show and a hide made before that end as one
// hide.
void ditem_show(int32_t index, bool visible)
{
    ditem_rec* r = rec(index);
    if (!r)
        return;
    r->visible = visible ? 1 : 0;
    if (!r->control)
        return;
    r->show_pending = 1;
    // One request is enough: the window's answer applies every change waiting by then, and a
    // request for each change costs a turn of the message loop each.
    ditem_state& s = st();
    // One window is remembered: changes in windows A, B and A again post three requests. The first
    // answer applies what waits in both, since ditem_apply_visibility does not look at the window,
    // and the others find nothing left from these changes.
    if (s.apply_posted != r->window || !w32_is_window(r->window)) {
        w32_post_message(r->window, ditem_msg_apply_visibility, 0, 0);
        s.apply_posted = r->window;
    }
}

void ditem_apply_visibility()
{
    ditem_state& s = st();
    // Cleared before the loop, so that a ditem_show called while the changes are applied posts a
    // new request and does not rely on the one being answered.
    s.apply_posted = nullptr;
    for (int32_t i = 1; i <= s.count; ++i) {
        ditem_rec* r = rec(i);
        if (!r || !r->show_pending)
            continue;
        // ditem_show sets this mark just for items that have a control, so `r->control` needs no
        // test below.
        r->show_pending = 0;
        if (r->parks) {
            w32_park_window(r->control, !r->visible);
            if (r->label)
                w32_park_window(r->label, !r->visible);
            continue;
        }
        const int32_t command = r->visible ? SW_SHOW : SW_HIDE;
        w32_show_window(r->control, command);
        if (r->label)
            w32_show_window(r->label, command);
    }
}

// Sets the way later visibility changes are applied; the control is not touched now. The mark
// lasts until the item is disposed of.
void ditem_park_when_hidden(int32_t index)
{
    if (ditem_rec* r = rec(index))
        r->parks = 1;
}

// `left` and `top` place the whole item, label included. A field with `rect.left` 40 and its box
// at 100, moved to 50, shifts by 10: the box goes to 110 and the label follows.
void ditem_move(int32_t index, int16_t left, int16_t top)
{
    ditem_rec* r = rec(index);
    if (!r || (r->rect.left == left && r->rect.top == top))
        return;
    const int16_t dx = static_cast<int16_t>(left - r->rect.left);
    const int16_t dy = static_cast<int16_t>(top - r->rect.top);
    r->rect = {top, left, static_cast<int16_t>(r->rect.bottom + dy), static_cast<int16_t>(r->rect.right + dx)};
    if (!r->control)
        return;
    // The size is read back from the control because the record's rectangle can differ from it: a
    // popup is made 18 high, and a text field's `rect` includes its label.
    w32_rect client{};
    w32_get_client_rect(r->control, &client);
    if (r->kind == ditem_text_field) {
        r->frame = {static_cast<int16_t>(r->frame.top + dy), static_cast<int16_t>(r->frame.left + dx),
                    static_cast<int16_t>(r->frame.bottom + dy), static_cast<int16_t>(r->frame.right + dx)};
        w32_move_window(r->control, r->frame.left, r->frame.top, client.right, client.bottom, true);
        w32_font_info fi{};
        font_info(r->flags, &fi);
        place_label(*r, fi);
    } else {
        w32_move_window(r->control, left, top, client.right, client.bottom, true);
    }
}

void ditem_set_rect(int32_t index, const ditem_rect* rect)
{
    ditem_rec* r = rec(index);
    if (!r || !rect)
        return;
    r->rect = *rect;
    if (r->kind == ditem_text_field)
        r->frame = *rect;  // the box takes the rectangle; its label follows the box
    if (r->control)
        w32_move_window(r->control, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, true);
    if (r->kind == ditem_text_field) {
        w32_font_info fi{};
        font_info(r->flags, &fi);
        place_label(*r, fi);
    }
}

// For a text field made with a label below or on the left, this is the rectangle widened at
// creation, larger than the one passed to ditem_create, until ditem_set_rect replaces it.
int16_t ditem_get_rect(int32_t index, ditem_rect* out)
{
    ditem_rec* r = rec(index);
    if (!r || !out)
        return -1;
    *out = r->rect;
    return 0;
}

void ditem_set_help_text(int32_t index, const char* text)
{
    if (ditem_rec* r = rec(index)) {
        r->help = text ? text : "";
        if (r->help.size() > ditem_help_max)
            r->help.resize(ditem_help_max);
    }
}

// Searches the items of all windows and takes the lowest index when an id occurs twice. Freed
// slots are reused, so that need not be the item made first.
int32_t ditem_find_by_id(int32_t id)
{
    for (int32_t i = 1; i <= st().count; ++i)
        if (ditem_rec* r = rec(i); r && r->id == id)
            return i;
    return 0;
}

int16_t ditem_service_zero()
{
    return 0;
}

void ditem_service_noop(void*) {}

// Makes the field the one that ditem_key_notice and ditem_edit_command report to, then selects its
// text and gives it the keyboard. The visible text fields of the same window are enabled on the
// way, and the chosen one even when it is hidden.
int16_t ditem_edit_select(int32_t index)
{
    ditem_rec* r = text_field(index);
    if (!r)
        return -1;
    st().active_edit = index;
    for (int32_t i = 1; i <= st().count; ++i) {
        ditem_rec* other = text_field(i);
        if (!other || other->window != r->window || !other->control || (!other->visible && other != r))
            continue;
        w32_enable_window(other->control, true);
    }
    if (r->control) {
        w32_send_message(r->control, EM_SETSEL, 0, 32767);
        w32_set_focus(r->control);
    }
    return 0;
}

int16_t ditem_edit_set_text(int32_t index, const char* text)
{
    ditem_rec* r = text_field(index);
    if (!r)
        return -1;
    const std::string wanted = text ? text : "";
    // An unchanged field keeps its caret and selection; a change anywhere in it is written.
    if (r->control && edit_text(*r) != wanted)
        w32_send_message(r->control, WM_SETTEXT, 0, reinterpret_cast<w32_lparam>(wanted.c_str()));
    return 0;
}

int16_t ditem_edit_set_int(int32_t index, int32_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId32, n);
    return ditem_edit_set_text(index, text);
}

// "%g" writes six significant digits, so the field can hold less than `x`: 1234567.0 is shown as
// 1.23457e+06 and reads back as 1234570.
int16_t ditem_edit_set_float(int32_t index, double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return ditem_edit_set_text(index, text);
}

int16_t ditem_edit_set_tenk(int32_t index, int32_t v)
{
    char text[32] = {};
    tenk_to_text(v, text);
    return ditem_edit_set_text(index, text);
}

// The buffer must have room for 255 bytes: up to 254 characters and the terminator are written,
// and longer text is cut. ditem_edit_get_string gives the text uncut.
int16_t ditem_edit_get_text(int32_t index, char* buffer)
{
    ditem_rec* r = text_field(index);
    if (!r || !buffer)
        return -1;
    std::snprintf(buffer, 255, "%s", edit_text(*r).c_str());
    return 0;
}

std::string ditem_edit_get_string(int32_t index)
{
    ditem_rec* r = text_field(index);
    return r ? edit_text(*r) : std::string();
}

// `*out` is written on success alone. "12 " gives 12, while "12a" is refused because the number
// does not reach the end of the text.
int16_t ditem_edit_get_int(int32_t index, int32_t* out)
{
    ditem_rec* r = text_field(index);
    if (!r || !out)
        return -1;
    const std::string text = edit_text(*r);
    char* end = nullptr;
    // strtoll sets errno on overflow and does not clear it on success, so an old ERANGE would
    // refuse a good number. The wide type lets 3000000000 be parsed and then refused by the range
    // test.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX || !whole_text(text.c_str(), end))
        return -1;
    *out = static_cast<int32_t>(v);
    return 0;
}

int16_t ditem_edit_get_float(int32_t index, double* out)
{
    ditem_rec* r = text_field(index);
    if (!r || !out)
        return -1;
    const std::string text = edit_text(*r);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan" and answers infinity for a number too large, such as 1e999;
    // the finite test refuses them.
    if (!std::isfinite(v) || !whole_text(text.c_str(), end))
        return -1;
    *out = v;
    return 0;
}

int16_t ditem_edit_get_tenk(int32_t index, int32_t* out)
{
    double value = 0;
    // The range is tested on the floating value before the conversion: 214748 gives 2147480000 and
    // passes, 214749 gives 2147490000 and is refused. A successful ditem_edit_get_float also
    // proves that the index is a text field, so the lookup below cannot be null.
    if (!out || ditem_edit_get_float(index, &value) != 0 || std::fabs(value) * 10000.0 > INT32_MAX)
        return -1;
    *out = text_to_tenk(edit_text(*text_field(index)).c_str());
    return 0;
}

// Replaces the popup's whole list; a count of 0 leaves it empty, and `entries` may then be null.
int16_t ditem_set_menu_items(int32_t index, int32_t count, const char (*entries)[33])
{
    ditem_rec* r = with_control(index);
    if (!r || r->kind != ditem_popup || count < 0 || (count > 0 && !entries))
        return -1;
    w32_send_message(r->control, popup_clear, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        // Reads at most 32 bytes, so an entry that fills its array without a terminator does not
        // run into the next one.
        const std::string entry(entries[i], strnlen(entries[i], 32));
        w32_send_message(r->control, popup_append, 1, reinterpret_cast<w32_lparam>(entry.c_str()));
    }
    return 0;
}

int16_t ditem_popup_enable(int32_t index, int32_t n, bool enabled)
{
    ditem_rec* r = with_control(index);
    if (!r)
        return -1;
    // `n` counts from 1 and the message from 0, so the first entry goes out as 0; the text calls
    // below shift it the same way.
    w32_send_message(r->control, popup_enable, static_cast<w32_wparam>(n - 1), enabled ? 1 : 0);
    return 0;
}

int16_t ditem_popup_set_item_text(int32_t index, int32_t n, const char* text)
{
    ditem_rec* r = with_control(index);
    if (!r)
        return -1;
    w32_send_message(r->control, popup_set_text, static_cast<w32_wparam>(n - 1), reinterpret_cast<w32_lparam>(text ? text : ""));
    return 0;
}

int16_t ditem_popup_get_item_text(int32_t index, int32_t n, char* buffer)
{
    ditem_rec* r = with_control(index);
    if (!r || !buffer)
        return -1;
    // Emptied first, so the caller reads an empty text if the control writes nothing. The message
    // carries no size: the buffer must have room for the longest entry.
    buffer[0] = '\0';
    w32_send_message(r->control, popup_get_text, static_cast<w32_wparam>(n - 1), reinterpret_cast<w32_lparam>(buffer));
    return 0;
}

// Reads the leading number and ignores what follows, unlike ditem_edit_get_int: "12 pt" gives 12,
// and a text that starts with no number gives 0.
int16_t ditem_popup_get_item_int(int32_t index, int32_t n, int32_t* out)
{
    char text[128] = {};
    if (ditem_popup_get_item_text(index, n, text) != 0 || !out)
        return -1;
    *out = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    return 0;
}

// The routine is called from slider_tracked during a drag and from ditem_command after the action
// routine; null ends the reports.
int16_t ditem_set_track_proc(int32_t index, ditem_track_fn proc)
{
    ditem_rec* r = rec(index);
    if (!r || !(r->kind == 7 || r->kind == 8 || r->kind == 10 || r->kind == 12))
        return -1;
    r->track_proc = proc;
    return 0;
}

int16_t ditem_slider_set_colors(int32_t index, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2)
{
    ditem_rec* r = rec(index);
    if (!r || !r->control || !(r->kind == 7 || r->kind == 8 || r->kind == 10 || r->kind == 12))
        return -1;
    // Each colour is packed with red in the high byte: 255, 128, 0 becomes 0xFF8000.
    w32_send_message(r->control, slider_set_label_color, 0, static_cast<w32_lparam>((r1 << 16) | (g1 << 8) | b1));
    w32_send_message(r->control, slider_set_background, 1, static_cast<w32_lparam>((r2 << 16) | (g2 << 8) | b2));
    return 0;
}

// Turns a control's WM_COMMAND into a call of its item's action routine, with a value that depends
// on the kind. False means not handled: an unknown control, an item hidden or disabled in its
// record, or a notice that is not a hit.
bool ditem_command(w32_hwnd window, w32_wparam wparam, w32_hwnd control)
{
    const int32_t index = index_of_control(control);
    ditem_rec* r = rec(index);
    if (!r || !r->visible || !r->enabled)
        return false;
    int32_t value = 0;
    switch (r->kind) {
    case ditem_push_button: value = 2; break;
    // The button's mark is not changed here; an action routine that wants it moved does so with
    // ditem_set_value.
    case ditem_radio: value = 1; break;
    case ditem_check_box:
        // A BS_CHECKBOX control does not change its own mark on a click, so the new state is
        // worked out and set here, before the action routine runs and may ask for it.
        value = w32_send_message(control, BM_GETCHECK, 0, 0) == 1 ? 0 : 1;
        w32_send_message(control, BM_SETCHECK, static_cast<w32_wparam>(value), 0);
        break;
    case ditem_popup:
        // The high word is the popup's notification code; codes other than 1 are left unhandled.
        if (((wparam >> 16) & 0xFFFF) != 1)
            return false;
        value = static_cast<int32_t>(w32_send_message(control, popup_get_selected, 0, 0));
        break;
    // Typing in a text field is reported by ctl_edit_proc for each character instead.
    case ditem_text_field: return false;
    default:
        if (!is_slider(r->kind))
            return false;
        value = static_cast<int32_t>(w32_send_message(control, slider_get_value, 0, 0));
        break;
    }
    // The action routine may dispose of the item: keep what is needed afterwards.
    const ditem_track_fn track = r->track_proc;
    if (r->action_proc)
        r->action_proc(window, r->id, value, index);
    if (track)
        track(value);
    return true;
}

// Reports to the active text field's action routine in the form ctl_edit_proc uses, with value 0.
// Nothing happens while `busy`, with no active field or when that field is in another window.
int16_t ditem_key_notice(w32_hwnd window, bool busy)
{
    ditem_rec* r = text_field(st().active_edit);
    if (busy || !r || r->window != window || !r->action_proc)
        return 0;
    r->action_proc(window, r->id, 0, st().active_edit);
    return 0;
}

void ditem_edit_command(w32_hwnd window, int32_t command, bool busy)
{
    ditem_rec* r = text_field(st().active_edit);
    if (busy || !r || r->window != window || !r->visible)
        return;
    w32_hwnd focus = w32_get_focus();
    // The command goes to whichever child of the window has the focus, while the report after it
    // goes to the active field's item, also when the command number is none of those listed.
    if (focus && w32_get_parent(focus) == window) {
        switch (command) {
        case 1: w32_send_message(focus, WM_CUT, 0, 0); break;
        case 2: w32_send_message(focus, WM_COPY, 0, 0); break;
        case 3: w32_send_message(focus, WM_PASTE, 0, 0); break;
        case 4: w32_send_message(focus, WM_CLEAR, 0, 0); break;
        case 12: w32_send_message(focus, EM_SETSEL, 0, -1); break;
        default: break;
        }
    }
    if (r->action_proc)
        r->action_proc(window, r->id, 0, st().active_edit);
}

// Moves the focus in order of table index, not of place on the screen, among the items of the
// starting item's window that are of kinds 1 to 7, visible, enabled and have a control. With no
// other such item the focus stays where it is.
void ditem_focus_next(w32_hwnd control, bool forward)
{
    const int32_t from = index_of_control(control);
    ditem_rec* start = rec(from);
    if (!start)
        return;
    const int32_t n = st().count;
    auto qualifies = [start](int32_t i) {
        ditem_rec* r = rec(i);
        return r && r->window == start->window && r->kind >= 1 && r->kind <= 7 && r->visible && r->enabled &&
               r->control;
    };
    int32_t found = 0;
    // Stops at n - 1 steps, so the starting item is not tried itself. With n = 5, going forward
    // from 4 tries 5, 1, 2, 3; going back from 2 tries 1, 5, 4, 3.
    for (int32_t step = 1; step < n && !found; ++step) {
        int32_t i = forward ? from + step : from - step;
        if (i > n)
            i -= n;
        if (i < 1)
            i += n;
        if (qualifies(i))
            found = i;
    }
    if (!found)
        return;
    ditem_rec* target = rec(found);
    w32_set_focus(target->control);
    // Tab moves the keyboard a loop turn after the key: the trace tells when it has.
    w32_trace_line(("focus item " + std::to_string(target->id)).c_str());
    if (target->kind == ditem_text_field)
        w32_send_message(target->control, EM_SETSEL, 0, -1);
}

// The entry for a window procedure: true means the message was handled here, false that the window
// should go on with it. `result` may be null and otherwise receives 0 in both cases.
bool ditem_window_message(w32_hwnd window, uint32_t message, w32_wparam wparam, w32_lparam lparam,
                          w32_lresult* result)
{
    if (result)
        *result = 0;
    switch (message) {
    case WM_COMMAND:
        // A WM_COMMAND without a control handle comes from a menu or an accelerator key, not from
        // an item.
        if (!lparam)
            return false;
        return ditem_command(window, wparam, reinterpret_cast<w32_hwnd>(lparam));
    case ditem_msg_focus_next:
    case ditem_msg_focus_previous:
        // The request was posted, so the item may have been disposed of since; its control is then
        // not found in the table and the focus stays.
        ditem_focus_next(reinterpret_cast<w32_hwnd>(lparam), message == ditem_msg_focus_next);
        return true;
    case ditem_msg_apply_visibility:
        ditem_apply_visibility();
        return true;
    default:
        return false;
    }
}
