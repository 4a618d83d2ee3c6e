/*
 * A string owns a heap buffer of capacity_ + 1 bytes or points at the shared empty_text with
 * capacity 0; release tells the two apart by address. assign, reserve_growing and format allocate
 * the new buffer before freeing the old one, so a failed allocation leaves the string as it was.
 * The appending operators all go through append to insert, which grows the buffer and moves the
 * characters.
 */
#include "base/kx_string.h"

#include "base/kx_require.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr int32_t max_format = 512;
// Formatting results up to 512 characters go through this buffer, so they cost no
// temporary allocation; only the result itself is allocated.
thread_local char format_scratch[max_format + 1];

// Empty strings that never held characters share this terminator instead of a buffer of
// their own, so construction and moves of empty strings cannot fail.
char empty_text[1] = {'\0'};

// The capacity leaves out the terminator, hence the extra byte.
char* new_buffer(int32_t capacity)
{
    char* p = new char[static_cast<size_t>(capacity) + 1];
    p[0] = '\0';
    return p;
}

// Stops the program at 2^31 characters or more, where the 32-bit length would turn negative.
int32_t checked_length(size_t n)
{
    KX_REQUIRE(n <= 0x7fffffff, "kx_string");
    return static_cast<int32_t>(n);
}

}  // namespace

kx_string::kx_string() noexcept : length_(0), capacity_(0), data_(empty_text) {}

// Delegating to the default constructor gives assign a valid empty string to start from; a null
// text leaves it empty.
kx_string::kx_string(const char* text) : kx_string()
{
    if (text)
        assign(text, checked_length(std::strlen(text)));
}

kx_string::kx_string(const char* text, int32_t count) : kx_string()
{
    KX_REQUIRE(count >= 0, "kx_string");
    assign(text, count);
}

kx_string::kx_string(const kx_string& other) : kx_string()
{
    assign(other.data_, other.length_);
}

kx_string::kx_string(kx_string&& other) noexcept
    : length_(other.length_), capacity_(other.capacity_), data_(other.data_)
{
    // The source goes back to the shared empty text, or both destructors would free the same
    // buffer.
    other.length_ = 0;
    other.capacity_ = 0;
    other.data_ = empty_text;
}

kx_string::~kx_string()
{
    release();
}

void kx_string::release()
{
    // empty_text is static storage and must not reach delete[].
    if (data_ != empty_text)
        delete[] data_;
}

kx_string& kx_string::operator=(const kx_string& other)
{
    if (this != &other)
        assign(other.data_, other.length_);
    return *this;
}

kx_string& kx_string::operator=(kx_string&& other) noexcept
{
    // Without this test a self-move would free the buffer and then keep using it.
    if (this != &other) {
        release();
        length_ = std::exchange(other.length_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        data_ = std::exchange(other.data_, empty_text);
    }
    return *this;
}

kx_string& kx_string::operator=(const char* text)
{
    kx_string copy(text);  // the text may point into this string
    return *this = std::move(copy);
}

void kx_string::assign(const char* text, int32_t count)
{
    // A buffer that is large enough is reused, so the capacity does not shrink here.
    if (count > capacity_) {
        char* fresh = new_buffer(count);
        release();
        data_ = fresh;
        capacity_ = count;
    }
    if (count > 0) {
        std::memmove(data_, text, static_cast<size_t>(count));
        data_[count] = '\0';
    }
    length_ = count;
}

// Growth by half the capacity at least, so that a run of appends costs time linear in the
// final length.
void kx_string::reserve_growing(int32_t count)
{
    if (count <= capacity_)
        return;
    // With capacity 100, a need of 101 allocates 150, while a need of 200 allocates just 200. The
    // sum is 64-bit because one and a half times a large capacity overflows 32 bits.
    int64_t grown = static_cast<int64_t>(capacity_) + capacity_ / 2;
    if (grown > count)
        count = static_cast<int32_t>(std::min<int64_t>(grown, 0x7fffffff));
    char* fresh = new_buffer(count);
    std::memcpy(fresh, data_, static_cast<size_t>(length_) + 1);
    release();
    data_ = fresh;
    capacity_ = count;
}

kx_string& kx_string::format(int32_t max_size, const char* format, ...)
{
    std::unique_ptr<char[]> temporary;
    char* scratch = format_scratch;
    size_t scratch_size = max_format + 1;
    // Only a caller that announces more than 512 characters pays for a temporary buffer.
    if (max_size > max_format) {
        scratch_size = static_cast<size_t>(max_size) + 1;
        temporary.reset(new char[scratch_size]);
        scratch = temporary.get();
    }

    va_list args;
    va_start(args, format);
    int len = std::vsnprintf(scratch, scratch_size, format, args);
    va_end(args);
    KX_REQUIRE(len >= 0, "kx_string");
    // vsnprintf returns the length the full result would have, so a cut result is caught here. A
    // max_size of 0 still allows 512 characters; a max_size of 600 allows 600, and 601 ends the
    // program.
    KX_REQUIRE(len <= max_format || len <= max_size, "kx_string");

    // The arguments may point into this string, so its old buffer is freed only after the
    // formatting is done.
    char* fresh = new_buffer(len);
    std::memcpy(fresh, scratch, static_cast<size_t>(len) + 1);
    release();
    data_ = fresh;
    // The buffer fits exactly, so the next append has to grow it.
    length_ = capacity_ = len;
    return *this;
}

int32_t kx_string::find(const kx_string& other, int32_t where) const
{
    KX_REQUIRE(where >= 0, "kx_string");
    if (where > length_)
        return -1;
    // An empty text is found at once at the starting position, even at the very end of the string.
    if (other.length_ == 0)
        return where;
    for (int32_t i = where; i + other.length_ <= length_; ++i) {
        if (std::memcmp(data_ + i, other.data_, static_cast<size_t>(other.length_)) == 0)
            return i;
    }
    return -1;
}

kx_string& kx_string::erase(int32_t begin, int32_t end)
{
    // Because of this, erase(0, 0) removes everything.
    if (end == 0)
        end = length_;
    int32_t lngth = length_;
    KX_REQUIRE(begin >= 0 && begin <= end && end <= lngth, "kx_string");
    if (begin == end)
        return *this;
    // The extra byte takes the terminator along: erase(1, 3) on "abcd" moves "d" and the zero to
    // index 1, giving "ad". The buffer keeps its size.
    std::memmove(data_ + begin, data_ + end, static_cast<size_t>(length_ - end) + 1);
    length_ -= end - begin;
    return *this;
}

kx_string& kx_string::insert(const kx_string& s, int32_t where)
{
    int32_t lngth = length_;
    // Inserting a string into itself is refused because opening the gap would shift the very
    // characters still to be copied.
    KX_REQUIRE(where >= 0 && where <= lngth && &s != this, "kx_string");
    if (s.length_ == 0)
        return *this;
    // The sum is taken in size_t, so it cannot wrap before it is checked.
    int32_t n = checked_length(static_cast<size_t>(length_) + static_cast<size_t>(s.length_));
    reserve_growing(n);
    // Inserting "bc" at 1 into "ad" first moves "d" and its terminator to index 3, then fills the
    // gap. memmove is needed as the ranges may overlap, and the growth must come first because it
    // replaces data_.
    std::memmove(data_ + where + s.length_, data_ + where, static_cast<size_t>(length_ - where) + 1);
    std::memcpy(data_ + where, s.data_, static_cast<size_t>(s.length_));
    length_ = n;
    return *this;
}

kx_string kx_string::substr(int32_t begin, int32_t count) const
{
    // Comparing with length_ - begin avoids the sum begin + count, which could overflow.
    KX_REQUIRE(begin >= 0 && count >= 0 && begin <= length_ && count <= length_ - begin, "kx_string");
    return kx_string(data_ + begin, count);
}

kx_string& kx_string::append(const char* text, int32_t count)
{
    KX_REQUIRE(count >= 0, "kx_string");
    if (count == 0)
        return *this;
    kx_string tail(text, count);  // the text may point into this string
    return insert(tail, length_);
}

kx_string& kx_string::operator+=(const kx_string& other)
{
    // Adding a string to itself works, since append copies the text before insert sees it.
    return append(other.data_, other.length_);
}

kx_string& kx_string::operator+=(const char* text)
{
    return text ? append(text, checked_length(std::strlen(text))) : *this;
}

kx_string kx_string::operator+(const kx_string& other) const
{
    kx_string sum(*this);
    sum += other;
    return sum;
}

kx_string& kx_string::to_upper()
{
    for (int32_t i = 0; i < length_; ++i) {
        // The plain ranges make the result independent of the locale.
        if (data_[i] >= 'a' && data_[i] <= 'z')
            data_[i] = static_cast<char>(data_[i] - 'a' + 'A');
    }
    return *this;
}

kx_string& kx_string::to_lower()
{
    for (int32_t i = 0; i < length_; ++i) {
        if (data_[i] >= 'A' && data_[i] <= 'Z')
            data_[i] = static_cast<char>(data_[i] - 'A' + 'a');
    }
    return *this;
}

char kx_string::operator[](int32_t i) const
{
    // An index equal to the length is accepted too, one past the last character.
    KX_REQUIRE(i >= 0 && i <= length_, "kx_string");
    return data_[i];
}

bool kx_string::operator==(const kx_string& other) const
{
    // Lengths are compared first and the bytes by count, so zero bytes inside a string take part.
    return length_ == other.length_ &&
           std::memcmp(data_, other.data_, static_cast<size_t>(length_)) == 0;
}

bool kx_string::operator==(const char* text) const
{
    // A null text equals no string, not even an empty one.
    return text && std::strlen(text) == static_cast<size_t>(length_) &&
           std::memcmp(data_, text, static_cast<size_t>(length_)) == 0;
}

bool kx_string::operator<(const kx_string& other) const
{
    int32_t n = length_ < other.length_ ? length_ : other.length_;
    int c = std::memcmp(data_, other.data_, static_cast<size_t>(n));
    // When one string begins with the other, the shorter sorts first: "ab" before "abc". memcmp
    // compares unsigned bytes, so codes above 127 come after ASCII.
    return c < 0 || (c == 0 && length_ < other.length_);
}
