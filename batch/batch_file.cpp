#include "batch/batch_file.h"

#include "base/error_hook.h"
#include "base/format.h"
#include "base/fsspec.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/toolbox/tb_resources_in_place.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr tb_ostype file_creator = tb_fourcc("Zen\xA8");
constexpr tb_ostype file_type = tb_fourcc("BtCH");
constexpr tb_ostype version_type = tb_fourcc("BVrs");
constexpr tb_ostype list_type = tb_fourcc("Btch");
constexpr tb_ostype alias_type = tb_fourcc("Alis");

void (*g_log_notify)(const char*) = nullptr;
int g_bulk_depth = 0;
bool g_bulk_dirty = false;  // something was stored in memory only during a bulk add
bool (*g_ask)(int16_t, const char*, tb_fsspec*, bool*) = nullptr;

const unsigned char* pstr(const char* text, unsigned char* out)
{
    const size_t n = std::strlen(text);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
    return out;
}

// Closes what an open left open when it gives up.
void close_parts()
{
    if (g_batch.log_refnum)
        tb_fs_close(g_batch.log_refnum);
    if (g_batch.res_refnum > 0)
        tb_res_close(g_batch.res_refnum);
    g_batch.log_refnum = 0;
    g_batch.res_refnum = 0;
}

int16_t give_up(int16_t saved, int16_t error)
{
    close_parts();
    tb_res_use(saved);
    g_batch.entries.clear();
    g_batch.has_list = false;
    return error;
}

bool has_alias(int16_t id)
{
    tb_handle h = tb_get1_resource(alias_type, id);
    if (!h)
        return false;
    tb_release_resource(h);
    return true;
}

// Whether a stored record can join the batch: within the room the file's source aliases
// give, with an alias of its own and an id no other item has.
bool record_fits(const batch_entry& entry, int32_t room, std::set<int16_t>* ids)
{
    return g_batch.count() < room && entry.item_id != batch_res_id && ids->insert(entry.item_id).second &&
           has_alias(entry.item_id);
}

// The source aliases of the file that no record names: items whose records are gone.
int32_t orphan_aliases(const std::set<int16_t>& named)
{
    int32_t orphans = 0;
    const int16_t count = tb_count1_resources(alias_type);
    for (int16_t index = 1; index <= count; ++index) {
        tb_handle h = tb_get1_ind_resource(alias_type, index);
        if (!h)
            continue;
        int16_t id = 0;
        tb_ostype type = 0;
        unsigned char name[256];
        tb_get_res_info(h, &id, &type, name);
        tb_release_resource(h);
        if (id != batch_res_id && !named.count(id))
            ++orphans;
    }
    return orphans;
}

// The stored items, each checked against the file: only records whose fields are all there,
// at most as many as the file has source aliases, each with an alias of its own and an id no
// other item has. A list cut short loses the records after the cut: a last record that still
// holds every field is read (only its padding is gone), and each source alias that no record
// names stands for an item lost, numbered after the records. Answers the numbers (from 1) of
// the items that could not be read.
std::vector<int32_t> read_list(tb_handle list)
{
    const int32_t size = std::max(tb_get_handle_size(list), 0);
    const int32_t whole = size / batch_entry_size, rest = size % batch_entry_size;
    const int32_t records = whole + (rest > 0 ? 1 : 0);
    const int32_t room = std::min<int32_t>(tb_count1_resources(alias_type), batch_max_items);
    const auto* bytes = reinterpret_cast<const uint8_t*>(*list);
    std::set<int16_t> ids, named;
    std::vector<int32_t> unreadable;
    g_batch.entries.clear();
    for (int32_t i = 0; i < records; ++i) {
        uint8_t record[batch_entry_size] = {};
        const int32_t held = i < whole ? batch_entry_size : rest;
        std::memcpy(record, bytes + size_t(i) * batch_entry_size, size_t(held));
        batch_entry entry;
        batch_entry_read(record, &entry);
        if (held >= batch_entry_used)
            named.insert(entry.item_id);
        if (held < batch_entry_used || !record_fits(entry, room, &ids)) {
            unreadable.push_back(i + 1);
            continue;
        }
        g_batch.entries.push_back(entry);
    }
    int32_t lost = orphan_aliases(named);
    // A last record cut before its id is one of the items whose aliases no record names.
    if (rest > 0 && rest < batch_entry_used && lost > 0)
        --lost;
    for (int32_t n = records + 1; lost > 0; --lost)
        unreadable.push_back(n++);
    g_batch.capacity = (g_batch.count() / batch_list_step + 1) * batch_list_step;
    return unreadable;
}

// Items of the file that cannot be read are named by number, and the file as it was is kept
// beside as "<name>.damaged" before anything is written to it: what the batch then saves
// (without those items) never takes the only copy of them.
void keep_damaged(const tb_fsspec& file_spec, const std::vector<int32_t>& unreadable)
{
    const std::string path = batch_spec_path(file_spec);
    std::string numbers;
    for (size_t i = 0; i < unreadable.size() && i < 20; ++i)
        numbers += (i ? ", " : "") + std::to_string(unreadable[i]);
    if (unreadable.size() > 20)
        numbers += " and " + std::to_string(unreadable.size() - 20) + " more";
    std::string text = std::string(unreadable.size() == 1 ? "Item " : "Items ") + numbers + " of the batch file \"" +
                       path + "\" cannot be read: " + (unreadable.size() == 1 ? "its record is" : "their records are") +
                       " damaged.";
    tb_fsspec kept{};
    int16_t error = tb_make_fsspec_path((path + ".damaged").c_str(), &kept);
    if (error == 0 || error == -43)
        error = copy_file(&file_spec, &kept);
    text += error == 0 ? " The file as it was is kept as \"" + path + ".damaged\"." : " A copy of it could not be kept.";
    error_report_text(-1, text.c_str());
}

tb_handle item_preview(int16_t id)
{
    tb_handle h = tb_get1_resource(tb_fourcc("BICO"), id);
    if (!h)
        return nullptr;
    tb_handle copy = tb_hand_to_hand(h);
    tb_release_resource(h);
    return copy;
}

// Gives every item an adapter on its source; items that cannot be opened go for good.
void open_items()
{
    for (int16_t i = 0; i < g_batch.count();) {
        batch_entry& entry = g_batch.entries[size_t(i)];
        tb_fsspec file_spec{};
        const int16_t made = tb_make_fsspec_path(entry.source_path, &file_spec);
        entry.adapter = new qv_sam_adapter();
        const int16_t error = made == 0 || made == -43 ? entry.adapter->open_file(file_spec, 0) : made;
        if (error) {
            batch_remove(i, true);
            continue;
        }
        entry.preview_picture = item_preview(entry.item_id);
        ++i;
    }
}

// A list of the same length as the stored one is written where it stands, from its first
// changed record to its last: a run that changes one item's record writes 900 bytes, not the
// whole list.
int16_t write_changed_records(tb_handle stored, tb_handle list)
{
    const auto* a = reinterpret_cast<const uint8_t*>(*stored);
    const auto* b = reinterpret_cast<const uint8_t*>(*list);
    const size_t size = size_t(tb_get_handle_size(list));
    size_t first = 0;
    while (first < size && a[first] == b[first])
        ++first;
    if (first == size)
        return 0;
    size_t end = size;
    while (a[end - 1] == b[end - 1])
        --end;
    first -= first % batch_entry_size;
    tb_write_partial_resource(stored, int32_t(first), b + first, int32_t(end - first));
    return tb_res_error();
}

}  // namespace

uint32_t batch_res_type(const char* code)
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint8_t(code[3]);
}

int16_t batch_res_store(tb_handle data, uint32_t type, int16_t id, const unsigned char* name)
{
    tb_add_resource(data, type, id, name);
    int16_t error = tb_res_error();
    if (error) {
        tb_dispose_handle(data);
        return error;
    }
    tb_changed_resource(data);
    if (g_bulk_depth > 0) {
        g_bulk_dirty = true;
        return 0;
    }
    tb_res_update(g_batch.res_refnum);
    error = tb_res_error();
    tb_release_resource(data);
    return error;
}

void batch_begin_bulk()
{
    ++g_bulk_depth;
}

int16_t batch_end_bulk()
{
    if (g_bulk_depth == 0 || --g_bulk_depth > 0 || !g_bulk_dirty)
        return 0;
    g_bulk_dirty = false;
    if (!g_batch.res_refnum)
        return 0;
    // Records stored during the hold are changed in memory only; a list of unchanged length
    // is written in place without an update, so the update here carries them to the file.
    const int16_t error = batch_write_list();
    tb_res_update(g_batch.res_refnum);
    return error ? error : tb_res_error();
}

void batch_install_log_notify(void (*notify)(const char*))
{
    g_log_notify = notify;
}

void batch_install_save_dialog(bool (*ask)(int16_t, const char*, tb_fsspec*, bool*))
{
    g_ask = ask;
}

bool batch_log_notify_installed()
{
    return g_log_notify != nullptr;
}

bool batch_save_dialog_installed()
{
    return g_ask != nullptr;
}

int16_t batch_new_file(const tb_fsspec& file_spec)
{
    const int16_t saved = tb_res_current();
    tb_delete(&file_spec);
    g_batch.file_spec = file_spec;
    if (int16_t error = tb_create(&file_spec, file_creator, file_type))
        return error;
    if (int16_t error = tb_open_df(&file_spec, tb_perm_rdwr, &g_batch.log_refnum))
        return give_up(saved, error);
    tb_res_create(&file_spec, file_creator, file_type);
    if (int16_t error = tb_res_error())
        return give_up(saved, error);
    g_batch.res_refnum = tb_res_open(&file_spec, tb_perm_rdwr);
    if (g_batch.res_refnum <= 0)
        return give_up(saved, tb_res_error() ? tb_res_error() : int16_t(-1));
    tb_handle version = tb_new_handle(4);
    if (!version)
        return give_up(saved, -108);
    put_le32(reinterpret_cast<uint8_t*>(*version), uint32_t(batch_file_version));
    unsigned char name[256];
    tb_add_resource(version, version_type, batch_res_id, pstr("Batch Version", name));
    tb_res_update(g_batch.res_refnum);
    tb_release_resource(version);
    g_batch.entries.clear();
    g_batch.capacity = batch_list_step;
    g_batch.has_list = true;
    tb_res_use(saved);
    if (int16_t error = batch_write_list()) {
        batch_report(error, 2503);
        give_up(saved, error);
        return -999;
    }
    g_batch.state = batch_stopped_state;
    return 0;
}

int16_t batch_open_file(const tb_fsspec& file_spec)
{
    const int16_t saved = tb_res_current();
    g_batch.state = batch_stopped_state;
    g_batch.file_spec = file_spec;
    int16_t error = tb_open_df(&file_spec, tb_perm_rdwr, &g_batch.log_refnum);
    if (error == -43) {
        // A batch whose log went missing keeps its items: a new, empty log is made beside
        // the resource part. With no resource part either, there is no batch file.
        std::string companion = batch_spec_path(file_spec) + tb_res_suffix;
        FILE* probe = std::fopen(companion.c_str(), "rb");
        if (!probe)
            return -43;
        std::fclose(probe);
        error = tb_create(&file_spec, file_creator, file_type);
        if (error == 0)
            error = tb_open_df(&file_spec, tb_perm_rdwr, &g_batch.log_refnum);
    }
    if (error) {
        g_batch.log_refnum = 0;
        return error;
    }
    tb_set_fpos(g_batch.log_refnum, tb_from_eof, 0);
    // Writes a killed run left unfinished beside the batch file go.
    const std::string path = batch_spec_path(file_spec);
    tb_sweep_temps(path.substr(0, path.rfind('/') + 1).c_str());
    g_batch.res_refnum = tb_res_open(&file_spec, tb_perm_rdwr);
    if (g_batch.res_refnum <= 0) {
        g_batch.res_refnum = 0;
        return give_up(saved, tb_res_error() ? tb_res_error() : int16_t(-1));
    }
    tb_handle version = tb_get1_resource(version_type, batch_res_id);
    if (!version || tb_get_handle_size(version) != 4) {
        const int16_t code = tb_res_error() ? tb_res_error() : int16_t(-1);
        if (version)
            tb_release_resource(version);
        give_up(saved, code);
        batch_report(code, 1315);
        return -999;
    }
    const int32_t value = int32_t(get_le32(reinterpret_cast<const uint8_t*>(*version)));
    tb_release_resource(version);
    if (value != batch_file_version)
        return give_up(saved, -1);
    tb_handle list = tb_get1_resource(list_type, batch_res_id);
    if (!list)
        return give_up(saved, tb_res_error() ? tb_res_error() : int16_t(-1));
    const std::vector<int32_t> unreadable = read_list(list);
    tb_release_resource(list);
    if (!unreadable.empty())
        keep_damaged(file_spec, unreadable);
    g_batch.has_list = true;
    open_items();
    tb_res_use(saved);
    g_batch.state = batch_stopped_state;
    return 0;
}

int16_t batch_write_list()
{
    if (!g_batch.has_list || g_batch.res_refnum == 0)
        return -1;
    if (g_bulk_depth > 0) {
        g_bulk_dirty = true;
        return 0;
    }
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    tb_handle list = tb_new_handle(int32_t(g_batch.count()) * batch_entry_size);
    if (!list) {
        tb_res_use(saved);
        return -108;
    }
    for (int16_t i = 0; i < g_batch.count(); ++i)
        batch_entry_write(g_batch.entries[size_t(i)], reinterpret_cast<uint8_t*>(*list) + size_t(i) * batch_entry_size);
    if (tb_handle old = tb_get1_resource(list_type, batch_res_id)) {
        if (tb_get_handle_size(old) == tb_get_handle_size(list)) {
            const int16_t error = write_changed_records(old, list);
            tb_release_resource(old);
            tb_dispose_handle(list);
            tb_res_use(saved);
            return error;
        }
        tb_remove_resource(old);
        tb_dispose_handle(old);
    }
    unsigned char name[256];
    const int16_t error = batch_res_store(list, list_type, batch_res_id, pstr("Batch list", name));
    tb_res_use(saved);
    return error;
}

void batch_save()
{
    if (g_batch.has_list && g_batch.log_refnum) {
        batch_write_list();
        flush_volume(g_batch.file_spec.vref);
    }
}

void batch_close()
{
    if (!g_batch.has_list || !g_batch.log_refnum || !g_batch.res_refnum)
        return;
    const batch_window_hooks& window = batch_window();
    if (window.close_input_window)
        window.close_input_window();
    if (window.close_output_window)
        window.close_output_window();
    int16_t error = tb_fs_close(g_batch.log_refnum);
    if (error)
        batch_report(error, 2508);
    g_batch.log_refnum = 0;
    const int16_t list_error = batch_write_list();
    if (!error)
        error = list_error;
    for (batch_entry& entry : g_batch.entries) {
        if (entry.preview_picture)
            tb_dispose_handle(entry.preview_picture);
        if (entry.adapter) {
            if (media_cur_source == entry.adapter)
                media_cur_source = nullptr;
            entry.adapter->release();
        }
    }
    const int16_t saved = tb_res_current();
    tb_res_close(g_batch.res_refnum);
    if (saved != g_batch.res_refnum)
        tb_res_use(saved);
    // Only the log's text goes: the items stay in the resource part for the next open.
    int16_t log = 0;
    if (tb_open_df(&g_batch.file_spec, tb_perm_rdwr, &log) == 0) {
        tb_set_eof(log, 0);
        tb_fs_close(log);
    }
    batch_init();
    if (window.refresh)
        window.refresh();
    if (error)
        batch_report(error, 2509);
}

void batch_log(const char* text, bool with_time)
{
    if (!g_batch.log_refnum)
        return;
    tb_set_fpos(g_batch.log_refnum, tb_from_eof, 0);
    if (with_time) {
        char time[256] = {};
        sys_get_time_text(time);
        std::string prefix = std::string(time) + ": ";
        int32_t count = int32_t(prefix.size());
        if (tb_fs_write(g_batch.log_refnum, &count, prefix.data()))
            return;
    }
    int32_t count = int32_t(std::strlen(text));
    if (count && tb_fs_write(g_batch.log_refnum, &count, text))
        return;
    const char cr = '\r';
    count = 1;
    tb_fs_write(g_batch.log_refnum, &count, &cr);
    if (g_log_notify)
        g_log_notify(text);
}

int16_t batch_save_log_text_to(const tb_fsspec& file_spec, bool)
{
    if (!g_batch.log_refnum)
        return 0;
    tb_delete(&file_spec);
    int16_t error = tb_create(&file_spec, tb_fourcc("ttxt"), tb_fourcc("TEXT"));
    if (error == -48) {
        batch_report(0, 2511);
        return -999;
    }
    if (error) {
        batch_report(error, 2506);
        return -999;
    }
    int16_t out = 0;
    if ((error = tb_open_df(&file_spec, tb_perm_rdwr, &out))) {
        batch_report(error, 2507);
        return -999;
    }
    int16_t first = tb_set_fpos(g_batch.log_refnum, tb_from_start, 0);
    char block[1024];
    std::string converted;
    while (first == 0) {
        int32_t count = sizeof block;
        const int16_t read = tb_fs_read(g_batch.log_refnum, &count, block);
        if (read && read != -39) {
            first = read;
            break;
        }
        converted.clear();
        for (int32_t i = 0; i < count; ++i) {
            converted += block[i];
            if (block[i] == '\r')
                converted += '\n';
        }
        int32_t written = int32_t(converted.size());
        if (written)
            first = tb_fs_write(out, &written, converted.data());
        if (read == -39)
            break;
    }
    const int16_t closed = tb_fs_close(out);
    if (!first)
        first = closed;
    if (first)
        batch_report(first, 2510);
    // The saved part is not written again.
    tb_set_eof(g_batch.log_refnum, 0);
    tb_set_fpos(g_batch.log_refnum, tb_from_eof, 0);
    return first ? int16_t(-999) : int16_t(0);
}

int16_t batch_save_log_text()
{
    if (!g_batch.log_refnum || !g_ask)
        return 0;
    const std::string name = batch_text(23112, {batch_leaf_name(batch_spec_path(g_batch.file_spec).c_str())}) + ".txt";
    tb_fsspec target{};
    bool replace = false;
    if (!g_ask(801, name.c_str(), &target, &replace))
        return 0;
    return batch_save_log_text_to(target, replace);
}

int16_t batch_save_as_file(const tb_fsspec& file_spec)
{
    const tb_fsspec current = g_batch.file_spec;
    if (fsspec_equal_names(current.name, file_spec.name))
        return 0;
    batch_close();
    tb_delete(&file_spec);
    if (int16_t error = tb_create(&file_spec, file_creator, file_type))
        return error;
    if (int16_t error = copy_file(&current, &file_spec))
        return error;
    g_batch.file_spec = file_spec;
    flush_volume(file_spec.vref);
    const batch_window_hooks& window = batch_window();
    if (window.set_title)
        window.set_title(batch_leaf_name(batch_spec_path(file_spec).c_str()).c_str());
    return window.open_into_window ? window.open_into_window(file_spec) : batch_open_file(file_spec);
}

int16_t batch_save_as()
{
    if (!g_ask)
        return 0;
    tb_fsspec target{};
    bool replace = false;
    const std::string name = batch_leaf_name(batch_spec_path(g_batch.file_spec).c_str());
    if (!g_ask(800, name.c_str(), &target, &replace))
        return 0;
    return batch_save_as_file(target);
}
