/*
 * Keeps the batch's item list in memory in step with its records in the batch's resource file. An
 * item enters through batch_add, which opens a source adapter, stores the file's alias under a new
 * item id, appends the entry and writes the list. It leaves through release_item, which drops its
 * resources and adapter before the entry is erased. All functions share g_batch and the window
 * hooks, and each hook is tested before it is called, so the list also works without a window. The
 * simple field setters change memory only; adding an item and removing it for good also write the
 * list.
 */
#include "batch/batch_queue.h"

#include "base/error_hook.h"
#include "base/fsspec.h"
#include "batch/batch_file.h"
#include "batch/batch_text.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/toolbox/tb_resources_in_place.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cctype>
#include <new>
#include <string>

// The one batch, shared by every function here. A zero log_refnum or res_refnum counts as no
// usable file: adding then answers -1, removing does nothing and the status accessors answer 0.
batch_record g_batch;

namespace {

// The batch file has no room for one more item.
constexpr int16_t message_batch_file_full = 2520;

// A batch item keeps its setting's name in a field of 31 bytes (stored in the batch file as
// it is): a longer name is refused with a message, never cut to name another setting.
bool setting_name_fits(const char* name)
{
    // A null name passes, since it means no setting. A name of exactly 31 bytes fits and one of 32
    // is refused; the message is shown here, so callers just answer -999.
    if (!name || std::strlen(name) <= 31)
        return true;
    error_report_text(-1, ("The setting name \"" + std::string(name) +
                           "\" is longer than the 31 bytes a batch item keeps; give the setting a shorter name.")
                              .c_str());
    return false;
}

batch_window_hooks g_window;
// Owns the status text, so the pointer from batch_status_text holds only until the next
// batch_show_status.
std::string g_status;
bool g_companion_sound = false;
bool g_command_line = false;

bool valid_index(int16_t index)
{
    // Also rejects the -1 that batch_find_item answers for an unknown id, and every index while
    // the list is empty.
    return index >= 0 && index < g_batch.count();
}

void select_row(int16_t index)
{
    if (g_window.select_row)
        g_window.select_row(index);
}

bool equal_no_case(const std::string& a, const char* b)
{
    // Equal lengths are settled first, so the loop can index b without running past its end.
    if (a.size() != std::strlen(b))
        return false;
    // The casts to uint8_t are needed because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

bool readable(const std::string& path)
{
    // Opening the file tests more than its existence: one that is there but cannot be opened
    // counts as absent.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool spec_from_path(const std::string& path, tb_fsspec* out)
{
    // The length is tested first because a spec keeps its name behind a single length byte, which
    // ends at 255.
    return path.size() <= 255 && tb_make_fsspec_path(path.c_str(), out) == 0;
}

// A new item id: unique among the 'Alis' resources and never the batch-level id (0 when
// none is free, which a batch of at most 2,000 items never meets).
int16_t new_item_id()
{
    // Looks only at the current resource file, so the caller must have made the batch file
    // current. Only 'Alis' ids are compared, not those of the other record types.
    return tb_unique1_id(tb_fourcc("Alis"), batch_res_id);
}

// Stores one field of the item and selects its row.
template <typename T>
int16_t set_field(int16_t index, T batch_entry::*field, T value)
{
    // T is deduced from both the member and the value, so a setter's parameter must have exactly
    // the field's type.
    if (!valid_index(index))
        return -1;
    g_batch.entries[size_t(index)].*field = value;
    select_row(index);
    return 0;
}

void fail_status()
{
    batch_show_status(batch_text(1925).c_str());
}

// Whether the batch file can take one more item, alias of `alias_size` bytes and source name
// of `name_length` characters, together with the records a run of the batch stores for every
// item that lacks them yet: the source's aspect, the in and out points, the first error and
// the output's alias (named like the source, as outputs mostly are), and one item's pending
// output. A resource file holds only so many resources (its map's offsets are 16-bit), so
// an item the file could not keep through the run is refused when it is added, never found
// unsaveable midway.
bool file_has_room(uint32_t alias_size, uint32_t name_length)
{
    struct record {
        const char* type;
        uint32_t size;
        bool named;
    };
    const record per_item[] = {{"Alis", alias_size, true},  {"Z\xA8" "AR", 12, false}, {"INOU", 8, false},
                               {"LERR", 260, false},        {"Z\xA8" "Ao", alias_size, true}};
    // The counts below come from the current resource file, so the batch file must be current
    // here. Comparing totals per type also reserves room for older items that still lack a record.
    // With 10 items listed and 4 'INOU' records, items is 11 and 7 are missing: 7 references and 7
    // * (4 + 8) = 84 bytes.
    const uint32_t items = uint32_t(g_batch.count()) + 1;
    uint32_t types = 0, refs = 0, names = 0;
    uint64_t data = batch_entry_size;  // the item's record in the list
    for (const record& r : per_item) {
        const uint32_t have = uint32_t(tb_count1_resources(batch_res_type(r.type)));
        const uint32_t missing = items > have ? items - have : 0;
        // A type with no resource yet also needs its own entry in the map's type list.
        types += have == 0 ? 1 : 0;
        refs += missing;
        // A resource name is stored with a length byte in front, hence the 1.
        names += r.named ? missing * (1 + name_length) : 0;
        // Each resource's data is preceded by a 4-byte length in the file.
        data += uint64_t(missing) * (4 + r.size);
    }
    // One pending output is enough because items are encoded one after another; 1024 bytes are set
    // aside for its path.
    if (tb_count1_resources(batch_res_type("POut")) == 0) {
        types += 1;
        refs += 1;
        data += 4 + 1024;
    }
    return tb_res_room(types, refs, names, data);
}

}  // namespace

void batch_window_install(const batch_window_hooks& hooks)
{
    // Replaces the whole set: a hook left null in the new one is gone even if it was installed
    // before. To change a single hook, assign through batch_window().
    g_window = hooks;
}

batch_window_hooks& batch_window()
{
    return g_window;
}

void batch_show_status(const char* text)
{
    // The text is copied before the hook runs, so the caller's buffer may be temporary, as with
    // batch_text(...).c_str(). Null clears the status.
    g_status = text ? text : "";
    if (g_window.show_status)
        g_window.show_status(g_status.c_str());
}

const char* batch_status_text()
{
    return g_status.c_str();
}

void batch_init()
{
    // Nothing here calls release() on the entries' adapters or closes a file, so this belongs
    // before any batch is open.
    g_batch = batch_record{};
    g_batch.state = batch_stopped_state;
}

void batch_set_companion_sound(bool on)
{
    // Read each time a companion is looked for, so a change affects later additions and leaves
    // listed items as they are.
    g_companion_sound = on;
}

void batch_set_command_line_mode(bool on)
{
    g_command_line = on;
}

bool batch_find_companion(const tb_fsspec& file_spec, const char* extension, tb_fsspec* out)
{
    // The two kinds answer differently: for an event file `out` is the companion itself, for a
    // sound file it is the source under a composite name.
    const bool sound = std::strcmp(extension, "wav") == 0;
    if (sound && !g_companion_sound)
        return false;
    const std::string path = batch_spec_path(file_spec);
    const size_t slash = path.rfind('/');
    const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // The dot must lie inside the file name and not start it, so "/a.b/clip" and "/m/.clip" have
    // no extension. For "/m/clip.avi" the leaf starts at 3 and the dot is at 7, which gives the
    // base "/m/clip" and the extension "avi".
    const bool has_dot = dot != std::string::npos && dot > leaf;
    const std::string base = has_dot ? path.substr(0, dot) : path;
    const std::string own = has_dot ? path.substr(dot + 1) : std::string();
    // A file that already has the wanted extension would otherwise find itself as its companion.
    if (equal_no_case(own, extension))
        return false;
    tb_fsspec found{};
    bool have = false;
    if (sound) {
        // A shortcut beside the source is preferred to a plain sound file; when it does not
        // resolve to a readable file, the plain one is tried next.
        tb_fsspec link{};
        if (spec_from_path(base + ".wav.lnk", &link) && tb_resolve_alias_file(&link, true, nullptr, nullptr) == 0 &&
            readable(batch_spec_path(link))) {
            found = link;
            have = true;
        }
    }
    if (!have && readable(base + "." + extension))
        have = spec_from_path(base + "." + extension, &found);
    if (!have)
        return false;
    if (!sound) {
        *out = found;
        return true;
    }
    // Only an AVI source is joined with its sound; for other kinds the sound file found is
    // ignored.
    if (!equal_no_case(own, "avi"))
        return false;
    // The mapper opens "clip.avi + wav" as the AVI file with its sound file.
    const std::string composite = path + " + wav";
    if (composite.size() > 255)
        return false;
    *out = file_spec;
    // Only the name changes; the other fields stay those of the source. The name takes the full
    // path as a length-prefixed string: "/m/clip.avi + wav" gets the length byte 17.
    out->name[0] = uint8_t(composite.size());
    std::memcpy(out->name + 1, composite.data(), composite.size());
    return true;
}

int16_t batch_add(const tb_fsspec& file_spec, const char* setting_name, const char* destination, int16_t status,
                  bool analyze, bool alias)
{
    // Answers 0 once the item is listed, -999 after a message was shown, -1 when there is no open
    // list or it is full, and otherwise the error of the step that failed. Until push_back no
    // entry is in the list, so an early return leaves the list as it was.
    if (!setting_name_fits(setting_name))
        return -999;
    // The adapter goes back whenever the item is not made.
    struct adapter_guard {
        // The guard holds the adapter's reference through every early return below and gives it up
        // only when the entry is in the list.
        qv_sam_adapter* adapter = new qv_sam_adapter();
        ~adapter_guard()
        {
            if (adapter)
                adapter->release();
        }
    } guard;
    tb_fsspec sound{};
    const bool with_sound = batch_find_companion(file_spec, "wav", &sound);
    const tb_fsspec& open_spec = with_sound ? sound : file_spec;
    if (int16_t error = guard.adapter->open(open_spec))
        return error;
    tb_fsspec events{};
    const bool with_events = batch_find_companion(file_spec, "kxes", &events);
    if (qv_sam_is_bridge_fsspec(file_spec))
        alias = false;
    if (!g_batch.has_list || g_batch.count() >= batch_max_items || g_batch.log_refnum == 0)
        return -1;
    const std::string path = batch_spec_path(open_spec);
    if (!guard.adapter->get_source()) {
        // A kind of file whose source class is not part of this build.
        fail_status();
        batch_report(-2003, 2515, batch_leaf_name(path.c_str()).c_str());
        return -999;
    }
    char name[257] = {};
    guard.adapter->get_source_name(name);
    batch_show_status(batch_text(23094, {name}).c_str());
    // Room is made in steps of 100: the 101st item raises a capacity of 100 to 200. Doing it
    // before the alias is stored means that a lack of memory refuses the item without leaving a
    // resource behind.
    if ((g_batch.count() + 1) > g_batch.capacity) {
        try {
            g_batch.entries.reserve(size_t(g_batch.count() + batch_list_step));
            g_batch.capacity = g_batch.count() + batch_list_step;
        } catch (const std::bad_alloc&) {
            fail_status();
            batch_report(-108, 2504, name);
            return -999;
        }
    }
    batch_entry entry;
    entry.status = status;
    entry.adapter = guard.adapter;
    std::strncpy(entry.source_path, path.c_str(), sizeof entry.source_path - 1);
    if (setting_name)
        std::strncpy(entry.setting_name, setting_name, sizeof entry.setting_name - 1);
    // An item whose destination cannot be recorded is not added: its output would go elsewhere.
    if (destination && *destination && g_window.destination_from_string)
        if (int16_t error = g_window.destination_from_string(destination, &entry.destination)) {
            fail_status();
            return error;
        }

    // An item without an alias gets a cleared 6-byte handle instead, so it still has an 'Alis'
    // resource that takes up its id.
    tb_handle alias_handle = nullptr;
    int16_t error = 0;
    if (alias)
        error = fsspec_new_alias(nullptr, &file_spec, &alias_handle);
    else
        alias_handle = tb_new_handle_clear(6);
    // The handle can be null without an error code, and then -1 is reported.
    if (error || !alias_handle) {
        if (alias_handle)
            tb_dispose_handle(alias_handle);
        fail_status();
        batch_report(error ? error : int16_t(-1), 2513, batch_leaf_name(path.c_str()).c_str());
        return -999;
    }
    // The room check, the new id and the store all work on the current resource file. The batch
    // file is current only for these steps, and every way out puts the earlier one back.
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    const std::string leaf = batch_leaf_name(batch_spec_path(file_spec).c_str());
    if (!file_has_room(uint32_t(tb_get_handle_size(alias_handle)), uint32_t(std::min<size_t>(leaf.size(), 255)))) {
        tb_res_use(saved);
        tb_dispose_handle(alias_handle);
        fail_status();
        batch_report(tb_err_add_res, message_batch_file_full, leaf.c_str());
        return -999;
    }
    entry.item_id = new_item_id();
    unsigned char res_name[256];
    // The resource name is a length-prefixed string, so a longer file name is cut to 255 bytes.
    res_name[0] = uint8_t(leaf.size() > 255 ? 255 : leaf.size());
    std::memcpy(res_name + 1, leaf.data(), res_name[0]);
    error = batch_res_store(alias_handle, tb_fourcc("Alis"), entry.item_id, res_name);
    tb_res_use(saved);
    if (error) {
        fail_status();
        return error;
    }
    if (guard.adapter->get_source_kind() == 2 && g_window.close_input_window)
        g_window.close_input_window();
    g_batch.entries.push_back(entry);
    // The list entry owns the reference now; without this line the guard would release an adapter
    // the list still uses.
    guard.adapter = nullptr;
    const int16_t index = int16_t(g_batch.count() - 1);
    // Analysis and the event file find the item by its index, so both must come after the entry is
    // appended, and before the list is written.
    if (analyze && g_window.analyze_item)
        g_window.analyze_item(index);
    if (with_events)
        batch_set_item_events_file(index, &events);
    // The list is stored at once, so the item survives whatever happens next.
    batch_write_list();
    batch_show_status("");
    return 0;
}

int16_t batch_add_movie(const tb_fsspec& file_spec, const char* setting_name, const char* destination,
                        int16_t status, bool analyze)
{
    return batch_add(file_spec, setting_name, destination, status, analyze, true);
}

int16_t batch_add_with_adapter(const tb_fsspec& file_spec, const char* setting_name, const char* destination,
                               int16_t status, bool analyze, qv_sam_adapter*)
{
    return batch_add_movie(file_spec, setting_name, destination, status, analyze);
}

namespace {

// An entry's per-item records and what it holds in memory, let go before it leaves the list.
void release_item(batch_entry& entry)
{
    // The input window may be showing this item, so it is closed while the adapter is still alive.
    if (entry.item_id == g_batch.current_item_id && g_window.close_input_window)
        g_window.close_input_window();
    // A new kind of per-item record must be added here. new_item_id checks only 'Alis' ids, so a
    // record left behind could later turn up under a new item that gets the same id.
    const char* types[] = {"Alis", "Z\xA8" "Ao", "DAls", "BICO", "INOU", "MPOS", "CTIM", "CROS", "KFRM", "MEML",
                           "KXES", "MSPC", "BRES", "SLST", "LERR", "StOv", "ModS", "Z\xA8" "CR", "Z\xA8" "AR",
                           "Z\xA8" "CA", "POut"};
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    for (const char* type : types) {
        // The batch's own records share the batch-level id; an item never takes them along.
        const bool batch_level = std::strcmp(type, "DAls") == 0 || std::strcmp(type, "SLST") == 0;
        if (batch_level && entry.item_id == batch_res_id)
            continue;
        if (tb_handle h = tb_get1_resource(batch_res_type(type), entry.item_id)) {
            // Removing a resource takes it out of the file's map but leaves its handle in memory,
            // so the handle is disposed separately, in this order.
            tb_remove_resource(h);
            tb_dispose_handle(h);
        }
    }
    tb_res_use(saved);
    if (entry.preview_picture)
        tb_dispose_handle(entry.preview_picture);
    entry.preview_picture = nullptr;
    if (entry.adapter) {
        // The current source is a plain pointer to the same adapter and would dangle after the
        // release.
        if (media_cur_source == entry.adapter)
            media_cur_source = nullptr;
        entry.adapter->release();
        entry.adapter = nullptr;
    }
}

}  // namespace

void batch_remove(int16_t index, bool final)
{
    if (g_batch.res_refnum == 0 || g_batch.count() == 0 || !valid_index(index))
        return;
    batch_entry& entry = g_batch.entries[size_t(index)];
    // Marking keeps the row, the adapter and the stored records, and does not write the list.
    if (!final) {
        entry.status = batch_deleted;
        entry.status_detail = 0;
        return;
    }
    release_item(entry);
    tb_res_update(g_batch.res_refnum);
    // Later items move down by one, so an index held across this call may name another item; item
    // ids stay valid. `entry` must not be used after this line.
    g_batch.entries.erase(g_batch.entries.begin() + index);
    batch_write_list();
}

int32_t batch_remove_selected_entries()
{
    if (g_batch.res_refnum == 0 || g_batch.count() == 0)
        return 0;
    // Releasing must come before remove_if, which moves kept entries over the selected ones and so
    // loses their adapters and ids.
    for (batch_entry& entry : g_batch.entries)
        if (entry.selected)
            release_item(entry);
    const auto kept = std::remove_if(g_batch.entries.begin(), g_batch.entries.end(),
                                     [](const batch_entry& entry) { return entry.selected != 0; });
    // Kept entries stay in order at the front: with 5 entries and 2 selected, `kept` stands at 3
    // and 5 - 3 = 2 are removed.
    const int32_t removed = int32_t(g_batch.entries.end() - kept);
    g_batch.entries.erase(kept, g_batch.entries.end());
    if (removed > 0) {
        tb_res_update(g_batch.res_refnum);
        batch_write_list();
    }
    return removed;
}

int16_t batch_get_item(int16_t index, batch_entry* out)
{
    // The caller gets a copy of the entry; changes to it reach the list only through
    // batch_set_item.
    if (!valid_index(index) || !out)
        return -1;
    *out = g_batch.entries[size_t(index)];
    return 0;
}

int16_t batch_set_item(int16_t index, const batch_entry& entry)
{
    if (g_batch.count() == 0 || !valid_index(index))
        return -1;
    g_batch.entries[size_t(index)] = entry;
    return 0;
}

int16_t batch_get_item_adapter(int16_t index, qv_sam_adapter** out)
{
    // The adapter handed out still belongs to the list: no reference is added here, and removing
    // the item for good releases it.
    if (!valid_index(index)) {
        if (out)
            *out = nullptr;
        return -1;
    }
    *out = g_batch.entries[size_t(index)].adapter;
    return 0;
}

int16_t batch_get_item_status(int16_t index, int16_t* status)
{
    // Answers 0 here without writing `status`, so a caller should give its variable a value
    // beforehand.
    if (g_batch.log_refnum == 0 || !status || g_batch.count() == 0)
        return 0;
    if (!valid_index(index))
        return -1;
    *status = g_batch.entries[size_t(index)].status;
    return 0;
}

int16_t batch_set_item_status(int16_t index, int16_t status, int16_t detail)
{
    if (g_batch.log_refnum == 0 || g_batch.count() == 0)
        return 0;
    if (!valid_index(index))
        return -1;
    g_batch.entries[size_t(index)].status = status;
    g_batch.entries[size_t(index)].status_detail = detail;
    // Refreshing the row is preferred; selecting it is the fallback when no refresh hook is
    // installed.
    if (g_window.refresh_row)
        g_window.refresh_row(index);
    else
        select_row(index);
    return 0;
}

int16_t batch_set_item_setting_name(int16_t index, const char* name)
{
    if (!valid_index(index))
        return -1;
    if (!setting_name_fits(name))
        return -999;
    batch_entry& e = g_batch.entries[size_t(index)];
    // Only a real change makes the item ready again, so giving a finished item the name it already
    // has does not queue it once more. Null counts as the empty name.
    if (std::strncmp(e.setting_name, name ? name : "", 31) != 0) {
        std::strncpy(e.setting_name, name ? name : "", 31);
        e.status = batch_ready;
    }
    // strncpy writes no terminator when the name fills all 31 bytes.
    e.setting_name[31] = '\0';
    select_row(index);
    return 0;
}

int16_t batch_set_item_upload_progress(int16_t index, int16_t value)
{
    return set_field(index, &batch_entry::upload_progress, value);
}

int16_t batch_set_item_upload_state(int16_t index, int16_t value)
{
    return set_field(index, &batch_entry::upload_state, value);
}

int16_t batch_set_item_interlaced(int16_t index, uint8_t value)
{
    return set_field(index, &batch_entry::interlaced, value);
}

int16_t batch_get_item_interlaced(int16_t index, uint8_t* value)
{
    if (!valid_index(index))
        return -1;
    *value = g_batch.entries[size_t(index)].interlaced;
    return 0;
}

int16_t batch_find_item(int16_t item_id)
{
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (g_batch.entries[size_t(i)].item_id == item_id)
            return i;
    return -1;
}

int16_t batch_current_item_id()
{
    // Goes by current_index. g_batch.current_item_id is a separate field, the one release_item and
    // the in and out point commands use.
    return valid_index(g_batch.current_index) ? g_batch.entries[size_t(g_batch.current_index)].item_id : int16_t(0);
}

int16_t batch_find_running_item()
{
    // Searches from the end, so if several items are marked as encoding the last one is answered.
    for (int16_t i = int16_t(g_batch.count() - 1); i >= 0; --i)
        if (g_batch.entries[size_t(i)].status == batch_encoding)
            return i;
    return -1;
}

bool batch_is_multi()
{
    // A single item counts as multi in command-line mode or when it has a group id.
    return g_command_line || g_batch.count() > 1 || (g_batch.count() == 1 && g_batch.entries[0].group_id != 0);
}

namespace {

// The view's time t in its scale s in the source's scale, the remainder rounded to nearest.
int32_t view_to_source(int32_t t, int32_t s, int32_t source_scale)
{
    // Whole seconds and the remainder are converted apart, in 64 bits; adding s / 2 rounds the
    // remainder. With t = 1001, s = 600 and a source scale of 2997, whole is 2997 and part is (401
    // * 2997 + 300) / 600 = 2003, together 5000. s must be above zero.
    const int64_t whole = int64_t(t / s) * source_scale;
    const int64_t part = (int64_t(t % s) * source_scale + s / 2) / s;
    return int32_t(whole + part);
}

// Both commands: the view's time, the stored pair, and the pair made from them applied.
void set_point_here(bool in_point)
{
    int32_t t = 0, s = 0;
    // Refusing a scale of zero or less here protects the divisions in view_to_source.
    if (!media_cur_source || !g_window.view_time || !g_window.view_time(&t, &s) || s <= 0)
        return;
    const int16_t index = batch_find_item(g_batch.current_item_id);
    const int32_t here = view_to_source(t, s, media_cur_source->get_timescale());
    const int32_t duration = media_cur_source->get_duration();
    int32_t in = 0, out = 0;
    // The stored pair is read first because a command changes only one end of it.
    batch_get_item_inout(index, &in, &out);
    if (in_point)
        in = here > 0 ? here : 0;
    else
        out = here;
    if (in <= 0)
        in = 0;
    // An out point that is unset or lies before the in point becomes the end of the source. With a
    // duration of 1000 and a stored range of 200 to 600, an in point at 700 gives 700 to 1000.
    if (out <= 0 || out < in)
        out = duration;
    // The batch record, the open source and the item's stored record get the same pair, and the
    // controls are redrawn only after all three agree.
    g_batch.in_time = in;
    g_batch.out_time = out;
    media_cur_source->set_range(in, out);
    batch_set_item_inout(index, in, out);
    if (g_window.redraw_time_controls)
        g_window.redraw_time_controls();
}

}  // namespace

void batch_set_in_point_here()
{
    set_point_here(true);
}

void batch_set_out_point_here()
{
    set_point_here(false);
}
