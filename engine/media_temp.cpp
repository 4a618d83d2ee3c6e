#include "engine/media_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& temp_files()
{
    static std::vector<std::string> files;
    return files;
}

}  // namespace

// $TMPDIR/zentrel-<uid>, mode 0700, owned by this user and no link: a folder someone else
// made or links elsewhere is refused rather than written into.
int16_t media_temp_folder(char* out, int32_t size)
{
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    const std::string folder = std::string(base) + "/zentrel-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return -36;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return -54;
    if (folder.size() + 1 > static_cast<size_t>(size))
        return -37;
    std::snprintf(out, static_cast<size_t>(size), "%s", folder.c_str());
    return 0;
}

// Makes a new empty file "<stem>XXXXXX<extension>" in the private folder and remembers it; the
// six characters are random, so copies of the program running at once never meet.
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
