// The class framework's string: a heap buffer that always ends with a zero byte, with its
// length and capacity in 32-bit fields. Characters are single bytes. Every positional
// operation checks its bounds; a violated precondition ends the program.
#pragma once

#include <cstdint>

class kx_string {
public:
    kx_string() noexcept;
    kx_string(const char* text);  // NOLINT: implicit from text on purpose
    kx_string(const char* text, int32_t count);
    kx_string(const kx_string& other);
    kx_string(kx_string&& other) noexcept;
    ~kx_string();

    kx_string& operator=(const kx_string& other);
    kx_string& operator=(kx_string&& other) noexcept;
    kx_string& operator=(const char* text);

    // Makes the string the printf-style formatting of `format`; `max_size` is the largest
    // result the caller expects (results up to 512 characters need no larger value).
    kx_string& format(int32_t max_size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Position of the first occurrence of `other` at or after `where`, or -1.
    int32_t find(const kx_string& other, int32_t where = 0) const;
    // Removes [begin, end); an end of 0 stands for the end of the string.
    kx_string& erase(int32_t begin, int32_t end);
    // Inserts `other` before position `where`; a string cannot be inserted into itself.
    // Growth is geometric, so repeated appends cost amortised constant time each.
    kx_string& insert(const kx_string& other, int32_t where);
    // The characters [begin, begin + count).
    kx_string substr(int32_t begin, int32_t count) const;

    kx_string& append(const char* text, int32_t count);
    kx_string& operator+=(const kx_string& other);
    kx_string& operator+=(const char* text);
    kx_string operator+(const kx_string& other) const;

    // Only a to z and A to Z change; every other byte stays.
    kx_string& to_upper();
    kx_string& to_lower();

    const char* c_str() const { return data_; }
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }
    bool empty() const { return length_ == 0; }
    char operator[](int32_t i) const;

    bool operator==(const kx_string& other) const;
    bool operator==(const char* text) const;
    bool operator<(const kx_string& other) const;

private:
    void assign(const char* text, int32_t count);
    void reserve_growing(int32_t count);
    void release();

    int32_t length_;
    int32_t capacity_;
    char* data_;
};
