// Texts by number from the application's resource file.
#include "base/text_res.h"

#include "base/mac_roman.h"
#include "platform/toolbox/tb_resources.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Positive while the file is open. Only app_res_open sets it, and app_res_close returns it to 0.
int16_t g_app_res_file = 0;
char g_text_buffer[text_res_buffer_size];
unsigned char g_pstr_buffer[text_res_buffer_size];

constexpr tb_ostype text_type = tb_fourcc("TXTs");
constexpr tb_ostype list_type = tb_fourcc("STR#");
constexpr const char* app_file_name = "zentrel";

// The folder of the running program.
std::string program_folder()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned count.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// How many bytes of a text of `length` bytes fit `room` bytes, never ending inside a UTF-8
// sequence.
size_t fitting_length(const char* text, size_t length, size_t room)
{
    if (length <= room)
        return length;
    // If the first byte left out is a continuation byte, the cut lies inside a sequence and moves
    // back to its lead byte. For the bytes 61 C3 A9 and a room of 2, byte 2 is A9, so the cut
    // moves to 1 and only "a" is kept.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

}  // namespace

int16_t app_res_file()
{
    return g_app_res_file;
}

tb_handle app_res_get_named(uint32_t type, const char* name)
{
    // A null name is given length 256 so that the test for overlong names refuses it as well.
    const size_t length = name ? std::strlen(name) : 256;
    if (length > 255 || app_res_open() != 0 || app_res_file() <= 0)
        return nullptr;
    unsigned char pascal_name[256];
    pascal_name[0] = static_cast<unsigned char>(length);
    std::memcpy(pascal_name + 1, name, length);
    const int16_t saved = tb_res_current();
    // The get1 lookup searches the current file only, so the application's file has to be current
    // during it.
    tb_res_use(app_res_file());
    tb_handle h = tb_get1_named_resource(type, pascal_name);
    tb_res_use(saved);
    return h;
}

int16_t app_res_open()
{
    // A repeated call returns here without making the file current again; code that needs it
    // current must call tb_res_use itself.
    if (g_app_res_file > 0)
        return tb_no_err;
    std::string path = program_folder() + "/" + app_file_name;
    // A file specification holds at most 255 bytes of path; a deeper program folder is reached
    // through the process's own short name for an open handle to it.
    static const int folder_handle = open(program_folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The handle is opened once and stays open, because the short path is valid only as long as it
    // is. With handle 5 the path is "/proc/self/fd/5/zentrel", 23 bytes whatever the depth of the
    // folder.
    if (path.size() > 255 && folder_handle >= 0)
        path = "/proc/self/fd/" + std::to_string(folder_handle) + "/" + app_file_name;
    if (path.size() > 255)
        return tb_err_bdnam;
    tb_fsspec file_spec{};
    file_spec.name[0] = static_cast<unsigned char>(path.size());
    std::memcpy(file_spec.name + 1, path.data(), path.size());
    int16_t ref = tb_res_open(&file_spec, tb_perm_read);
    // After a failed open the reference stays 0, so the next call tries again.
    if (ref > 0)
        g_app_res_file = ref;
    return tb_res_error();
}

void app_res_close()
{
    if (g_app_res_file > 0)
        tb_res_close(g_app_res_file);
    // With the reference at 0, the next text load opens the file again.
    g_app_res_file = 0;
}

namespace {

// Resource `id` of `type` from the application's resource file, leaving the current resource
// file as it was; null with the error when there is none.
tb_handle app_resource(tb_ostype type, int16_t id, int16_t* err)
{
    // Taken before app_res_open, since a first open changes the current file.
    int16_t saved = tb_res_current();
    *err = app_res_open();
    tb_handle h = nullptr;
    if (*err == tb_no_err) {
        tb_res_use(g_app_res_file);
        h = tb_get_resource(type, id);
        *err = tb_res_error();
    }
    tb_res_use(saved);
    if (h && *err == tb_no_err)
        return h;
    // A null handle without an error is reported as not found, so callers can test the handle
    // alone and return the code as a failure.
    if (*err == tb_no_err)
        *err = tb_err_res_not_found;
    return nullptr;
}

// Copies `length` bytes of text into the buffer as far as they fit, shown in the Windows set.
void copy_shown(const char* text, size_t length, char* buffer, int32_t size)
{
    // One byte is kept for the terminator, so a size of 1 gives an empty text. Callers have
    // already refused sizes of 0 or less, which would wrap around here.
    size_t room = static_cast<size_t>(std::min(size, text_res_buffer_size) - 1);
    length = fitting_length(text, length, room);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    text_mac_to_ansi(buffer);
}

}  // namespace

int16_t text_res_load_kind(uint32_t type, int16_t id, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return tb_no_err;
    // Emptied before anything can fail, so callers that ignore the error still have a valid, empty
    // string.
    buffer[0] = '\0';
    if (id == 0)
        return tb_no_err;
    int16_t err = tb_no_err;
    tb_handle h = app_resource(type, id, &err);
    if (!h)
        return err;
    int32_t data_size = tb_get_handle_size(h);
    // The text ends at its first NUL, or at the end of the resource if it has none: the bytes a,
    // b, 0, x give length 2.
    const void* nul = std::memchr(*h, 0, static_cast<size_t>(data_size));
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - *h) : static_cast<size_t>(data_size);
    copy_shown(*h, length, buffer, size);
    // Released only after the copy, because the text was read directly from the resource's memory.
    tb_release_resource(h);
    return tb_no_err;
}

int16_t text_res_load(int16_t id, char* buffer, int32_t size)
{
    return text_res_load_kind(text_type, id, buffer, size);
}

int16_t text_res_list_item(int16_t id, int16_t item, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return tb_no_err;
    buffer[0] = '\0';
    int16_t err = tb_no_err;
    tb_handle h = app_resource(list_type, id, &err);
    if (!h)
        return err;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    const int32_t data_size = tb_get_handle_size(h);
    // The bytes 00 03 give a count of 3; a resource too short to hold a count is an empty list.
    const int32_t count = data_size >= 2 ? (p[0] << 8) | p[1] : 0;
    // Walks the length-prefixed texts; one that would pass the resource's end ends the list.
    int32_t position = 2;
    for (int32_t i = 1; i <= count && position < data_size; ++i) {
        const int32_t length = p[position];
        if (position + 1 + length > data_size)
            break;
        // Items count from 1, so item 0, a negative one or one past the count matches nothing and
        // the buffer stays empty.
        if (i == item) {
            copy_shown(reinterpret_cast<const char*>(p + position + 1), size_t(length), buffer, size);
            break;
        }
        // Steps over the length byte and the characters: after a text of 2 characters at position
        // 2, the next length byte is at 5.
        position += 1 + length;
    }
    tb_release_resource(h);
    return tb_no_err;
}

char* text_res_get_into(char* buffer, int16_t id, int32_t size)
{
    // The error is dropped; a text that fails to load shows up as an empty string.
    text_res_load(id, buffer, size);
    return buffer;
}

char* text_res_get(int16_t id)
{
    text_res_load(id, g_text_buffer, sizeof g_text_buffer);
    return g_text_buffer;
}

unsigned char* text_res_get_pstr(int16_t id)
{
    // A local buffer keeps the text last returned by text_res_get intact.
    char text[text_res_buffer_size];
    text_res_load(id, text, sizeof text);
    size_t length = std::strlen(text);
    // At most 255 characters are loaded, so the length fits its byte and the whole string fits the
    // 256-byte buffer.
    g_pstr_buffer[0] = static_cast<unsigned char>(length);
    std::memcpy(g_pstr_buffer + 1, text, length);
    return g_pstr_buffer;
}

std::string text_fill(const char* pattern, std::initializer_list<std::string> args)
{
    // Walks the arguments in step with the pattern: "%s: %.3f s, 100%%" with "a" and "1.500" gives
    // "a: 1.500 s, 100%". Arguments left over at the end are ignored.
    const std::string* next = args.begin();
    std::string out;
    for (const char* p = pattern ? pattern : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        if (p[0] == '%' && next != args.end()) {
            const char* q = p + 1;
            // Skips precision, width and length characters, which have no effect because the
            // arguments are already formatted.
            while (*q && (std::isdigit(uint8_t(*q)) || *q == '.' || *q == 'l' || *q == '-'))
                ++q;
            // Any other ending, such as the blank in "50% off", is no conversion: the "%" is
            // copied as plain text and no argument is used up.
            if (*q == 's' || *q == 'd' || *q == 'f' || *q == 'u') {
                out += *next++;
                // Leaves p on the conversion letter; the loop's own step then moves past it.
                p = q;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string text_res_fill(int16_t id, std::initializer_list<std::string> args)
{
    char pattern[text_res_buffer_size];
    text_res_get_into(pattern, id, sizeof pattern);
    return text_fill(pattern, args);
}
