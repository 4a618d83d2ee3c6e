#include "app/commands/win_proc_list_rows.h"

#include "app/commands/app_commands.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_alerts.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "batch/ftp_queue.h"
#include "controls/batch_list.h"
#include "engine/process_state.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

win_proc_list_sort_state g_list;

bool valid_row(int16_t n)
{
    return n >= 0 && n < g_batch.count();
}

// Row n's texts and selection from its entry; drawn at once, or left for one drawing of every
// row after a pass over them.
void show_row(int16_t n, bool draw)
{
    const batch_entry& e = g_batch.entries[size_t(n)];
    const win_proc_list_texts t = win_proc_list_row_texts(e, g_paused);
    const auto set = draw ? batch_list_set_row : batch_list_store_row;
    set(n, e.selected != 0, e.priority, t.cells[0].c_str(), t.cells[1].c_str(), t.cells[4].c_str(),
        e.destination.kind, e.destination.label, n);
}

unsigned char folded(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The key of the sort column differs between two entries (a byte comparison for texts).
bool keys_differ(const batch_entry& a, const batch_entry& b, int32_t column)
{
    switch (column) {
    case 1: return std::strcmp(a.source_path, b.source_path) != 0;
    case 2: return std::strcmp(a.setting_name, b.setting_name) != 0;
    case 3: return std::strcmp(a.destination.label, b.destination.label) != 0;
    case 4: return a.priority != b.priority;
    case 5: return a.status != b.status;
    default: return false;
    }
}

}  // namespace

const char* batch_list_status_name(int16_t code, bool paused)
{
    switch (code) {
    case 0: return "No Setting";
    case 1: return "Ready";
    case 2: return paused ? "Paused" : "Encoding";
    case 3: return "Analyzed";
    case 4: return "Setting Error";
    case 5: return "Flattening";
    case 11: return "Stopped";
    case 12: return "Unflattened";
    case 13: return "Done";
    case 14: return "Error";
    case 15: return "Flattened";
    case 16: return "Deleted";
    case 17: return "Skip";
    case 18: return "Uploading...";
    case 19: return "Uploaded";
    case 20: return "Error Uploading";
    default: return "Unknown";
    }
}

const char* batch_list_media_type_name(int32_t type)
{
    static const char* const names[] = {"(Unknown)", "(Movie)", "(Sound)", "(Audio)", "(Picture)"};
    return type >= 0 && type < 5 ? names[type] : "";
}

win_proc_list_texts win_proc_list_row_texts(const batch_entry& e, bool paused)
{
    win_proc_list_texts t;
    t.cells[0] = std::string(e.source_path) + "*" + batch_list_media_type_name(e.preview_kind);
    t.cells[1] = e.setting_name;
    char number[16];
    std::snprintf(number, sizeof number, "%d", e.destination.kind);
    t.cells[2] = std::string(number) + e.destination.label;
    std::snprintf(number, sizeof number, "%d", e.priority);
    t.cells[3] = number;
    t.cells[4] = batch_list_status_name(e.status, paused);
    return t;
}

win_proc_list_sort_state& win_proc_list_state()
{
    return g_list;
}

void win_proc_list_init_headers(int16_t mode)
{
    static const int16_t widths[6] = {200, 120, 120, 30, 85, 17};
    const int16_t first_text = mode == 2 ? 1987 : 1982;
    const int16_t column = g_prefs.i16(prefs_at_list_column);
    const int16_t direction = g_prefs.i16(prefs_at_list_column_value);
    g_list.sort_column = column >= 1 && column <= 5 ? column : 1;
    g_list.sort_direction = direction == 4 ? 4 : 2;
    for (int i = 0; i < 6; ++i) {
        win_proc_list_header& h = g_list.headers[i];
        h = win_proc_list_header{};
        if (i < 5)
            std::snprintf(h.title, sizeof h.title, "%s", text_res_get(int16_t(first_text + i)));
        h.width = widths[i];
        h.state = i == g_list.sort_column - 1 ? 4 : 2;
    }
}

void win_proc_list_set_sort(int32_t column)
{
    if (column < 1 || column > 5)
        return;
    for (int i = 0; i < 5; ++i)
        g_list.headers[i].state = 2;
    g_list.headers[column - 1].state = 4;
    if (column == g_list.sort_column)
        g_list.sort_direction = g_list.sort_direction == 2 ? 4 : 2;
    else
        g_list.sort_column = column;
}

int win_proc_list_collate(const char* a, const char* b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && folded(*p) == folded(*q)) {
        ++p;
        ++q;
    }
    return int(folded(*p)) - int(folded(*q));
}

int win_proc_list_compare(const batch_entry& a, const batch_entry& b)
{
    int r = 0;
    switch (g_list.sort_column) {
    case 2: r = win_proc_list_collate(a.setting_name, b.setting_name); break;
    case 3: r = win_proc_list_collate(a.destination.label, b.destination.label); break;
    case 4: r = sign(a.priority - b.priority); break;
    case 5: r = sign(a.status - b.status); break;
    default: r = win_proc_list_collate(a.source_path, b.source_path); break;
    }
    if (r == 0 && g_list.sort_column != 1)
        r = win_proc_list_collate(a.source_path, b.source_path);
    if (a.group_id != b.group_id)
        r = a.group_id < b.group_id ? -1 : 1;
    if ((g_list.sort_direction & 4) && r != 0)
        r = -r;
    return sign(r);
}

bool win_proc_list_sort()
{
    std::vector<batch_entry>& entries = g_batch.entries;
    bool differ = false;
    for (size_t i = 0; i + 1 < entries.size() && !differ; ++i)
        differ = keys_differ(entries[i], entries[i + 1], g_list.sort_column);
    if (differ) {
        batch_list_enable(false);
        win_proc_list_selection_changed();
        std::sort(entries.begin(), entries.end(),
                  [](const batch_entry& a, const batch_entry& b) { return win_proc_list_compare(a, b) < 0; });
    }
    win_process_mark_groups();
    if (differ) {
        batch_list_enable(true);
        win_proc_list_update();
    }
    return differ;
}

bool win_proc_list_header_click(int32_t column)
{
    // The order is the run's while a job runs or a finished file uploads.
    if (process_get_state() != process_idle_state || ftp_is_busy())
        return false;
    win_proc_list_set_sort(column);
    win_proc_list_sort();
    return true;
}

void win_proc_list_update()
{
    const w32_hwnd list = batch_list_handle();
    if (!list)
        return;
    int16_t first_selected = -1;
    for (int16_t n = 0; n < g_batch.count(); ++n) {
        show_row(n, false);
        if (first_selected < 0 && g_batch.entries[size_t(n)].selected)
            first_selected = n;
    }
    batch_list_redraw();
    if (first_selected >= 0 && w32_get_focus() == list)
        batch_list_focus(first_selected);
}

void win_proc_list_rebuild()
{
    if (!batch_list_handle())
        return;
    batch_list_clear();
    for (int16_t n = 0; n < g_batch.count(); ++n)
        win_proc_list_add_row(n);
    win_proc_list_update();
}

int32_t win_proc_list_add_row(int16_t n)
{
    if (!valid_row(n) || !batch_list_handle())
        return -1;
    const batch_entry& e = g_batch.entries[size_t(n)];
    const win_proc_list_texts t = win_proc_list_row_texts(e, g_paused);
    return batch_list_insert_row(n, e.priority, t.cells[0].c_str(), t.cells[1].c_str(), t.cells[4].c_str(),
                                 e.destination.kind, e.destination.label, n, false);
}

void win_proc_list_update_row(int16_t n)
{
    if (valid_row(n))
        show_row(n, true);
}

void win_proc_list_select(bool selected, int16_t n)
{
    if (!valid_row(n))
        return;
    g_batch.entries[size_t(n)].selected = selected ? 1 : 0;
    batch_list_select_row(selected, n);
}

void win_proc_list_select_single()
{
    if (g_batch.count() == 1)
        win_proc_list_select(true, 0);
}

void win_proc_list_delete_row(bool all, int16_t n)
{
    if (all && n == 0)
        batch_list_clear();
    else
        batch_list_delete_row(n);
}

bool win_proc_list_next_selected(bool next, int16_t* row)
{
    if (!row)
        return false;
    if (!next)
        return valid_row(*row) && g_batch.entries[size_t(*row)].selected;
    for (int16_t n = std::max<int16_t>(*row, 0); n < g_batch.count(); ++n) {
        if (g_batch.entries[size_t(n)].selected) {
            *row = n;
            return true;
        }
    }
    return false;
}

bool win_proc_list_has_selection()
{
    int16_t row = 0;
    return win_proc_list_next_selected(true, &row);
}

int16_t win_proc_list_first_selected_id()
{
    int16_t row = 0;
    return win_proc_list_next_selected(true, &row) ? g_batch.entries[size_t(row)].item_id : int16_t(0);
}

void win_proc_list_current_from_selection()
{
    int16_t row = 0;
    g_batch.current_index = win_proc_list_next_selected(true, &row) ? row : int16_t(-1);
}

void win_proc_list_selection_changed()
{
    if (!batch_list_handle() || g_batch.count() == 0)
        return;
    for (int16_t n = 0; n < g_batch.count(); ++n) {
        int32_t row = n;
        g_batch.entries[size_t(n)].selected = batch_list_get_selection(false, &row) ? 1 : 0;
    }
    if (g_batch.state != batch_choosing && g_batch.state != batch_processing)
        win_proc_list_current_from_selection();
}

bool win_proc_list_status_report(int16_t row, std::string* error_text, int16_t* note)
{
    int16_t status = 0;
    if (!valid_row(row) || batch_get_item_status(row, &status) != 0)
        return false;
    int32_t code = 0;
    char text[257] = {};
    if (batch_get_item_error(row, &code, text, sizeof text) != 0)
        return false;
    if (code != 0) {
        *error_text = text;
        *note = 0;
    } else {
        error_text->clear();
        *note = int16_t(5000 + status);
    }
    return true;
}

void win_proc_list_show_status(int16_t row)
{
    std::string text;
    int16_t note = 0;
    if (!win_proc_list_status_report(row, &text, &note))
        return;
    if (note == 0) {
        // The stored text is shown as it is: no argument left from another report fills it.
        set_error_args("", "");
        report_error_text(0, text.c_str());
    }
    else
        hi_note_res(note);
}
