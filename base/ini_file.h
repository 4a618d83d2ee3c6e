// Reading INI-style text files ("[section]" lines, "key=value" lines, ";" comments): section
// and key names compare without regard to letter case, values lose the blanks around them and
// one pair of enclosing double quotes. The whole file is read once; look-ups do not touch it
// again.
#pragma once

#include <map>
#include <string>

class ini_file {
public:
    enum class status { read, missing, not_a_file, too_large, unreadable };
    // Batch text files are a few kilobytes; anything past this is no batch text file.
    static constexpr size_t max_size = 1024 * 1024;

    // Reads the file. Only a regular file of at most `limit` bytes is read: a pipe or a device
    // (which could block or never end) and a larger file are refused before a byte is read.
    status load(const std::string& path, size_t limit = max_size);
    // Reads the text of a file already in memory.
    void parse(const std::string& text);
    // The value of `key` in `section`; false when the key is missing. The first of repeated
    // keys counts.
    bool get(const std::string& section, const std::string& key, std::string* value) const;
    // The value, or `fallback` when the key is missing.
    std::string get_or(const std::string& section, const std::string& key, const std::string& fallback) const;
    // True when the value reads "yes", "true" or "1" in any letter case; `fallback` when
    // missing.
    bool get_bool(const std::string& section, const std::string& key, bool fallback) const;

private:
    std::map<std::string, std::string> values_;  // "section\nkey" in lower case
};
