#include "app/commands/win_process_batch.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/batch_destinations.h"
#include "app/commands/win_process.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process_entries.h"
#include "app/services/app_alerts.h"
#include "app/services/app_cmdline_state.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_mdi_child.h"
#include "base/kx_string.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "batch/batch_text.h"
#include "engine/batch_check.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/process_state.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

void select_row(int16_t index)
{
    win_proc_list_select(true, index);
}

void set_every_row(bool selected)
{
    for (int16_t i = 0; i < g_batch.count(); ++i)
        win_proc_list_select(selected, i);
}

// The batch's current entry becomes the only selected row.
void select_current(int16_t index)
{
    set_every_row(false);
    select_row(index);
}

bool batch_file_open()
{
    return g_batch.res_refnum > 0;
}

const unsigned char* dest_alias_name()
{
    static const unsigned char name[] = "\x0b" "Dest. Alias";
    return name;
}

// Runs `body` with the batch file as the current resource file.
template <class F>
int16_t in_batch_file(F body)
{
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    const int16_t result = body();
    if (saved > 0)
        tb_res_use(saved);
    return result;
}

bool default_destination_path(char* path, int32_t size)
{
    tb_fsspec folder{};
    if (batch_get_default_dest(&folder) != 0)
        return false;
    std::snprintf(path, size_t(size), "%s", batch_spec_path(folder).c_str());
    return true;
}

// The engine's view: the folder's path; without a default there is no one to ask here.
// A folder that cannot take a 1,024,000-byte file (read-only, full) fails here, before an
// encode writes into it; the bytes are written, so a full disk shows. A probe file already
// there counts as success without a probe.
int16_t probe_writable(const tb_fsspec& folder)
{
    return tb_probe_writable(batch_spec_path(folder).c_str(), 1024000);
}

// A folder that cannot be written is said to be so: its error, not "no folder" (-192). With
// `ask`, a batch without a folder asks for one once and keeps the answer as its default.
int16_t engine_default_dest(char* path, int32_t size, bool ask)
{
    tb_fsspec folder{};
    int16_t error = batch_resolve_default_dest(&folder);
    if (error == -1 && ask) {
        // Asked for and kept; a chosen folder that takes no file is named with its error.
        error = batch_get_default_dest(&folder, true);
        if (error == -1)
            return -192;
        if (error == 0 || batch_resolve_default_dest(&folder) == 0)
            std::snprintf(path, size_t(size), "%s", batch_spec_path(folder).c_str());
        return error;
    }
    if (error != 0)
        return error == -1 ? int16_t(-192) : error;
    std::snprintf(path, size_t(size), "%s", batch_spec_path(folder).c_str());
    return probe_writable(folder);
}

// The start-of-batch check asks for a missing folder itself (with the current one named), so
// it looks the folder up without asking: a batch asks once.
int16_t check_default_dest(char* path, int32_t size, bool)
{
    return engine_default_dest(path, size, false);
}

void engine_set_default_dest(const char* folder)
{
    batch_choose_dest_folder(folder);
}

// The preferences keep an alias of the batch file opened last, for the next start. Its
// failure does not undo the open; it is returned.
int16_t remember_batch_file(const tb_fsspec& file)
{
    tb_handle alias = nullptr;
    if (int16_t error = tb_new_alias(nullptr, &file, &alias))
        return error;
    if (g_prefs_block1)
        tb_dispose_handle(g_prefs_block1);
    g_prefs_block1 = alias;
    g_prefs.set_u32(prefs_at_block1_length, uint32_t(tb_get_handle_size(alias)));
    return prefs_update();
}

int16_t op_open_batch(const tb_fsspec* file)
{
    return file ? win_process_open_batch(*file) : -1;
}

int16_t op_set_default_destination(const char* folder)
{
    return batch_choose_dest_folder(folder);
}

bool op_can_start()
{
    return g_batch.count() > 0 && !process_is_busy();
}

int16_t text_to_entry(const char* text, batch_destination* out)
{
    return batch_destination_parse(text, out);
}

}  // namespace

void win_process_close_batch()
{
    if (batch_file_open())
        batch_close();
}

int16_t win_process_open_batch(const tb_fsspec& file)
{
    if (batch_file_open())
        batch_close();
    int16_t error = batch_open_file(file);
    if (error == -43)
        error = batch_new_file(file);
    if (error) {
        report_error(error, 1301);
        return error_code_silent;
    }
    // A batch opens with nothing selected, whatever its records kept.
    for (batch_entry& entry : g_batch.entries)
        entry.selected = 0;
    if (batch_window().refresh)
        batch_window().refresh();
    return remember_batch_file(file);
}

int16_t win_process_add_file(const char* path, const char* setting, const char* destination)
{
    if (!path || !*path)
        return -43;
    tb_fsspec file{};
    if (int16_t error = tb_make_fsspec_path(path, &file))
        return error;
    const bool has_setting = setting && *setting;
    const int16_t error = batch_add_movie(file, has_setting ? setting : "", destination ? destination : "",
                                          has_setting ? batch_ready : batch_no_setting, true);
    if (error == 0) {
        select_row(int16_t(g_batch.count() - 1));
        batch_write_list();
    }
    return error;
}

void win_process_select_all()
{
    set_every_row(true);
}

void win_process_select_none()
{
    set_every_row(false);
}

bool win_process_is_selected(int16_t index)
{
    return win_proc_list_next_selected(false, &index);
}

void win_process_select_current(int16_t index)
{
    select_current(index);
}

int16_t win_process_find_entry(const char* name, const char* setting)
{
    int16_t result = -1;
    for (int16_t i = 0; i < g_batch.count(); ++i) {
        const batch_entry& entry = g_batch.entries[size_t(i)];
        const std::string leaf = batch_leaf_name(entry.source_path);
        if (strcasecmp(leaf.c_str(), name ? name : "") != 0 && strcasecmp(entry.source_path, name ? name : "") != 0)
            continue;
        if (setting && *setting && std::strcmp(entry.setting_name, setting) != 0)
            continue;
        select_row(i);
        result = 0;
    }
    return result;
}

int16_t win_process_remove_selected()
{
    if (process_is_busy()) {
        hi_note_res(2005);
        return -2;
    }
    // Every selected entry goes in one pass over the batch, and the list is written once.
    if (batch_file_open()) {
        batch_remove_selected_entries();
    } else {
        std::erase_if(g_batch.entries, [](const batch_entry& entry) { return entry.selected != 0; });
    }
    win_proc_list_sort();
    win_proc_list_rebuild();
    return 0;
}

int16_t win_process_clear()
{
    if (process_is_busy())
        return -2;
    if (batch_window().close_output_window)
        batch_window().close_output_window();
    if (batch_window().close_input_window)
        batch_window().close_input_window();
    win_process_select_all();
    return win_process_remove_selected();
}

int16_t win_process_select_single()
{
    int16_t first = 0;
    if (!win_proc_list_next_selected(true, &first))
        return -1;
    for (int16_t i = int16_t(first + 1); i < g_batch.count(); ++i)
        win_proc_list_select(false, i);
    return first;
}

int16_t win_process_next_group()
{
    // The smallest id no entry uses, so a new group never joins one that exists.
    std::vector<bool> used(32767, false);
    for (const batch_entry& entry : g_batch.entries)
        if (entry.group_id > 0)
            used[size_t(entry.group_id)] = true;
    for (int16_t id = 1; id < 32767; ++id)
        if (!used[size_t(id)])
            return id;
    return -1;
}

void win_process_mark_groups()
{
    int16_t previous = 0;
    batch_entry* last = nullptr;
    int32_t members = 0;
    const auto close_run = [&] {
        if (last)
            last->group_position = members == 1 ? 4 : 3;
    };
    for (batch_entry& entry : g_batch.entries) {
        if (entry.group_id == previous) {
            if (previous != 0) {
                last = &entry;
                ++members;
                entry.group_position = 2;
            }
            continue;
        }
        previous = entry.group_id;
        if (previous == 0)
            continue;
        close_run();
        entry.group_position = 1;
        members = 1;
        last = &entry;
    }
    close_run();
}

namespace {

// What an entry carries beyond its setting: a copy made for a further setting takes it over.
struct entry_extras {
    kx_rect crop{};
    bool has_crop = false;
    int32_t in = 0, out = 0;
    bool has_inout = false;
    int32_t marker = 0;
    bool has_marker = false;
    int32_t time = 0;
    bool has_time = false;
    kx_rect crop_source{};
    bool has_crop_source = false;
    kx_string modified;
    bool has_modified = false;
    uint8_t interlaced = 255;
    qv_sam_adapter* adapter = nullptr;
    tb_handle picture = nullptr;
    uint8_t picture_kind = 0;
    uint8_t trimmed = 0;
};

void read_extras(int16_t row, entry_extras* x)
{
    x->has_crop = batch_get_item_crop(row, &x->crop) == 0 && !(x->crop.right <= x->crop.left || x->crop.bottom <= x->crop.top);
    // Only a stored range is copied: an item without one gets its source's range when it runs.
    x->has_inout = batch_read_item_inout(row, &x->in, &x->out) == 0 && x->out > x->in;
    x->has_marker = batch_get_item_mpos(row, &x->marker) == 0;
    x->has_time = batch_get_item_time(row, &x->time) == 0;
    x->has_crop_source = batch_get_item_crop_source(row, &x->crop_source) == 0;
    x->has_modified = batch_get_item_modified_setting(row, x->modified) == 0 && !x->modified.empty();
    batch_get_item_interlaced(row, &x->interlaced);
    batch_get_item_adapter(row, &x->adapter);
    const batch_entry& entry = g_batch.entries[size_t(row)];
    x->picture = entry.preview_picture;
    x->picture_kind = entry.preview_kind;
    x->trimmed = entry.trimmed;
}

void write_extras(int16_t target, const entry_extras& x)
{
    if (x.has_crop)
        batch_set_item_crop(target, x.crop);
    if (x.has_inout)
        batch_set_item_inout(target, x.in, x.out);
    if (x.has_marker)
        batch_set_item_mpos(target, x.marker);
    if (x.has_time)
        batch_set_item_time(target, x.time);
    if (x.has_crop_source)
        batch_set_item_crop_source(target, x.crop_source);
    if (x.has_modified)
        batch_set_item_modified_setting(target, x.modified.c_str());
    batch_set_item_interlaced(target, x.interlaced);
}

// A copy of the source at the batch's end, sharing its adapter: its index or an error.
int16_t add_copy(const tb_fsspec& spec, const entry_extras& x, int16_t* copy)
{
    if (int16_t error = batch_add_with_adapter(spec, "", "", batch_no_setting, false, x.adapter))
        return error;
    *copy = int16_t(g_batch.count() - 1);
    batch_entry& entry = g_batch.entries[size_t(*copy)];
    if (x.picture)
        entry.preview_picture = tb_hand_to_hand(x.picture);
    entry.preview_kind = x.picture_kind;
    entry.trimmed = x.trimmed;
    return 0;
}

int16_t apply_to_row(int16_t row, int32_t count, const char (*names)[256], bool grouped)
{
    const int16_t group = grouped ? win_process_next_group() : int16_t(0);
    // With every id taken the copies would join whatever group holds -1: refused instead.
    if (group < 0) {
        report_error_text(-1, text_res_get(23180));
        return error_code_silent;
    }
    tb_fsspec spec{};
    if (int16_t error = batch_get_item_fsspec(row, &spec, 0, false))
        return error;
    entry_extras extras;
    read_extras(row, &extras);
    for (int32_t i = 0; i < count; ++i) {
        int16_t target = row;
        if (i > 0)
            if (int16_t error = add_copy(spec, extras, &target))
                return error;
        if (grouped && group > 0)
            g_batch.entries[size_t(target)].group_id = group;
        batch_set_item_setting_name(target, names[i]);
        write_extras(target, extras);
    }
    return 0;
}

}  // namespace

int16_t win_proc_apply_settings(int32_t count, const char (*names)[256], bool grouped)
{
    if (count <= 0 || !names)
        return 0;
    if (count == 1)
        grouped = false;
    // Setting a row's name makes it the current row, and the copies are appended unselected:
    // the rows to change are taken before the first change.
    std::vector<int16_t> rows;
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (g_batch.entries[size_t(i)].selected)
            rows.push_back(i);
    int16_t result = 0;
    for (int16_t row : rows)
        if ((result = apply_to_row(row, count, names, grouped)) != 0)
            break;
    win_process_mark_groups();
    set_every_row(false);
    for (int16_t row : rows)
        select_row(row);
    if (batch_file_open())
        batch_write_list();
    return result;
}

int16_t batch_set_default_dest(const tb_fsspec& folder)
{
    if (!batch_file_open())
        return -1;
    tb_handle alias = nullptr;
    if (int16_t error = tb_new_alias(nullptr, &folder, &alias)) {
        report_error(error, 2502);
        return error_code_silent;
    }
    const int16_t error = in_batch_file([&] {
        if (tb_handle old = tb_get1_named_resource(tb_fourcc("DAls"), dest_alias_name())) {
            tb_remove_resource(old);
            tb_dispose_handle(old);
        }
        return batch_res_store(alias, tb_fourcc("DAls"), batch_res_id, dest_alias_name());
    });
    if (error) {
        report_error(error, 2512);
        return error_code_silent;
    }
    return 0;
}

int16_t batch_resolve_default_dest(tb_fsspec* out)
{
    if (!out || !batch_file_open())
        return -1;
    return in_batch_file([&]() -> int16_t {
        tb_handle alias = tb_get1_named_resource(tb_fourcc("DAls"), dest_alias_name());
        if (!alias)
            return -1;
        return tb_resolve_alias(nullptr, alias, out);
    });
}

int16_t batch_get_default_dest(tb_fsspec* out, bool ask)
{
    int16_t error = batch_resolve_default_dest(out);
    if (error == -1 && ask && out && batch_file_open()) {
        // Nobody there to answer (an unattended run, no display) is a cancel; a command-line
        // run has nobody to ask at all.
        char chosen[1024] = {};
        if (app_command_line_mode() ||
            !w32_choose_folder(app_active_child_hwnd(), "Choose folder", chosen, sizeof chosen))
            return error;
        tb_fsspec folder{};
        if (int16_t made = tb_make_fsspec_path(chosen, &folder))
            return made;
        if (int16_t stored = batch_set_default_dest(folder))
            return stored;
        *out = folder;
        error = 0;
    }
    return error ? error : probe_writable(*out);
}

int16_t batch_choose_dest_folder(const char* path)
{
    char chosen[1024] = {};
    if (!path || !*path) {
        // A command-line run has nobody to ask: its destination comes from the command line.
        if (app_command_line_mode())
            return media_report_no_destination();
        // Asked for; nobody there to answer (an unattended run) is a cancel.
        if (!w32_choose_folder(nullptr, text_res_get(23051), chosen, sizeof chosen))
            return process_location_cancelled;
        path = chosen;
    }
    tb_fsspec folder{};
    if (int16_t error = tb_make_fsspec_path(path, &folder))
        return error;
    return batch_set_default_dest(folder);
}

void win_process_batch_install()
{
    app_batch_ops ops = app_batch();
    ops.open_batch = op_open_batch;
    ops.select_all = win_process_select_all;
    ops.select_none = win_process_select_none;
    ops.remove_selected = win_process_remove_selected;
    ops.add_file = win_process_add_file;
    ops.find_entry = win_process_find_entry;
    ops.apply_settings = win_proc_apply_settings;
    ops.set_status = win_process_set_status;
    ops.set_default_destination = op_set_default_destination;
    ops.can_start = op_can_start;
    ops.start = batch_start;
    app_batch_ops_install(ops);

    batch_window_hooks& window = batch_window();
    // The buttons and menus join here with the window's view; the summary box is the model's.
    window.refresh = win_process_compute_summaries;
    window.select_row = select_current;
    window.refresh_row = win_proc_list_update_row;
    window.copy_first_entry_options = win_process_copy_first_entry_options;
    window.show_status = win_process_set_status;
    window.destination_from_string = text_to_entry;
    window.default_destination = default_destination_path;

    engine_batch_hooks& engine = engine_batch();
    engine.default_dest = engine_default_dest;
    engine.set_default_dest = engine_set_default_dest;
    engine.folder_by_label = batch_destination_folder_path;

    batch_check_env& check = batch_check_environment();
    check.default_dest = check_default_dest;
    check.folder_by_label = batch_destination_folder_path;
    check.ftp_by_label = batch_destination_ftp_exists;
    check.choose_dest_folder = [] { return batch_choose_dest_folder(nullptr); };
    if (!check.show_status)
        check.show_status = win_process_set_status;
    check.show_note = hi_note_res;
}
