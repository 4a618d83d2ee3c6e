/*
 * Finds the program file and the data folder, and builds paths inside that folder. app_data_folder
 * chooses and makes the folder; the lock, the path builder and, through the latter,
 * prefs_file_spec and app_get_sub_folder all start from it, working the choice out anew on each
 * call. Paths go to the toolbox calls as length-prefixed strings of at most 255 bytes.
 */
#include "base/app_folder.h"

#include "base/error_hook.h"
#include "base/folder.h"
#include "base/text_res.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace {

// Tells the caller that the error has already been reported.
constexpr int16_t error_code_silent = -999;
constexpr int16_t sub_folder_created = -10000;

constexpr int16_t text_folder_not_made = 23115;
constexpr int16_t text_folder_not_found = 23116;
constexpr int16_t message_not_a_folder = 1309;

// The text with its first "%s" replaced by `name` (and no other directive obeyed, since the
// text comes from outside the program).
std::string insert_name(const char* text, const char* name)
{
    std::string out = text;
    // Searched once, so a "%s" inside the inserted name stays as it is; a text without the
    // directive comes back unchanged.
    auto at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

void report_folder_error(int16_t code, int16_t text_id, const char* name)
{
    error_report_text(code, insert_name(text_res_get(text_id), name).c_str());
}

// Empty when neither HOME nor the user database gives a folder; app_data_folder turns that into an
// error.
std::string home_folder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Writes a length byte and then the text, with no terminating zero, so `out` needs room for 256
// bytes. A text of 256 bytes or more is not cut short: it leaves an empty string and answers
// false.
bool fill_pstr(unsigned char* out, const std::string& text)
{
    if (text.size() > 255) {
        out[0] = 0;
        return false;
    }
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
    return true;
}

}  // namespace

int16_t app_get_process_info(app_process_info* info)
{
    if (!info)
        return tb_err_param;
    std::memset(info, 0, sizeof *info);
    char path[PATH_MAX];
    // readlink adds no terminating zero; one byte is held back so that it can be put in below,
    // even when the buffer is full.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0)
        return tb_errno_code(errno);
    path[length] = 0;
    int16_t code = tb_make_fsspec_path(path, &info->app_spec);
    if (code)
        return code;
    const char* leaf = std::strrchr(path, '/');
    fill_pstr(info->name, leaf ? leaf + 1 : path);
    return tb_no_err;
}

int16_t app_data_folder(std::string* folder)
{
    namespace fs = std::filesystem;
    fs::path chosen;
    const char* own = std::getenv("ZENTREL_HOME");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty variable counts as unset. A relative XDG_DATA_HOME is passed over for the home
    // folder, while the program's own variable may be relative and is made absolute below.
    if (own && *own)
        chosen = fs::path(own);
    else if (xdg && *xdg == '/')
        chosen = fs::path(xdg) / "Zentrel";
    else {
        std::string home = home_folder();
        if (home.empty())
            return tb_err_dirnf;
        chosen = fs::path(home) / ".local" / "share" / "Zentrel";
    }
    std::error_code ec;
    chosen = fs::absolute(chosen, ec).lexically_normal();
    if (ec)
        return tb_errno_code(ec.value());
    fs::create_directories(chosen, ec);
    if (ec)
        return tb_errno_code(ec.value());
    if (!fs::is_directory(chosen, ec))
        return tb_err_dirnf;
    std::string text = chosen.string();
    // Normalizing keeps a final "/", so "/data/x/" becomes "/data/x" here; the length test keeps
    // the root "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (folder)
        *folder = text;
    return tb_no_err;
}

int app_data_folder_lock()
{
    std::string folder;
    if (app_data_folder(&folder) != tb_no_err)
        return -1;
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which would
    // hold the lock after it is closed here.
    const int fd = ::open((folder + "/.start-up.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Waits until the lock is free; a signal can interrupt the wait, which is then begun again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

void app_data_folder_unlock(int lock)
{
    // Closing the descriptor drops the lock; the lock file stays. The -1 of a start without a lock
    // is accepted.
    if (lock >= 0)
        ::close(lock);
}

int16_t app_folder_pstr_path(unsigned char* path, const char* file_name)
{
    if (!path || !file_name)
        return tb_err_param;
    // Set first, so a failure to find the data folder leaves an empty string.
    path[0] = 0;
    std::string folder;
    if (int16_t code = app_data_folder(&folder))
        return code;
    std::string full = folder == "/" ? folder + file_name : folder + "/" + file_name;
    return fill_pstr(path, full) ? int16_t(tb_no_err) : int16_t(tb_err_bdnam);
}

int16_t prefs_file_spec(tb_fsspec* file_spec, const char* name)
{
    if (!file_spec || !name)
        return tb_err_param;
    unsigned char path[256];
    if (int16_t code = app_folder_pstr_path(path, name))
        return code;
    int16_t code = tb_make_fsspec(tb_default_vref, 0, path, file_spec);
    // A preferences file that does not exist yet counts as success, so a first start gets its
    // specification too.
    return code == tb_err_fnf ? int16_t(tb_no_err) : code;
}

int16_t app_get_sub_folder(const char* name, tb_fsspec* folder)
{
    if (!name || !folder)
        return tb_err_param;
    unsigned char path[256];
    int16_t code = app_folder_pstr_path(path, name);
    if (code == tb_err_bdnam) {
        report_folder_error(code, text_folder_not_found, name);
        return error_code_silent;
    }
    if (code)
        return code;

    code = tb_make_fsspec(tb_default_vref, 0, path, folder);
    // A missing folder is made at once and answered as new; being a real folder, it skips the
    // shortcut steps below.
    if (code == tb_err_fnf) {
        int32_t unused = 0;
        if (int16_t made = folder_create_fsspec(folder, 0, &unused)) {
            report_folder_error(made, text_folder_not_made, name);
            return error_code_silent;
        }
        return sub_folder_created;
    }
    if (code) {
        report_folder_error(code, text_folder_not_found, name);
        return error_code_silent;
    }

    bool is_folder = false;
    bool aliased = false;
    if ((code = tb_resolve_alias_file(folder, true, &is_folder, &aliased))) {
        report_folder_error(code, text_folder_not_found, name);
        return error_code_silent;
    }
    // Tested after the shortcut is resolved, so a shortcut to a plain file is refused as well.
    if (!is_folder) {
        error_report(-1, message_not_a_folder);
        return error_code_silent;
    }
    return tb_no_err;
}
