#include "app/remote/app_automation.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/app_remote_commands.h"
#include "app/commands/win_process_apply.h"
#include "app/services/app_source_check.h"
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

// A destination text: an FTP address or a folder path with a file name.
constexpr size_t max_destination = 1023;
// A setting document given whole; a setting's document takes 10 to 20 kilobytes.
constexpr size_t max_setting_text = 64 * 1024;
constexpr size_t max_names = 16;
constexpr size_t name_size = 256;
// Without a client for this long after the last has gone, a program the bus started ends.
constexpr uint32_t quiet_ms = 5000;

bool g_on_demand = false;

// What a method answers: 0, or a code with what was wrong, naming the argument.
struct answer {
    int32_t code = 0;
    std::string why;
};

answer refused(const std::string& why)
{
    return answer{com_e_invalidarg, why};
}

answer failed(int16_t error, const std::string& what)
{
    if (error == 0)
        return answer{};
    return answer{com_e_fail, what + " (error " + std::to_string(error) + ")"};
}

// Why `folder` (the argument `name`) is no folder, or empty.
std::string folder_refusal(const char* name, const std::string& folder)
{
    struct stat st {};
    if (folder.empty())
        return std::string(name) + ": no folder was named";
    if (folder.find('\0') != std::string::npos || folder.size() > max_destination)
        return std::string(name) + ": the path is too long or holds a NUL byte";
    if (stat(folder.c_str(), &st) != 0)
        return std::string(name) + ": \"" + folder + "\" cannot be found: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return std::string(name) + ": \"" + folder + "\" is not a folder";
    return std::string();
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
    std::remove(path.c_str());
    return cmd_open_batch(path.c_str());
}

answer batch_ready()
{
    return failed(ensure_batch(), "the batch file of this run could not be opened");
}

answer apply(const std::string& text, bool grouped)
{
    std::vector<std::string> names;
    if (!com_split_names(text, &names))
        return refused("names: at most " + std::to_string(max_names) + " names of at most " +
                       std::to_string(name_size - 1) + " bytes each, separated by \";\"");
    char list[max_names][name_size] = {};
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].find('\0') != std::string::npos || !app_is_plain_setting_name(names[i].c_str()))
            return refused("names: \"" + names[i] + "\" is no setting name (a name holds no \"/\" and is not \".\" "
                           "or \"..\")");
        std::memcpy(list[i], names[i].data(), names[i].size());
        setting_name_fix_case(list[i], name_size);
    }
    if (names.empty())
        return answer{};
    if (!app_batch().apply_settings)
        return answer{com_e_fail, "the batch cannot take settings here"};
    return failed(app_batch().apply_settings(static_cast<int32_t>(names.size()), list, grouped),
                  "the settings could not be applied to the selected items");
}

answer choose_destination(const std::string& folder)
{
    const std::string why = folder_refusal("folder", folder);
    if (!why.empty())
        return refused(why);
    if (answer a = batch_ready(); a.code)
        return a;
    return failed(cmd_choose_default_destination(folder.c_str()),
                  "\"" + folder + "\" could not be made the default destination");
}

answer add(const std::string& path)
{
    const std::string why = app_source_refusal(path);
    if (!why.empty())
        return refused("path: " + why);
    if (answer a = batch_ready(); a.code)
        return a;
    return failed(cmd_add_file(path.c_str(), "", ""), "\"" + path + "\" could not be added");
}

answer start_batch(const std::string& folder, int32_t close_source)
{
    if (!folder.empty()) {
        const std::string why = folder_refusal("folder", folder);
        if (!why.empty())
            return refused(why);
        if (answer a = batch_ready(); a.code)
            return a;
    }
    // The quiet flag stays set until the run ends; a run that does not start clears it.
    app_set_quiet();
    const int16_t error = cmd_start_with_destination(folder.empty() ? nullptr : folder.c_str(), close_source != 0);
    if (error)
        app_clear_quiet();
    return failed(error, "the batch could not be started");
}

// A destination text names an FTP site or a folder by its full path: a relative path would
// depend on where the program happened to start.
answer set_destination_text(const std::string& text)
{
    if (text.size() > max_destination || text.find('\0') != std::string::npos)
        return refused("destination: at most " + std::to_string(max_destination) + " bytes, no NUL byte");
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return refused("destination: holds a control character");
    if (!text.empty() && text.rfind("ftp://", 0) != 0 && text[0] != '/')
        return refused("destination: \"" + text + "\" is neither an ftp:// address nor a full path");
    return failed(cmd_set_destination(text.c_str()), "the destination could not be set");
}

answer apply_custom(const std::string& text)
{
    if (text.empty())
        return refused("setting: empty; give a setting document");
    if (text.size() > max_setting_text || text.find('\0') != std::string::npos)
        return refused("setting: at most " + std::to_string(max_setting_text) + " bytes, no NUL byte");
    const kx_string setting(text.c_str(), static_cast<int32_t>(text.size()));
    return failed(win_process_apply_custom(setting), "setting: the text is no setting document that can be read");
}

// A Stop that closes a running job ends the program once the job has closed.
void stop_job()
{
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
    if (app_is_idle() && g_batch.state == batch_stopped_state)
        app_request_stop(false);
    else
        com_monitor_poke();
}

answer run_method(int32_t slot, const std::string& text, const std::vector<int32_t>& numbers, int32_t* out)
{
    switch (slot) {
    case set_default_destination: return choose_destination(text);
    case apply_settings: return apply(text, true);
    case select_all: cmd_select_all(); return answer{};
    case start: return start_batch(text, numbers.empty() ? 0 : numbers[0]);
    case stop: stop_job(); return answer{};
    case apply_settings_ungrouped: return apply(text, false);
    case apply_custom_setting: return apply_custom(text);
    case set_destination: return set_destination_text(text);
    case add_file: return add(text);
    case clear_batch: clear(); return answer{};
    case quit: app_request_stop(false); return answer{};
    case is_idle: *out = app_is_idle() ? 1 : 0; return answer{};
    default: return answer{com_e_fail, "no such method"};
    }
}

int32_t dispatch(int32_t slot, const std::vector<std::string>& texts, const std::vector<int32_t>& numbers,
                 int32_t* out, std::string* message)
{
    return com_script_call(slot, texts, numbers, out, message);
}

}  // namespace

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
                        int32_t* out, std::string* message)
{
    const std::string text = texts.empty() ? std::string() : texts[0];
    // Every method but IsIdle runs quietly; Start keeps it so until its run ends, Quit ends
    // the program.
    const bool quiet = slot != is_idle;
    if (quiet)
        app_set_quiet();
    const answer a = run_method(slot, text, numbers, out);
    if (quiet && slot != start && slot != quit)
        app_clear_quiet();
    if (message) {
        message->clear();
        if (a.code != 0 && slot >= 0 && slot < static_cast<int32_t>(sizeof g_methods / sizeof g_methods[0]))
            *message = std::string(g_methods[slot].name) + ": " + a.why;
    }
    return a.code;
}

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
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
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
    g_on_demand = on_demand;
    if (com_bus_start(com_bus_name, com_object_path, com_interface, g_methods,
                      static_cast<int32_t>(sizeof g_methods / sizeof g_methods[0]), dispatch) != com_started)
        return 0;
    com_monitor_start(on_quiet, quiet_ms);
    return 1;
}

void com_server_stop(int32_t started)
{
    if (started)
        com_bus_stop();
    g_on_demand = false;
}
