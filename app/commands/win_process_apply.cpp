#include "app/commands/win_process_apply.h"

#include "app/commands/batch_destinations.h"
#include "app/commands/win_process_batch.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "settings/settings_current.h"
#include "settings/settings_document.h"
#include "xml/xml_tag.h"

#include <cstring>
#include <vector>

namespace {

// The rows to change, taken before the first change: storing a row's setting makes it the
// current row, which would change the selection being walked.
std::vector<int16_t> selected_rows()
{
    std::vector<int16_t> rows;
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (win_process_is_selected(i))
            rows.push_back(i);
    return rows;
}

void write_list()
{
    if (g_batch.res_refnum > 0)
        batch_write_list();
}

// The row's setting name, as naming a setting does: a new name makes the row ready.
int16_t name_row(int16_t row, const char* name)
{
    batch_entry entry;
    if (int16_t error = batch_get_item(row, &entry))
        return error;
    if (std::strncmp(entry.setting_name, name, sizeof entry.setting_name - 1) != 0) {
        std::strncpy(entry.setting_name, name, sizeof entry.setting_name - 1);
        entry.setting_name[sizeof entry.setting_name - 1] = 0;
        entry.status = batch_ready;
    }
    return batch_set_item(row, entry);
}

// A settings document: well-formed, with a committed or a pending section. Checked without a
// report: a text another program got wrong is its error, answered to it, not the run's.
bool is_settings_document(const kx_string& text)
{
    if (text.empty())
        return false;
    xml_tag document(kx_string(), nullptr);
    if (settings_parse_text(text.c_str(), &document) != 0)
        return false;
    return document.find_child(kx_string("settings")) || document.find_child(kx_string("settings.modified"));
}

}  // namespace

int16_t win_process_set_destination(const char* text)
{
    const std::vector<int16_t> rows = selected_rows();
    if (rows.empty())
        return 0;
    // One reading serves every row: a text that cannot be recorded changes none of them.
    batch_destination destination;
    if (int16_t error = batch_destination_parse(text ? text : "", &destination))
        return error;
    int16_t result = 0;
    for (int16_t row : rows) {
        batch_entry entry;
        if ((result = batch_get_item(row, &entry)) != 0)
            break;
        entry.destination = destination;
        if ((result = batch_set_item(row, entry)) != 0)
            break;
    }
    write_list();
    return result;
}

int16_t win_process_apply_custom(const kx_string& text)
{
    const std::vector<int16_t> rows = selected_rows();
    if (rows.empty())
        return 0;
    // A row's own setting is read when its job starts; a text that is no settings document
    // would only fail there, so it is refused here.
    if (!is_settings_document(text))
        return -1;
    int16_t result = 0;
    for (int16_t row : rows) {
        if ((result = batch_set_item_setting_override(row, text.c_str())) != 0)
            break;
        if ((result = name_row(row, settings_custom_name)) != 0)
            break;
    }
    write_list();
    return result;
}

int16_t win_process_apply_setting_to_selected(const kx_string& text)
{
    if (!is_settings_document(text))
        return -1;
    int16_t result = 0;
    for (int16_t row : selected_rows())
        if ((result = batch_set_item_modified_setting(row, text.c_str())) != 0)
            break;
    write_list();
    return result;
}

int16_t win_process_select_by_setting(const char* name)
{
    if (!name || !*name)
        return -1;
    // The search by a row's file and setting adds only rows of that setting to the selection.
    int16_t result = -1;
    for (int16_t i = 0; i < g_batch.count(); ++i) {
        const batch_entry& entry = g_batch.entries[size_t(i)];
        if (std::strcmp(entry.setting_name, name) == 0 &&
            win_process_find_entry(entry.source_path, entry.setting_name) == 0)
            result = 0;
    }
    return result;
}
