/*
 * Serves the program's automation methods on the session bus by turning each call into an
 * application command. com_server_start gives the bus the method table and dispatch;
 * com_script_call then picks a helper by slot, and the helpers check the caller's text, open a
 * batch where one is needed and reduce the command's error to a reply code. Commands run under the
 * quiet flag, which a started run keeps after its call has returned. Separate functions handle the
 * service file, and a monitor callback ends a program that the bus started.
 */
#include "app/remote/app_automation.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/app_remote_commands.h"
#include "app/commands/win_process_apply.h"
#include "batch/batch_queue.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "platform/com/com_server.h"
#include "platform/support/support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The methods of IZentrel, in its slot order.
enum slot : int32_t {
    // These values follow the rows of g_methods; a method added, removed or moved in one must
    // change the same way in the other, or calls reach the wrong command.
    set_default_destination,
    apply_settings,
    select_all,
    start,
    stop,
    apply_settings_ungrouped,
    apply_custom_setting,
    set_destination,
    add_file,
    clear_batch,
    is_idle,
    quit,
};

// Each row holds the name, argument types, argument names and result type. "si" for Start is a
// text and a number, which arrive as texts[0] and numbers[0].
const com_method g_methods[] = {
    {"SetDefaultDestination", "s", "folder", ""},
    {"ApplySettings", "s", "names", ""},
    {"SelectAll", "", "", ""},
    {"Start", "si", "folder,closeSource", ""},
    {"Stop", "", "", ""},
    {"ApplySettingsUngrouped", "s", "names", ""},
    {"ApplyCustomSetting", "s", "setting", ""},
    {"SetDestination", "s", "destination", ""},
    {"AddFile", "s", "path", ""},
    {"ClearBatch", "", "", ""},
    {"IsIdle", "", "", "i"},
    {"Quit", "", "", ""},
};

// The longest path a caller may give: what a file record (tb_fsspec) holds.
constexpr size_t max_path = 1023;
// A destination text: an FTP address or a folder path with a file name.
constexpr size_t max_destination = 1023;
// A setting document given whole; a setting's document takes 10 to 20 kilobytes.
constexpr size_t max_setting_text = 64 * 1024;
constexpr size_t max_names = 16;
constexpr size_t name_size = 256;
// Without a client for this long after the last has gone, a program the bus started ends.
constexpr uint32_t quiet_ms = 5000;

// Set by com_server_start. While it is false on_quiet does nothing, so a program not started by
// the bus outlives its clients.
bool g_on_demand = false;

// A zero byte is refused because c_str() would end there, and the path used would be shorter than
// the one checked.
bool is_path(const std::string& text)
{
    return !text.empty() && text.size() <= max_path && text.find('\0') == std::string::npos;
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// read is of no kind.
bool is_kind(const std::string& path, mode_t kind)
{
    struct stat st {};
    return is_path(path) && stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// A caller's batch goes into a batch file of this run's own when none is open.
int16_t ensure_batch()
{
    if (g_batch.has_list && g_batch.log_refnum != 0)
        return 0;
    char folder[1024] = {};
    if (int16_t error = media_temp_folder(folder, sizeof folder))
        return error;
    const std::string path = std::string(folder) + "/automation.batch";
    // The file name is fixed, so one left by an earlier run is removed first to keep its entries
    // out of this batch. A missing file is no error here.
    std::remove(path.c_str());
    return cmd_open_batch(path.c_str());
}

int32_t result_of(int16_t error)
{
    // Every application error becomes the same code, so the caller learns that the command failed
    // but not why.
    return error == 0 ? 0 : com_e_fail;
}

// All names are checked and copied before the batch is touched, so one bad name among several
// means that none is applied. An empty text succeeds without doing anything.
int32_t apply(const std::string& text, bool grouped)
{
    std::vector<std::string> names;
    if (!com_split_names(text, &names))
        return com_e_invalidarg;
    char list[max_names][name_size] = {};
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].find('\0') != std::string::npos || !app_is_plain_setting_name(names[i].c_str()))
            return com_e_invalidarg;
        // com_split_names has limited the list to 16 names of at most 255 bytes, so the copy fits
        // and the zeroed array supplies the terminator.
        std::memcpy(list[i], names[i].data(), names[i].size());
        setting_name_fix_case(list[i], name_size);
    }
    if (names.empty())
        return 0;
    if (!app_batch().apply_settings)
        return com_e_fail;
    return result_of(app_batch().apply_settings(static_cast<int32_t>(names.size()), list, grouped));
}

int32_t choose_destination(const std::string& folder)
{
    if (!is_kind(folder, S_IFDIR))
        return com_e_invalidarg;
    if (int16_t error = ensure_batch())
        return result_of(error);
    return result_of(cmd_choose_default_destination(folder.c_str()));
}

int32_t add(const std::string& path)
{
    if (!is_kind(path, S_IFREG))
        return com_e_invalidarg;
    if (int16_t error = ensure_batch())
        return result_of(error);
    return result_of(cmd_add_file(path.c_str(), "", ""));
}

int32_t start_batch(const std::string& folder, int32_t close_source)
{
    // An empty folder means no destination was given: no batch is opened for it and the command
    // receives null.
    if (!folder.empty()) {
        if (!is_kind(folder, S_IFDIR))
            return com_e_invalidarg;
        if (int16_t error = ensure_batch())
            return result_of(error);
    }
    // The quiet flag stays set until the run ends; a run that does not start clears it.
    app_set_quiet();
    const int16_t error = cmd_start_with_destination(folder.empty() ? nullptr : folder.c_str(), close_source != 0);
    if (error)
        app_clear_quiet();
    return result_of(error);
}

// A destination text names an FTP site or a folder by its full path: a relative path would
// depend on where the program happened to start.
int32_t set_destination_text(const std::string& text)
{
    if (text.size() > max_destination || text.find('\0') != std::string::npos)
        return com_e_invalidarg;
    // The bytes are read as unsigned so that UTF-8 letters pass: 0xC3 would be negative as a
    // signed char and fall below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return com_e_invalidarg;
    // Searching backwards from position 0 tests only the start of the text. "/clips/a.mov" passes,
    // "clips/a.mov" is refused, and an empty text goes through to the command.
    if (!text.empty() && text.rfind("ftp://", 0) != 0 && text[0] != '/')
        return com_e_invalidarg;
    return result_of(cmd_set_destination(text.c_str()));
}

int32_t apply_custom(const std::string& text)
{
    if (text.empty() || text.size() > max_setting_text || text.find('\0') != std::string::npos)
        return com_e_invalidarg;
    const kx_string setting(text.c_str(), static_cast<int32_t>(text.size()));
    return result_of(win_process_apply_custom(setting));
}

// A Stop that closes a running job ends the program once the job has closed.
void stop_job()
{
    // With no job running, Stop does nothing and the program stays open.
    if (process_is_busy())
        app_request_stop(false);
}

void clear()
{
    cmd_select_all();
    cmd_remove_selected(false);
}

// What the monitor asks once the last client has gone and all is quiet: a program the bus
// started ends when no job runs, and asks again later while one does.
void on_quiet()
{
    if (!g_on_demand)
        return;
    // Both must hold: the application is idle and the batch has stopped. Otherwise the monitor is
    // poked so that the question comes up again.
    if (app_is_idle() && g_batch.state == batch_stopped_state)
        app_request_stop(false);
    else
        com_monitor_poke();
}

int32_t dispatch(int32_t slot, const std::vector<std::string>& texts, const std::vector<int32_t>& numbers,
                 int32_t* out)
{
    return com_script_call(slot, texts, numbers, out);
}

}  // namespace

// Cuts at each ";": "a;;b;" gives "a", "" and "b", because after the final ";" begin equals the
// length and the loop ends. On false the list holds the parts taken so far, so callers must not
// use it.
bool com_split_names(const std::string& text, std::vector<std::string>* names)
{
    names->clear();
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find(';', begin);
        const std::string part = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (names->size() == max_names || part.size() >= name_size)
            return false;
        names->push_back(part);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return true;
}

int32_t com_script_call(int32_t slot, const std::vector<std::string>& texts, const std::vector<int32_t>& numbers,
                        int32_t* out)
{
    const std::string text = texts.empty() ? std::string() : texts[0];
    // Answered before the quiet flag is touched, so a client polling during a run does not clear
    // the flag that the run relies on. Only this slot writes to out.
    if (slot == is_idle) {
        *out = app_is_idle() ? 1 : 0;
        return 0;
    }
    app_set_quiet();
    int32_t result = 0;
    switch (slot) {
    case set_default_destination: result = choose_destination(text); break;
    case apply_settings: result = apply(text, true); break;
    case select_all: cmd_select_all(); break;
    // Returns past the app_clear_quiet below, so that the flag outlasts the call once a run has
    // begun.
    case start: return start_batch(text, numbers.empty() ? 0 : numbers[0]);
    case stop: stop_job(); break;
    case apply_settings_ungrouped: result = apply(text, false); break;
    case apply_custom_setting: result = apply_custom(text); break;
    case set_destination: result = set_destination_text(text); break;
    case add_file: result = add(text); break;
    case clear_batch: clear(); break;
    case quit: app_request_stop(false); return 0;
    default: result = com_e_fail; break;
    }
    app_clear_quiet();
    return result;
}

// Quotes separate words just as blanks do, so a quoted "-RegServer" is found too. The whole word
// after the dash or slash must match, and the first match decides; a null line counts as empty.
int32_t com_registration_word(const char* command_line)
{
    const std::string line = command_line ? command_line : "";
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '"'))
            ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '"')
            ++end;
        const std::string word = line.substr(at, end - at);
        if (word.size() > 1 && (word[0] == '-' || word[0] == '/')) {
            std::string name = word.substr(1);
            for (char& c : name)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (name == "unregserver")
                return -1;
            if (name == "regserver")
                return 1;
        }
        // The word is never empty unless the line has ended, so each pass moves forward and the
        // loop finishes.
        at = end;
    }
    return 0;
}

int32_t com_update_registry(bool reg)
{
    if (!reg) {
        const int32_t error = com_service_file_remove(com_bus_name);
        if (error)
            std::fprintf(stderr, "zentrel: %s could not be removed: %s\n", com_service_file_path(com_bus_name).c_str(),
                         std::strerror(error));
        return error;
    }
    char program[4096] = {};
    // readlink adds no terminator; the zeroed buffer with one byte held back provides it. The
    // service file names the program by this path, so a moved program has to be registered again.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    // A length of 0 need not set errno, so ENOENT stands in to keep the result from reading as
    // success.
    if (length <= 0)
        return errno ? errno : ENOENT;
    const int32_t error = com_service_file_write(com_bus_name, program, "-noquit -automation");
    if (error)
        std::fprintf(stderr, "zentrel: %s could not be written: %s\n", com_service_file_path(com_bus_name).c_str(),
                     std::strerror(error));
    return error;
}

int32_t com_server_start(bool on_demand)
{
    // Stored before the bus and the monitor start, so that on_quiet finds it set from its first
    // call.
    g_on_demand = on_demand;
    if (com_bus_start(com_bus_name, com_object_path, com_interface, g_methods,
                      static_cast<int32_t>(sizeof g_methods / sizeof g_methods[0]), dispatch) != com_started)
        return 0;
    com_monitor_start(on_quiet, quiet_ms);
    return 1;
}

void com_server_stop(int32_t started)
{
    // Takes the result of com_server_start: after a 0 there is no bus service to stop, but the
    // on-demand flag is reset either way.
    if (started)
        com_bus_stop();
    g_on_demand = false;
}
