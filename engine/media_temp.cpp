#include "engine/media_out.h"
#include "platform/support/support_files.h"
#include "platform/toolbox/tb_resources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each run keeps its temporary files in a folder of its own, "run-XXXXXX" in the private
// folder, holding a lock on the file ".owner" inside for as long as the process lives. The
// lock goes with the process however it ends (SIGKILL included), so a later start tells the
// folders of ended runs from those of runs still going and removes only the former. A folder
// is made as "new-XXXXXX", locked, then renamed: a "run-" folder always has its owner's lock.
// A sweep removes a folder only while it holds that lock itself, and a start that loses its
// half-made folder to a sweep (the folder or its owner file gone, the lock taken) makes
// another: so a start killed halfway leaves nothing for longer than the next start.
constexpr const char* run_prefix = "run-";
constexpr const char* new_prefix = "new-";
constexpr const char* owner_file = ".owner";
// How often a start makes its folder again after a sweep took the half-made one.
constexpr int make_attempts = 4;

// Never destroyed: the exit handlers that remove the files run after static destructors may
// have run.
std::vector<std::string>& temp_files()
{
    static auto* files = new std::vector<std::string>();
    return *files;
}

std::string g_run_folder;
int g_owner_fd = -1;

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Removes a folder this program made and everything in it; links are removed, never followed.
void remove_tree(const std::string& folder)
{
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(path);
            else
                ::unlink(path.c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

const char* base_name(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Removes the folder of an ended run: one whose owner file is missing, or whose lock no living
// process holds. The lock is held while the folder goes, so that a start that has only just
// opened that owner file cannot take it meanwhile. True when the folder was an ended run's.
bool remove_if_ended(const std::string& folder)
{
    const int fd = ::open((folder + "/" + owner_file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            return false;
        // A "run-" folder always had its owner file: without one, nobody owns it. A half-made
        // "new-" folder goes only while it is empty: the start that is making it finds it gone
        // and makes another, and once its owner file exists the folder stays.
        if (starts_with(base_name(folder), run_prefix))
            remove_tree(folder);
        return ::rmdir(folder.c_str()) == 0 || errno == ENOENT;
    }
    const bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ended)
        remove_tree(folder);
    ::close(fd);
    return ended;
}

void end_run_at_exit()
{
    media_temp_end_run();
}

// One try at "new-XXXXXX" with its owner file locked, renamed to "run-XXXXXX"; the locked
// owner file's descriptor, -1 when a sweep took the half-made folder (try again), or an error
// as a negative code below -1.
int make_run_folder_once(const std::string& base, std::string* run)
{
    std::string made = base + "/" + new_prefix + "XXXXXX";
    if (!::mkdtemp(made.data()))
        return errno == ENOSPC ? -34 : -36;
    const int fd = ::open((made + "/" + owner_file).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == ENOENT ? -1 : -36;
    // A sweep that opened the file first holds the lock, or has unlinked the file already.
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return -1;
    }
    *run = base + "/" + run_prefix + made.substr(made.size() - 6);
    if (::rename(made.c_str(), run->c_str()) != 0) {
        ::close(fd);
        remove_tree(made);
        return -36;
    }
    return fd;
}

// Makes this run's folder, again when a sweep took a half-made one.
int16_t make_run_folder(const std::string& base)
{
    std::string run;
    int fd = -1;
    for (int attempt = 0; attempt < make_attempts && fd == -1; ++attempt)
        fd = make_run_folder_once(base, &run);
    if (fd < 0)
        return int16_t(fd == -1 ? -36 : fd);
    g_owner_fd = fd;
    g_run_folder = run;
    // Everything in it goes when the run ends: its resource files (the batch file of a
    // "file" job) need not be forced to the disk.
    tb_res_set_scratch_folder(run.c_str());
    std::atexit(end_run_at_exit);
    return 0;
}

}  // namespace

// $TMPDIR/zentrel-<uid>, mode 0700, owned by this user and no link: a folder someone else
// made or links elsewhere is refused rather than written into.
int16_t media_temp_private_folder(char* out, int32_t size)
{
    return support_private_temp_folder(out, size);
}

int16_t media_temp_folder(char* out, int32_t size)
{
    if (g_run_folder.empty()) {
        char base[1024];
        if (int16_t error = media_temp_private_folder(base, sizeof base))
            return error;
        if (int16_t error = make_run_folder(base))
            return error;
    }
    if (g_run_folder.size() + 1 > static_cast<size_t>(size))
        return -37;
    std::snprintf(out, static_cast<size_t>(size), "%s", g_run_folder.c_str());
    return 0;
}

int32_t media_temp_sweep()
{
    char base[1024];
    if (media_temp_private_folder(base, sizeof base) != 0)
        return 0;
    std::vector<std::string> candidates;
    if (DIR* dir = ::opendir(base)) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string path = std::string(base) + "/" + e->d_name;
            if (path == g_run_folder || !(starts_with(e->d_name, run_prefix) || starts_with(e->d_name, new_prefix)))
                continue;
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
                candidates.push_back(path);
        }
        ::closedir(dir);
    }
    int32_t removed = 0;
    for (const std::string& folder : candidates)
        removed += remove_if_ended(folder) ? 1 : 0;
    return removed;
}

void media_temp_end_run()
{
    media_temp_forget_all();
    if (g_run_folder.empty())
        return;
    remove_tree(g_run_folder);
    g_run_folder.clear();
    tb_res_set_scratch_folder(nullptr);
    if (g_owner_fd >= 0)
        ::close(g_owner_fd);
    g_owner_fd = -1;
}

// Makes a new empty file "<stem>XXXXXX<extension>" in this run's folder and remembers it; the
// six characters are random, so no two jobs of the run meet.
int16_t media_temp_file(const char* stem, const char* extension, char* out, int32_t size)
{
    char folder[1024];
    if (int16_t error = media_temp_folder(folder, sizeof folder))
        return error;
    const std::string path = std::string(folder) + "/" + stem + "XXXXXX" + extension;
    if (path.size() + 1 > static_cast<size_t>(size))
        return -37;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(extension)));
    if (fd < 0)
        return -48;
    ::close(fd);
    std::snprintf(out, static_cast<size_t>(size), "%s", name.data());
    temp_files().push_back(name.data());
    return 0;
}

void media_temp_register(const char* path)
{
    temp_files().push_back(path);
}

// Removes every temporary file of the job, with its resource companion.
void media_temp_forget_all()
{
    for (const std::string& path : temp_files()) {
        ::unlink(path.c_str());
        ::unlink((path + ".#res").c_str());
    }
    temp_files().clear();
}

int32_t media_temp_count()
{
    return static_cast<int32_t>(temp_files().size());
}
