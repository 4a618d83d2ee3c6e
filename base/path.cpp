/*
 * Edits paths and names in buffers the caller provides and sizes. Plain char texts end with a NUL;
 * unsigned char texts carry their length in byte 0 and their characters from index 1, so the two
 * kinds cannot be exchanged.
 */
#include "base/path.h"

#include "platform/toolbox/tb_text.h"

#include <cstring>
#include <string>

int path_strip_extension(char* name)
{
    if (!name)
        return 0;
    int length = static_cast<int>(std::strlen(name));
    if (length < 4)
        return length;
    // The scan runs backwards, so the last dot wins: "clip.mov" is cut at index 4 and "a.b.c"
    // becomes "a.b".
    for (int i = length - 1; i >= length - 5 && i >= 0; --i) {
        if (name[i] == '.') {
            name[i] = 0;
            return i;
        }
    }
    return length;
}

void file_name_fit(char* name, const char* suffix, const char* extension, int max_length)
{
    if (!name || !suffix || !extension)
        return;
    std::string in(name);
    std::string sfx(suffix);
    std::string ext(extension);
    const int n = static_cast<int>(in.size());
    const int s = static_cast<int>(sfx.size());
    const int e = static_cast<int>(ext.size());
    std::string out;
    if (n < 5) {
        out = in + sfx + ext;
    } else if (n >= e && in.compare(static_cast<size_t>(n - e), static_cast<size_t>(e), ext) == 0) {
        std::string stem = in.substr(0, static_cast<size_t>(n - e));
        // n already counts the extension. "holiday.mov" with suffix "_1" and a limit of 12 needs
        // 13, so keep is 12 - 2 - 2 - 4 = 4 and the result is "holi.._1.mov", exactly 12
        // characters.
        if (n + s > max_length) {
            int keep = max_length - s - 2 - e;
            stem = stem.substr(0, static_cast<size_t>(keep > 0 ? keep : 0)) + "..";
        }
        out = stem + sfx + ext;
    } else {
        std::string stem = in;
        if (n + s > max_length) {
            int keep = max_length - s - 2;
            // A negative count would turn into a huge size_t and keep the whole stem; with 0 only
            // the ".." remains.
            stem = stem.substr(0, static_cast<size_t>(keep > 0 ? keep : 0)) + "..";
        }
        out = stem + sfx;
    }
    std::memcpy(name, out.c_str(), out.size() + 1);
}

void path_add_backslash(char* path)
{
    if (!path || !*path)
        return;
    size_t length = std::strlen(path);
    if (path[length - 1] != '/') {
        // The separator overwrites the terminator, so a new one follows; the buffer needs room for
        // one more character.
        path[length] = '/';
        path[length + 1] = 0;
    }
}

void path_add_slash(char* path)
{
    path_add_backslash(path);
}

void text_sanitize_file_name(char* name)
{
    if (!name)
        return;
    for (char* c = name; *c; ++c)
        if (*c == ' ' || *c == '#')
            *c = '_';
}

int path_strip_file_name(unsigned char* path)
{
    if (!path)
        return 0;
    // Characters start at index 1, so the index of the last "/" is also the folder's length:
    // "/a/b" has it at 3 and keeps "/a/". Only the length byte changes.
    int length = path[0];
    while (length > 0 && path[length] != '/')
        --length;
    path[0] = static_cast<unsigned char>(length);
    return length;
}

void path_get_file_name(const unsigned char* path, unsigned char* name)
{
    if (!name)
        return;
    // Clearing the result first covers a null path; it also means that name and path must not be
    // the same buffer.
    name[0] = 0;
    if (!path)
        return;
    int start = path[0];
    while (start > 0 && path[start] != '/')
        --start;
    // For "/a/b" start is 3 and the length 4 - 3 = 1, which gives "b"; without a "/" start is 0
    // and the whole text is copied.
    int length = path[0] - start;
    std::memmove(name + 1, path + start + 1, static_cast<size_t>(length));
    name[0] = static_cast<unsigned char>(length);
}

bool name_is_res_sidecar(const unsigned char* name)
{
    if (!name || name[0] <= 4)
        return false;
    unsigned char tail[5] = {4};
    // Copies the last four characters; the length test above keeps this within the name.
    std::memcpy(tail + 1, name + 1 + name[0] - 4, 4);
    static const unsigned char marker[5] = {4, '#', 'R', 'e', 's'};
    // Companions are written as ".#res"; older files may say "#Res". Either is a companion.
    return tb_equal_string(tail, marker, false);
}

int16_t text_identical(const void* a, const void* b, int16_t a_length, int16_t b_length)
{
    return tb_identical_text(a, b, a_length, b_length);
}
