/*
 * Finds the settings folder, keeps its location for later calls, and walks it for callers that
 * need its contents. The walk gets the folder through settings_get_folder, so both use the same
 * cached spec until settings_folder_forget drops it. The other functions keep no state: they check
 * a setting's name and take paths apart.
 */
#include "settings/settings_folder.h"

#include <cstring>

#include "base/app_folder.h"
#include "base/error_hook.h"
#include "base/path.h"

namespace {

constexpr int16_t error_code_silent = -999;

tb_fsspec g_folder_cache{};
bool g_folder_known = false;

}  // namespace

int16_t settings_get_folder(tb_fsspec* out)
{
    if (!out)
        return -50;
    if (g_folder_known) {
        *out = g_folder_cache;
        return 0;
    }
    const int16_t error = app_get_sub_folder(settings_folder_name, out);
    if (error == 0) {
        // A folder made just now gives settings_folder_new, not 0, so it stays uncached and the
        // next call looks it up again.
        g_folder_cache = *out;
        g_folder_known = true;
    }
    return error;
}

void settings_folder_forget()
{
    g_folder_known = false;
    g_folder_cache = tb_fsspec{};
}

int16_t settings_walk_folder(void* user_data, folder_walk_fn callback)
{
    tb_fsspec folder{};
    const int16_t error = settings_get_folder(&folder);
    // settings_folder_new is no failure here: the folder exists and can be walked.
    if (error != 0 && error != settings_folder_new) {
        error_report(error, settings_message_folder_unreadable);
        return error_code_silent;
    }
    const int16_t walked = folder_walk_fsspec(&folder, settings_walk_depth, callback, user_data);
    if (walked != 0) {
        error_report(walked, settings_message_folder_unreadable);
        return error_code_silent;
    }
    return 0;
}

bool settings_name_is_valid(const char* name)
{
    if (!name || !name[0])
        return false;
    const std::size_t length = std::strlen(name);
    if (length > 255 || std::strchr(name, '/'))
        return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

void settings_path_last_component(const unsigned char* path, char* out)
{
    unsigned char name[256];
    path_get_file_name(path, name);
    // The length byte is at most 255, so the terminator lands at out[255] at the latest.
    std::memcpy(out, name + 1, name[0]);
    out[name[0]] = '\0';
}

std::string settings_path_text(const unsigned char* path)
{
    return std::string(reinterpret_cast<const char*>(path + 1), path[0]);
}

std::string settings_path_parent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a"; "/a" gives an empty text, as nothing precedes its only slash.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
