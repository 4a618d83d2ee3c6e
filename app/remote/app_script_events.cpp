#include "app/remote/app_script_events.h"

#include "app/commands/app_commands.h"
#include "app/commands/app_remote_commands.h"
#include "app/commands/win_process_apply.h"
#include "app/commands/win_process_batch.h"
#include "batch/batch_queue.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/process_state.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int16_t param_error = -50;
constexpr int16_t no_memory = -108;
constexpr tb_ostype type_bool = tb_fourcc("bool");
constexpr tb_ostype type_text = tb_fourcc("TEXT");
constexpr tb_ostype type_long = tb_fourcc("long");
constexpr tb_ostype type_fss = tb_fourcc("fss ");
constexpr tb_ostype key_modify = tb_fourcc("aMOD");
constexpr tb_ostype key_plugin_version = tb_fourcc("PlgV");
// The hand-over record the editing application's plug-in sends.
constexpr int32_t handover_size = 308;
// A setting document given whole takes 10 to 20 kilobytes.
constexpr int32_t max_setting_bytes = 64 * 1024;

// The output file of the last start event, for a batch of one item.
tb_fsspec g_start_output{};
bool g_output_given = false;

mode_t kind_of(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A file specification parameter: its whole size, a full path without NULs. A file that does
// not exist yet is still specified (-43 from the specification maker is no error here).
int16_t read_fss(const ae_desc* event, tb_ostype keyword, tb_fsspec* out)
{
    uint8_t bytes[aevent_fss_size] = {};
    int32_t size = 0;
    if (int16_t error = ae_get_param_ptr(event, keyword, type_fss, nullptr, bytes, aevent_fss_size, &size))
        return error;
    const int32_t length = bytes[6];
    if (size != aevent_fss_size || length == 0 || bytes[7] != '/' || std::memchr(bytes + 7, 0, size_t(length)))
        return param_error;
    const std::string path(reinterpret_cast<const char*>(bytes + 7), size_t(length));
    const int16_t made = tb_make_fsspec_path(path.c_str(), out);
    return made == -43 ? 0 : made;
}

// An optional flag: true only when it was read and is set.
bool read_flag(const ae_desc* event, tb_ostype keyword)
{
    uint8_t value = 0;
    int32_t size = 0;
    return ae_get_param_ptr(event, keyword, type_bool, nullptr, &value, 1, &size) == 0 && size == 1 && value != 0;
}

// An optional 32-bit number: `fallback` when it is missing or not four bytes.
int32_t read_long(const ae_desc* event, tb_ostype keyword, int32_t fallback)
{
    int32_t value = 0;
    int32_t size = 0;
    if (ae_get_param_ptr(event, keyword, type_long, nullptr, &value, sizeof value, &size) != 0 || size != 4)
        return fallback;
    return value;
}

// The start event's destination: a folder for a batch of several items (made the default),
// else the output file itself, in a folder that exists.
int16_t take_destination(const tb_fsspec& destination)
{
    const std::string path = media_pstr(destination.name);
    if (batch_is_multi()) {
        if (kind_of(path) != S_IFDIR)
            return tb_err_dirnf;
        return batch_set_default_dest(destination);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (kind_of(path) == S_IFDIR || kind_of(folder) != S_IFDIR)
        return tb_err_dirnf;
    g_start_output = destination;
    g_output_given = true;
    return 0;
}

struct name_list {
    char entries[aevent_max_names][256];
};

// A settings list: every item a setting's name; an item that cannot be read as text is an
// empty entry. A list of more names than the entries hold, a name that does not fit its
// entry or one that could reach outside the settings folder is refused whole.
int16_t read_names(const ae_desc* event, name_list& names, int32_t* count)
{
    ae_desc list;
    if (int16_t error = ae_get_param_desc(event, ae_key_direct, ae_type_list, &list))
        return error;
    if (int16_t error = ae_count_items(&list, count))
        return error;
    if (*count < 0 || *count > aevent_max_names)
        return param_error;
    for (int32_t i = 0; i < *count; ++i) {
        int32_t size = 0;
        char* name = names.entries[i];
        if (ae_get_nth_ptr(&list, i + 1, type_text, nullptr, nullptr, name, 255, &size) != 0) {
            name[0] = 0;
            continue;
        }
        if (size > 255)
            return param_error;
        name[size] = 0;
        if (std::strlen(name) != size_t(size) || !app_is_plain_setting_name(name))
            return param_error;
        setting_name_fix_case(name, 256);
    }
    return 0;
}

int16_t apply_list(const ae_desc* event, bool grouped)
{
    g_output_given = false;
    auto names = std::make_unique<name_list>();
    int32_t count = 0;
    if (int16_t error = read_names(event, *names, &count))
        return error;
    return win_proc_apply_settings(count, names->entries, grouped);
}

// Runs a batch command with the quiet flag set: no dialog waits for the other program.
template <class F>
int16_t quietly(F command)
{
    app_set_quiet();
    const int16_t result = command();
    app_clear_quiet();
    return result;
}

}  // namespace

int16_t aevent_HandleCompress(const ae_desc* event, ae_desc*, intptr_t)
{
    if (!batch_can_start())
        return 0;
    const bool close_source = read_flag(event, aevent_id("cln"));
    tb_fsspec destination{};
    const int16_t read = read_fss(event, aevent_id("dst"), &destination);
    // A destination that was sent but cannot be used stops the start: the output would go
    // elsewhere.
    if (read != 0 && read != ae_err_not_found)
        return read;
    g_output_given = false;
    if (read == 0)
        if (int16_t error = take_destination(destination))
            return error;
    app_set_close_source(close_source);
    // The quiet flag stays set until the run ends; a run that does not start clears it.
    app_set_quiet();
    const int16_t error = cmd_start();
    if (error) {
        app_clear_quiet();
        g_output_given = false;
    }
    return error;
}

int16_t aevent_apply_settings(const ae_desc* event, ae_desc*, intptr_t)
{
    return apply_list(event, false);
}

int16_t aevent_apply_alternates(const ae_desc* event, ae_desc*, intptr_t)
{
    return apply_list(event, true);
}

int16_t aevent_custom_setting(const ae_desc* event, ae_desc*, intptr_t)
{
    int32_t size = 0;
    if (int16_t error = ae_get_param_ptr(event, ae_key_direct, type_text, nullptr, nullptr, 0, &size))
        return error;
    if (size <= 0 || size > max_setting_bytes)
        return param_error;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size_t(size) + 1]);
    if (!copy)
        return no_memory;
    ae_get_param_ptr(event, ae_key_direct, type_text, nullptr, copy.get(), size, &size);
    copy[size_t(size)] = 0;
    if (std::memchr(copy.get(), 0, size_t(size)))
        return param_error;
    const kx_string text(copy.get(), size);
    return read_flag(event, key_modify) ? win_process_apply_setting_to_selected(text) : win_process_apply_custom(text);
}

int16_t aevent_add_file(const ae_desc* event, ae_desc*, intptr_t)
{
    tb_fsspec file{};
    if (int16_t error = read_fss(event, ae_key_direct, &file))
        return error;
    const std::string path = media_pstr(file.name);
    const mode_t kind = kind_of(path);
    if (kind == 0)
        return -43;
    if (kind != S_IFREG)
        return tb_err_not_file;
    // A file the batch cannot take is said to be so, not passed over in silence.
    return quietly([&] { return win_process_add_file(path.c_str(), "", ""); });
}

int16_t aevent_clear(const ae_desc*, ae_desc*, intptr_t)
{
    return quietly([] {
        win_process_select_all();
        return win_process_remove_selected();
    });
}

int16_t aevent_select_all(const ae_desc*, ae_desc*, intptr_t)
{
    return quietly([] {
        win_process_select_all();
        return int16_t(0);
    });
}

int16_t aevent_destination(const ae_desc* event, ae_desc*, intptr_t)
{
    tb_fsspec folder{};
    if (int16_t error = read_fss(event, ae_key_direct, &folder))
        return error;
    if (kind_of(media_pstr(folder.name)) != S_IFDIR)
        return tb_err_dirnf;
    return quietly([&] { return batch_set_default_dest(folder); });
}

int16_t aevent_ready(const ae_desc*, ae_desc* reply, intptr_t)
{
    const uint8_t ready = process_is_busy() ? 0 : 1;
    return ae_put_param_ptr(reply, ae_key_direct, type_bool, &ready, 1);
}

// The hand-over open of the editing application's plug-in: the record is checked, but the
// bridge that opens it is not part of this program yet, so the event is not handled.
int16_t aevent_nle_open(const ae_desc* event, ae_desc*, intptr_t)
{
    if (read_long(event, key_plugin_version, 0) == 2)
        return 0;
    ae_desc list;
    int32_t count = 0;
    if (ae_get_param_desc(event, ae_key_direct, ae_type_list, &list) != 0 || ae_count_items(&list, &count) != 0 ||
        count != 1)
        return 0;
    uint8_t record[handover_size] = {};
    int32_t size = 0;
    if (int16_t error = ae_get_nth_ptr(&list, 1, type_long, nullptr, nullptr, record, handover_size, &size))
        return error;
    if (size > handover_size)
        return param_error;
    return ae_err_not_handled;
}

// Closing the source belongs to the input window, which is not part of this program yet.
int16_t aevent_nle_close(const ae_desc*, ae_desc*, intptr_t)
{
    return ae_err_not_handled;
}

int16_t aevent_qtx_open(const ae_desc* event, ae_desc*, intptr_t)
{
    read_long(event, key_plugin_version, 0);
    return 0;
}

int16_t aevent_qtx_close(const ae_desc* event, ae_desc* reply, intptr_t refcon)
{
    return aevent_nle_close(event, reply, refcon);
}

namespace {

int16_t aevent_nothing(const ae_desc*, ae_desc*, intptr_t)
{
    return 0;
}

}  // namespace

void aevent_install()
{
    const struct {
        tb_ostype id;
        ae_handler handler;
    } table[] = {
        {aevent_id("Sta"), aevent_HandleCompress}, {aevent_id("Set"), aevent_apply_settings},
        {aevent_id("Alt"), aevent_apply_alternates}, {aevent_id("Cus"), aevent_custom_setting},
        {aevent_id("Add"), aevent_add_file},        {aevent_id("Clr"), aevent_clear},
        {aevent_id("Sal"), aevent_select_all},      {aevent_id("Dst"), aevent_destination},
        {aevent_id("Rdy"), aevent_ready},           {aevent_id("PMo"), aevent_nle_open},
        {aevent_id("PMc"), aevent_nle_close},       {aevent_id("QXo"), aevent_qtx_open},
        {aevent_id("QXc"), aevent_qtx_close},       {aevent_id("AFd"), aevent_nothing},
        {aevent_id("ARd"), aevent_nothing},         {aevent_id("GFd"), aevent_nothing},
        {aevent_id("GRd"), aevent_nothing},         {aevent_id("CDt"), aevent_nothing},
    };
    for (const auto& entry : table)
        ae_install_handler(aevent_class, entry.id, entry.handler, 0, false);
    engine_batch().take_event_output = aevent_take_output;
}

bool aevent_take_output(tb_fsspec* out)
{
    if (!g_output_given || !out)
        return false;
    *out = g_start_output;
    g_output_given = false;
    return true;
}

bool aevent_pack_fss(const char* path, uint8_t out[aevent_fss_size])
{
    const size_t length = path ? std::strlen(path) : 0;
    if (length == 0 || length > 255)
        return false;
    std::memset(out, 0, aevent_fss_size);
    const auto volume = static_cast<uint16_t>(tb_default_vref);
    out[0] = uint8_t(volume & 0xFF);
    out[1] = uint8_t(volume >> 8);
    out[6] = uint8_t(length);
    std::memcpy(out + 7, path, length);
    return true;
}
