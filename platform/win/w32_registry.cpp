// Registry values, kept in an INI-style file: "[key path]" sections and "name=value" lines.
#include "platform/win/win.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Used for section and value names, which compare without letter case; the values themselves keep
// theirs. The cast to unsigned char is needed because tolower is undefined for negative values.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Stripping "\r" too lets a file with Windows line ends read the same.
std::string trim(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// A key path with or without trailing separators names the same section.
std::string section_key(const std::string& key)
{
    std::string k = lower(trim(key));
    while (!k.empty() && (k.back() == '\\' || k.back() == '/'))
        k.pop_back();
    return k;
}

std::string registry_path()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"))
        base = std::string(home) + "/.config";
    else
        return "";
    return base + "/Zentrel/registry.ini";
}

}  // namespace

namespace {

// The text of a value: 0, -43 when the file, key or value is missing, -50 for a bad argument.
int16_t registry_value(const char* key, const char* value_name, std::string* value)
{
    if (!key || !value_name)
        return -50;
    const std::string path = registry_path();
    // Opened anew on each call, so a change to the file shows at the next read.
    std::ifstream in(path);
    if (path.empty() || !in)
        return -43;
    const std::string want_section = section_key(key);
    const std::string want_name = lower(trim(value_name));
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Reading goes on after a section ends, so a section may appear in several pieces; the
            // first matching name wins.
            in_section = section_key(line.substr(1, line.size() - 2)) == want_section;
            continue;
        }
        // Only the first "=" divides, so "a=b=c" gives the value "b=c".
        size_t eq = line.find('=');
        if (!in_section || eq == std::string::npos || lower(trim(line.substr(0, eq))) != want_name)
            continue;
        *value = trim(line.substr(eq + 1));
        return 0;
    }
    return -43;
}

}  // namespace

int16_t w32_registry_get_int(const char* key, const char* value_name, int32_t* out)
{
    if (!out)
        return -50;
    std::string value;
    if (int16_t error = registry_value(key, value_name, &value))
        return error;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8.
    long long v = std::strtoll(value.c_str(), &end, 0);
    // An empty value is tested by itself, as strtoll also stops at its end. The range reaches
    // UINT32_MAX so that unsigned values fit: "0xFFFFFFFF" is stored as -1.
    if (value.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX)
        return -50;
    *out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return 0;
}

int16_t w32_registry_get_text(const char* key, const char* value_name, std::string* out)
{
    if (!out)
        return -50;
    // A value present but empty, "name=", succeeds with an empty text; on an error `out` is left
    // unchanged.
    return registry_value(key, value_name, out);
}
