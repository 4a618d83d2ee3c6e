/*
 * Turns INI text into one flat map and answers look-ups from it. load checks the opened
 * descriptor, reads up to the size found there and hands the text to parse, which rebuilds the
 * map. Storing and finding both build their keys with key_of, so they agree on letter case. A load
 * that fails does not reach parse, so the values of an earlier load stay.
 */
#include "base/ini_file.h"

#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

std::string trim(const std::string& s)
{
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

std::string key_of(const std::string& section, const std::string& key)
{
    // A parsed line holds no line feed, so the separator keeps section "a", key "bc" apart from
    // section "ab", key "c".
    return text_ascii_lower(section) + '\n' + text_ascii_lower(key);
}

}  // namespace

ini_file::status ini_file::load(const std::string& path, size_t limit)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the file type can only
    // be checked once the descriptor exists.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? status::missing : errno == ENXIO ? status::not_a_file : status::unreadable;
    struct stat st {};
    status result = status::read;
    // Asking the descriptor, not the path, makes sure that the file checked is the file read.
    if (::fstat(fd, &st) != 0)
        result = status::unreadable;
    else if (!S_ISREG(st.st_mode))
        result = status::not_a_file;
    else if (static_cast<uint64_t>(st.st_size) > limit)
        result = status::too_large;
    std::string text;
    if (result == status::read) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        // A file that grew while it was read is cut at the size it had; one that shrank, at
        // what was there.
        text.resize(done);
    }
    ::close(fd);
    if (result == status::read)
        parse(text);
    return result;
}

void ini_file::parse(const std::string& text)
{
    values_.clear();
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        // Stepping on before the checks below lets each continue reach the next line; without a
        // final line feed, start ends up past the text and the loop stops.
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // The name starts at index 1, so its length is close - 1: "[video]" has its bracket at
            // 6 and gives 5 characters. Without a "]" the rest of the line is the name.
            section = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the first "=" splits the line, so a value may contain more of them. Trimming comes
        // before the quotes go, so blanks inside quotes survive.
        std::string value = trim(line.substr(eq + 1));
        // The size test keeps a lone quote, which is both front and back, as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // emplace leaves an existing entry alone, which is what makes the first of repeated keys
        // count.
        values_.emplace(key_of(section, trim(line.substr(0, eq))), value);
    }
}

bool ini_file::get(const std::string& section, const std::string& key, std::string* value) const
{
    const auto it = values_.find(key_of(section, key));
    if (it == values_.end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

std::string ini_file::get_or(const std::string& section, const std::string& key, const std::string& fallback) const
{
    std::string value;
    return get(section, key, &value) ? value : fallback;
}

bool ini_file::get_bool(const std::string& section, const std::string& key, bool fallback) const
{
    std::string value;
    if (!get(section, key, &value))
        return fallback;
    value = text_ascii_lower(value);
    // Any other value that is present, even an empty one, gives false and not the fallback.
    return value == "yes" || value == "true" || value == "1";
}
