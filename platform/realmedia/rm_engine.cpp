#include "platform/realmedia/rm_engine.h"

namespace {

std::vector<std::string> g_paths;

}  // namespace

int32_t rm_set_dll_access_path(const char* block, int32_t size)
{
    g_paths.clear();
    if (!block || size <= 0)
        return rm_fail;
    // Entries end at their NUL; an empty entry (or the block's end) ends the list.
    int32_t at = 0;
    while (at < size && block[at] != '\0') {
        int32_t end = at;
        while (end < size && block[end] != '\0')
            ++end;
        if (end == size)
            return rm_fail;  // an entry without its NUL
        g_paths.emplace_back(block + at, block + end);
        at = end + 1;
    }
    return rm_ok;
}

const std::vector<std::string>& rm_dll_access_paths() { return g_paths; }
