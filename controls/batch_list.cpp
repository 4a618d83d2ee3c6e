/*
 * Builds and feeds two kinds of list view: the one batch list, whose state sits in bl(), and event
 * stream lists, kept in a map by handle. win32_create_list_view makes the control and gives it a
 * callback, through which the control asks for a row's cells when it needs them. Batch rows live
 * twice, as texts in bl().rows and as rows of the control, so an insertion or removal must change
 * both by the same index. Notifications come back through batch_list_notify and event_list_notify,
 * which turn them into numbered events for the installed hooks. Creation comes first: without a
 * list the batch row functions do nothing.
 */
#include "controls/batch_list.h"

#include "base/text_res.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <vector>

namespace {

constexpr int32_t batch_columns = 5;

// Holds the stored forms, not the shown ones: name with its media type, setting, destination with
// its kind in front, priority as a number, status. batch_list_row_view turns them into what the
// cells show.
struct batch_row {
    std::string texts[batch_columns];
};

// The entries of rows must match the control's rows one for one. x and y keep the place given at
// creation, because batch_list_resize has to pass a position along with the new size.
struct batch_list_state {
    w32_hwnd list = nullptr;
    w32_hwnd window = nullptr;
    std::vector<batch_row> rows;
    bool thumbnails = false;
    int32_t first_priority_command = 40070;
    int32_t last_priority_command = 40079;
    int32_t x = 0;
    int32_t y = 0;
    w32_nmhdr last_right_click{};
};

batch_list_state& bl()
{
    static batch_list_state s;
    return s;
}

struct event_list_state {
    w32_hwnd window = nullptr;
    int32_t scheme = 1;
};

std::map<w32_hwnd, event_list_state>& event_lists()
{
    static std::map<w32_hwnd, event_list_state> lists;
    return lists;
}

// Guards the indexing of rows: it fails without a list, for -1 and for a row past the end, which a
// notification or a late cell request may carry.
bool batch_row_valid(int32_t row)
{
    return bl().list && row >= 0 && row < static_cast<int32_t>(bl().rows.size());
}

// The file name of a column 0 text "path*media type": the part before the first "*", after
// the last folder separator.
std::string file_name_of(const std::string& text)
{
    // Without a "*", find gives npos and substr keeps the whole text. "C:\clips\a.mov*3" becomes
    // "C:\clips\a.mov" here and "a.mov" below.
    std::string path = text.substr(0, text.find('*'));
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

w32_list_cell cell_of(const std::string& text, uint32_t align)
{
    w32_list_cell c;
    c.text = text;
    c.align = align;
    return c;
}

// Called by the list control for the cells of one row. An invalid row leaves the output untouched;
// otherwise the texts come from batch_list_row_view, which also fills in bracket.
void batch_cells(void*, int32_t row, std::vector<w32_list_cell>* cells, int32_t* bracket)
{
    if (!batch_row_valid(row))
        return;
    const batch_row_view v = batch_list_row_view(row, bracket);
    cells->resize(batch_columns);
    (*cells)[0] = cell_of(v.name, list_align_end_shows);
    (*cells)[1] = cell_of(v.setting, list_align_centre_fit);
    (*cells)[2] = cell_of(v.destination, list_align_centre_fit);
    (*cells)[3] = cell_of(v.priority, list_align_centre_fit);
    (*cells)[4] = cell_of(v.status, list_align_centre_fit);
    // The first column's second line holds the item's option tags; beside a thumbnail the other
    // columns' texts start a third of the row down.
    (*cells)[0].tags = batch_list_option_tags(v.options, w32_list_column_width(bl().list, 0));
    for (int32_t c = 1; c < batch_columns; ++c)
        (*cells)[static_cast<size_t>(c)].lowered = bl().thumbnails;
    w32_list_cell& first = (*cells)[0];
    // When the hook reports failure, the picture is cleared so that nothing it left half filled
    // gets drawn.
    if (bl().thumbnails && batch_list_hooks().thumbnail &&
        !batch_list_hooks().thumbnail(row, &first.picture, &first.picture_width, &first.picture_height))
        first.picture.clear();
}

// Red goes into the high byte, so rgb(11, 53, 67) is 0x0B3543, the reverse of a Win32 COLORREF.
// Nothing is clamped: a part above 255 would spill into its neighbour.
uint32_t rgb(int r, int g, int b)
{
    return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}

// The user pointer is the list's own handle, the key under which creation stored the owning window
// and scheme. The texts are not kept here; the row hook supplies them at each request.
void event_cells(void* user, int32_t row, std::vector<w32_list_cell>* cells, int32_t*)
{
    auto* list = static_cast<w32_hwnd>(user);
    auto it = event_lists().find(list);
    if (it == event_lists().end() || !event_list_hooks().row)
        return;
    std::string texts[3];
    bool outside = false;
    if (!event_list_hooks().row(it->second.window, row, texts, &outside))
        return;
    const bool grey = it->second.scheme == 1;
    const bool selected = w32_list_selected(list, row);
    const uint32_t outside_text = grey ? rgb(204, 204, 204) : rgb(98, 230, 239);
    cells->resize(3);
    for (int c = 0; c < 3; ++c)
        (*cells)[static_cast<size_t>(c)] = cell_of(texts[c], list_align_centre_fit);
    // An unselected outside row gets fill 0 in its three cells, and in the grey scheme the outside
    // text colour too. A selected one keeps its selection look except in the first cell, which the
    // next step marks in both cases.
    if (outside && !selected) {
        for (w32_list_cell& cell : *cells)
            cell.fill = 0;
        if (grey)
            for (w32_list_cell& cell : *cells)
                cell.text_color = outside_text;
    }
    if (outside) {
        (*cells)[0].fill = 0;
        (*cells)[0].text_color = outside_text;
    }
}

// The list's window becomes the active child before its clicks and keys are acted on.
void activate_window(w32_hwnd window)
{
    w32_hwnd client = w32_get_parent(window);
    if (client && w32_mdi_get_active(client) != window)
        w32_mdi_activate(client, window);
}

// Item changes and the return key are left out, so a mere change of selection does not bring the
// window to the front.
bool acts_on_window(uint32_t code)
{
    return code == list_notify_key_down || code == list_notify_column_click || code == list_notify_click ||
           code == list_notify_double_click || code == list_notify_right_click;
}

// Without an installed hook the event is dropped. Arguments an event does not use arrive as 0.
void raise(int32_t event, int32_t a = 0, int32_t b = 0, int32_t c = 0)
{
    if (batch_list_hooks().raise_event)
        batch_list_hooks().raise_event(event, a, b, c);
}

void priority_click(const w32_nmhdr& n)
{
    if (!batch_row_valid(static_cast<int32_t>(n.item)))
        return;
    w32_hwnd list = bl().list;
    // The priority column is found from the widths before it, less the sideways scroll. With
    // widths 200, 122, 100 and 46 it spans x 422 to 468 unscrolled, and 372 to 418 after scrolling
    // by 50.
    const int32_t start = w32_list_column_width(list, 0) + w32_list_column_width(list, 1) +
                          w32_list_column_width(list, 2) - w32_list_scroll_x(list);
    if (n.point.x < start || n.point.x > start + w32_list_column_width(list, 3))
        return;
    // set_texts packs the priority into the upper 16 bits of the row's data.
    const int32_t priority = static_cast<int32_t>(w32_list_data(list, static_cast<int32_t>(n.item)) >> 16);
    w32_point at = n.point;
    w32_point origin{0, 0};
    w32_client_to_screen(list, &origin);
    at.x += origin.x;
    at.y += origin.y;
    // Commands run backwards from the last one: with the default 40079, priority 1 gives 40079 and
    // priority 10 gives 40070.
    if (batch_list_hooks().open_priority_menu)
        batch_list_hooks().open_priority_menu(at, bl().last_priority_command - priority + 1);
}

w32_hwnd top_level_of(w32_hwnd window)
{
    while (w32_get_parent(window))
        window = w32_get_parent(window);
    return window;
}

}  // namespace

batch_list_services& batch_list_hooks()
{
    static batch_list_services services;
    return services;
}

event_list_services& event_list_hooks()
{
    static event_list_services services;
    return services;
}

// Scheme 1 is the grey set; any other number gets the blue one. event_cells splits the schemes the
// same way, so a new scheme needs a change in both.
w32_list_colors list_scheme_colors(int32_t scheme)
{
    if (scheme == 1)
        return {rgb(173, 173, 173), rgb(204, 204, 204), rgb(16, 16, 16)};
    return {rgb(11, 53, 67), rgb(0, 103, 139), rgb(98, 230, 239)};
}

// Returns 0, or -1 for a missing parent or output pointer, a negative count or a window that could
// not be made; *out_list is written only on success. widths and text_ids may be null, otherwise
// they must hold count entries.
int16_t win32_create_list_view(w32_hwnd* out_list, w32_hwnd parent, list_owner owner, int32_t top, int32_t bottom,
                               int32_t left, int32_t right, int32_t count, const int32_t* widths,
                               const int16_t* text_ids, int32_t scheme)
{
    if (!parent || !out_list || count < 0)
        return -1;
    std::vector<int32_t> w(static_cast<size_t>(count), 0);
    if (widths)
        w.assign(widths, widths + count);
    // A total below 30 pixels counts as no usable widths. Null widths end up here too, since the
    // vector starts as zeros.
    if (std::accumulate(w.begin(), w.end(), 0) < 30) {
        if (owner == list_owner::batch)
            w = {200, 122, 100, 46, 100};
        else if (owner == list_owner::event_stream)
            w = {55, 215, 85};
        // Fits the defaults to the asked number of columns: a batch list with 7 gets two more of
        // 100, one with 2 keeps just 200 and 122.
        w.resize(static_cast<size_t>(count), 100);
    }
    w32_controls_init();
    w32_hwnd list = w32_create_window(0, "SysListView32", "listbox control", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                                      left, top, right - left, bottom - top, parent, 3, w32_get_module_handle(), nullptr);
    if (!list)
        return -1;
    for (int32_t c = 0; c < count; ++c)
        w32_list_add_column(list, text_ids ? text_res_get(text_ids[c]) : "", w[static_cast<size_t>(c)]);
    w32_list_set_colors(list, list_scheme_colors(scheme));
    if (owner == list_owner::batch) {
        // Creation starts from a fresh state, so rows, the thumbnail setting and the priority
        // range fall back to their defaults. Set the last two after creating the list, not before.
        bl() = batch_list_state{};
        bl().list = list;
        bl().window = parent;
        bl().x = left;
        bl().y = top;
        w32_list_set_first_indent(list, 53);
        w32_list_set_cells_source(list, batch_cells, nullptr);
    } else if (owner == list_owner::event_stream) {
        // The entry must exist before the control asks for cells, because event_cells gives
        // nothing for a handle it cannot find.
        event_lists()[list] = {parent, scheme};
        w32_list_set_cells_source(list, event_cells, list);
    }
    *out_list = list;
    return 0;
}

void list_set_bk_color(w32_hwnd list, uint16_t red, uint16_t green, uint16_t blue)
{
    if (!list)
        return;
    w32_list_colors colors = w32_list_get_colors(list);
    // The channels are 16 bits wide and are cut to 8: 65535 / 256 gives 255, and 44461 / 256 gives
    // 173.
    colors.background = rgb(red / 256, green / 256, blue / 256);
    w32_list_set_colors(list, colors);
}

w32_hwnd batch_list_handle()
{
    return bl().list;
}

// Forgets the handle and the rows but does not destroy the control. From then on the batch row
// functions return early.
void batch_list_release()
{
    bl() = batch_list_state{};
}

std::vector<w32_list_tag> batch_list_option_tags(uint32_t option_flags, int32_t column_width)
{
    static const char* const names[] = {"crop", "i/o", "evs", "mod"};
    std::vector<w32_list_tag> tags;
    for (int32_t i = 0; i < 4; ++i) {
        // A tag's place depends on its bit alone, so an unset option leaves a gap. The tags span
        // 55-85, 91-121, 127-157 and 163-193; a column 130 wide has room for the first two only.
        const int32_t left = 55 + 36 * i;
        if ((option_flags & (1u << i)) && left + 30 <= column_width)
            tags.push_back({names[i], left, left + 30});
    }
    return tags;
}

// An invalid row gives an empty view. group_mark may be null, and it is written only when the
// row_extra hook is installed, so the caller should set it beforehand.
batch_row_view batch_list_row_view(int32_t row, int32_t* group_mark)
{
    batch_row_view v;
    if (!batch_row_valid(row))
        return v;
    const batch_row& r = bl().rows[static_cast<size_t>(row)];
    if (w32_list_column_width(bl().list, 0) > 60)
        v.name = file_name_of(r.texts[0]);
    v.setting = r.texts[1].empty() ? "---" : r.texts[1];
    // The first character is the destination kind written by set_texts. Kind 0 shows a fixed
    // resource text; for the others that one character is cut off, so "1D:\out" shows "D:\out".
    // This holds only for kinds of a single digit.
    const std::string& destination = r.texts[2];
    if (!destination.empty() && destination[0] == '0')
        v.destination = text_res_get(6028);
    else
        v.destination = destination.empty() ? std::string() : destination.substr(1);
    v.priority = r.texts[3];
    v.status = r.texts[4];
    if (batch_list_hooks().row_extra) {
        int32_t mark = 0;
        std::string upload_error;
        batch_list_hooks().row_extra(row, &mark, &upload_error, &v.options);
        // The upload error goes on a second line of the status cell.
        if (!upload_error.empty())
            v.status += "\n" + upload_error;
        if (group_mark)
            *group_mark = mark;
    }
    return v;
}

namespace {

// The caller must have checked the row, as it is used as an index at once. Null texts are stored
// as empty ones. Neither the selection nor the drawing is touched here.
void set_texts(int32_t row, int32_t priority, const char* name, const char* setting, const char* status,
               int32_t destination_kind, const char* destination_text, int32_t low_word)
{
    batch_row& r = bl().rows[static_cast<size_t>(row)];
    char number[16];
    r.texts[0] = name ? name : "";
    r.texts[1] = setting ? setting : "";
    std::snprintf(number, sizeof number, "%d", destination_kind);
    r.texts[2] = std::string(number) + (destination_text ? destination_text : "");
    std::snprintf(number, sizeof number, "%d", priority);
    r.texts[3] = number;
    r.texts[4] = status ? status : "";
    // Both halves are masked so that a negative low word cannot run into the priority. Priority 3
    // with low word 5 is stored as 0x30005.
    w32_list_set_data(bl().list, row, (static_cast<intptr_t>(priority & 0xFFFF) << 16) | (low_word & 0xFFFF));
}

}  // namespace

// Returns the row really used, or -1 without a list. The wanted row is clamped: asking for 99 in a
// list of three rows appends at 3.
int32_t batch_list_insert_row(int32_t row, int32_t priority, const char* name, const char* setting, const char* status,
                              int32_t destination_kind, const char* destination_text, int32_t low_word, bool selected)
{
    if (!bl().list)
        return -1;
    row = std::clamp<int32_t>(row, 0, static_cast<int32_t>(bl().rows.size()));
    // The stored row goes in before the control's, so a cell request during the insertion finds an
    // entry for the new row.
    bl().rows.insert(bl().rows.begin() + row, batch_row{});
    w32_list_insert_rows(bl().list, row, 1);
    set_texts(row, priority, name, setting, status, destination_kind, destination_text, low_word);
    w32_list_set_selected(bl().list, row, selected);
    return row;
}

// Changes a row and redraws the list at once. The control is disabled during the change and ends
// up enabled, whatever it was before.
void batch_list_set_row(int32_t row, bool selected, int32_t priority, const char* name, const char* setting,
                        const char* status, int32_t destination_kind, const char* destination_text, int32_t low_word)
{
    if (!batch_row_valid(row))
        return;
    w32_enable_window(bl().list, false);
    w32_list_set_selected(bl().list, row, selected);
    set_texts(row, priority, name, setting, status, destination_kind, destination_text, low_word);
    w32_enable_window(bl().list, true);
    w32_list_refresh(bl().list);
}

// Does the same as batch_list_set_row without the disabling and the refresh, so a caller with many
// rows can store them all and then call batch_list_redraw once.
void batch_list_store_row(int32_t row, bool selected, int32_t priority, const char* name, const char* setting,
                          const char* status, int32_t destination_kind, const char* destination_text,
                          int32_t low_word)
{
    if (!batch_row_valid(row))
        return;
    w32_list_set_selected(bl().list, row, selected);
    set_texts(row, priority, name, setting, status, destination_kind, destination_text, low_word);
}

void batch_list_redraw()
{
    if (bl().list)
        w32_list_refresh(bl().list);
}

void batch_list_clear()
{
    if (!bl().list)
        return;
    // The number of rows is taken from the stored rows, so they can be cleared only after this
    // call.
    w32_list_remove_rows(bl().list, 0, static_cast<int32_t>(bl().rows.size()));
    bl().rows.clear();
}

void batch_list_delete_row(int32_t row)
{
    if (!batch_row_valid(row))
        return;
    // Between these two steps the control has one row more than the store; a request for that last
    // row is turned away by batch_row_valid.
    bl().rows.erase(bl().rows.begin() + row);
    w32_list_remove_rows(bl().list, row, 1);
}

int32_t batch_list_delete_selected()
{
    if (!bl().list)
        return 0;
    // One pass over the rows, however the selection is spread.
    std::vector<int32_t> removed;
    // The control drops its rows first and reports which ones. The walk below needs those numbers
    // in rising order and counted as they stood before the removal.
    const int32_t count = w32_list_remove_selected(bl().list, &removed);
    std::vector<batch_row> kept;
    kept.reserve(bl().rows.size() - removed.size());
    size_t next = 0;
    for (size_t r = 0; r < bl().rows.size(); ++r) {
        // Compares against the next removed number only. With five rows and 1 and 3 removed, rows
        // 0, 2 and 4 are moved over in their old order.
        if (next < removed.size() && removed[next] == static_cast<int32_t>(r)) {
            ++next;
            continue;
        }
        kept.push_back(std::move(bl().rows[r]));
    }
    bl().rows.swap(kept);
    return count;
}

void batch_list_select_row(bool selected, int32_t row)
{
    if (!batch_row_valid(row))
        return;
    w32_enable_window(bl().list, false);
    w32_list_set_selected(bl().list, row, selected);
    w32_enable_window(bl().list, true);
}

void batch_list_enable(bool on)
{
    if (bl().list)
        w32_enable_window(bl().list, on);
}

void batch_list_resize(int32_t width, int32_t height)
{
    w32_rect client{};
    if (!bl().list || !w32_get_client_rect(bl().list, &client))
        return;
    // An unchanged size is skipped, so repeated layout calls do not move the control needlessly.
    if (client.right != width || client.bottom != height)
        w32_move_window(bl().list, bl().x, bl().y, width, height, false);
}

// Without from_given it only tells whether the given row is selected. With it, the search starts
// at that row itself and writes the hit back: with rows 2 and 5 selected, starting at 3 gives 5.
// To go on after a hit, the caller must add one. A row at or past the end is set to the row count
// and gives false.
bool batch_list_get_selection(bool from_given, int32_t* inout_row)
{
    if (!bl().list || !inout_row)
        return false;
    const int32_t count = static_cast<int32_t>(bl().rows.size());
    if (*inout_row >= count) {
        *inout_row = count;
        return false;
    }
    if (!from_given)
        return w32_list_selected(bl().list, *inout_row);
    for (int32_t r = std::max<int32_t>(*inout_row, 0); r < count; ++r) {
        if (w32_list_selected(bl().list, r)) {
            *inout_row = r;
            return true;
        }
    }
    return false;
}

// The search includes row n. The result 0 means either that row 0 is selected or that nothing was
// found.
int32_t batch_list_next_selected(int32_t n)
{
    int32_t row = n;
    return batch_list_get_selection(true, &row) ? row : 0;
}

void batch_list_init_images(bool thumbnails)
{
    bl().thumbnails = thumbnails;
    if (!bl().list)
        return;
    w32_list_set_row_height(bl().list, 38);  // the 40 x 38 state image sets the row height
    w32_list_refresh(bl().list);
}

// priority_click counts back from the last command, so the range has to match the commands of the
// priority menu.
void batch_list_set_priority_range(int32_t first, int32_t last)
{
    bl().first_priority_command = first;
    bl().last_priority_command = last;
}

void batch_list_save_columns()
{
    w32_hwnd list = bl().list;
    if (!list)
        return;
    // An event carries three numbers at most, so the five widths travel as two: 21 for the first
    // three columns, 22 for the other two.
    raise(21, w32_list_column_width(list, 0), w32_list_column_width(list, 1), w32_list_column_width(list, 2));
    raise(22, w32_list_column_width(list, 3), w32_list_column_width(list, 4));
}

void batch_list_service_noop() {}

void batch_list_focus(int32_t row)
{
    if (!batch_row_valid(row))
        return;
    w32_hwnd client = w32_get_parent(bl().window);
    // The focus row moves only while the batch window is the active child, so an update in the
    // background leaves it alone.
    if (client && w32_mdi_get_active(client) == bl().window)
        w32_list_set_focus_row(bl().list, row);
}

// The reference points into the shared state: the next right click overwrites it, and creating or
// releasing the list zeroes it.
const w32_nmhdr& batch_list_last_right_click()
{
    return bl().last_right_click;
}

// Returns 0 for every notification. Clicks and keys first activate the window, so the hooks below
// run with it in front.
int32_t batch_list_notify(w32_hwnd window, const w32_nmhdr* n)
{
    if (!n)
        return 0;
    if (acts_on_window(n->code))
        activate_window(window);
    const int32_t row = static_cast<int32_t>(n->item);
    switch (n->code) {
    case list_notify_column_click:
        // Columns 0 to 4 raise events 14 to 18.
        if (n->column >= 0 && n->column < batch_columns)
            raise(14 + n->column);
        return 0;
    case list_notify_item_changed: raise(1, row, n->column); return 0;
    case list_notify_key_down:
        // Keys count only when they come from the batch window, and Shift or Control pressed alone
        // is ignored.
        if (window != bl().window || n->key == VK_SHIFT || n->key == VK_CONTROL)
            return 0;
        // Tested before the Control state, so Control with Delete also raises 7 and not 6.
        if (n->key == VK_BACK || n->key == VK_DELETE)
            raise(7);
        else if (n->key_state & FCONTROL)
            raise(6, n->key, static_cast<int32_t>(n->key_state));
        return 0;
    case list_notify_click: priority_click(*n); return 0;
    case list_notify_double_click: {
        // Indexed by column; the 0 stands for the priority column, which raises nothing here
        // because a single click already opens its menu.
        static const int32_t events[batch_columns] = {2, 3, 4, 0, 5};
        if (n->column >= 0 && n->column < batch_columns && events[n->column])
            raise(events[n->column], row, n->column);
        return 0;
    }
    case list_notify_right_click: {
        // Copied, since the menu opens later through a posted message and may need the click after
        // this call has returned.
        bl().last_right_click = *n;
        // The shell learns the row and its priority before the frame opens the menu.
        const int32_t priority = batch_row_valid(row) ? static_cast<int32_t>(w32_list_data(bl().list, row) >> 16) : 0;
        // A click below the last row reports row -1 and priority 0.
        if (batch_list_hooks().right_click)
            batch_list_hooks().right_click(batch_row_valid(row) ? row : -1, priority);
        // The menu opens at the click's place on the screen, packed in wParam.
        w32_point at = n->point;
        w32_point origin{0, 0};
        if (n->from)
            w32_client_to_screen(n->from, &origin);
        at.x += origin.x;
        at.y += origin.y;
        // Posted, not sent, so it is handled after this notification. x is in the low half and y
        // in the high half: (300, 200) becomes 0x00C8012C. On a screen left of the main one x is
        // negative, so the receiver must read the halves as signed 16-bit numbers.
        w32_post_message(top_level_of(window), batch_list_msg_context_menu,
                         static_cast<w32_wparam>(static_cast<uint32_t>(at.x & 0xFFFF) |
                                                 (static_cast<uint32_t>(at.y & 0xFFFF) << 16)),
                         0);
        return 0;
    }
    // Raises the event of a double click on the first column, but with 0 for row and column.
    case list_notify_return: raise(2); return 0;
    default: return 0;
    }
}

// Appends blank rows at the end; their texts are asked for through the row hook when the control
// wants the cells.
void event_list_add_rows(w32_hwnd list, int32_t count)
{
    if (list && count > 0)
        w32_list_insert_rows(list, w32_list_count(list), count);
}

// Removes from the top, where the earliest rows stand, and caps the number at what the list holds.
void event_list_delete_rows(w32_hwnd list, int32_t count)
{
    if (list && count > 0)
        w32_list_remove_rows(list, 0, std::min(count, w32_list_count(list)));
}

int32_t list_view_get_count(w32_hwnd list)
{
    return w32_list_count(list);
}

// Passes on item changes only, as event 2 with the window, which tells the hook which of the event
// lists it concerns. Clicks and keys do no more than activate the window.
int32_t event_list_notify(w32_hwnd window, const w32_nmhdr* n)
{
    if (!n)
        return 0;
    if (acts_on_window(n->code))
        activate_window(window);
    if (n->code == list_notify_item_changed && event_list_hooks().raise_event)
        event_list_hooks().raise_event(window, 2, static_cast<int32_t>(n->item), n->column);
    return 0;
}
