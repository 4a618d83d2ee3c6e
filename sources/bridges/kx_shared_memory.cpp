/*
 * Lays a named block out as a 4-byte size word followed by the user data, and keeps mapping, view
 * and size in step, so that close resets all three. With 100 user bytes the mapping takes 104 and
 * get_data points at offset 4.
 */
#include "sources/bridges/kx_shared_memory.h"

namespace {

constexpr uint32_t size_word_bytes = 4;

uint32_t read_size_word(const uint8_t* p)
{
    // The bytes 10 02 00 00 (hexadecimal) give 528 whatever the host's byte order; the casts come
    // before the shifts because a promoted signed int could overflow at 24 bits.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void write_size_word(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

kx_shared_memory::~kx_shared_memory()
{
    close();
}

bool kx_shared_memory::create(const char* name, uint32_t user_size)
{
    // size + 4 must fit the 32-bit size the other side may compute with.
    if (file_map || user_size == 0 || user_size > UINT32_MAX - size_word_bytes)
        return false;
    file_map = w32_create_mapping(name, uint64_t{user_size} + size_word_bytes, nullptr);
    if (!file_map)
        return false;
    file_view = static_cast<uint8_t*>(w32_mapping_view(file_map));
    write_size_word(file_view, user_size);
    size = user_size;
    return true;
}

bool kx_shared_memory::open(const char* name)
{
    if (file_map || !name)
        return false;
    file_map = w32_open_mapping(name, nullptr);
    if (!file_map)
        return false;
    file_view = static_cast<uint8_t*>(w32_mapping_view(file_map));
    const uint64_t real = w32_mapping_size(file_map);
    // A size word that claims more than the block holds would send every reader past its end.
    if (real < size_word_bytes || uint64_t{read_size_word(file_view)} + size_word_bytes > real) {
        // file_map is already set here; without closing, is_open would stay true and the next open
        // would be refused.
        close();
        return false;
    }
    size = read_size_word(file_view);
    return true;
}

void kx_shared_memory::close()
{
    w32_close_mapping(file_map);
    file_map = nullptr;
    file_view = nullptr;
    size = 0;
}

uint8_t* kx_shared_memory::get_data() const
{
    return file_view ? file_view + size_word_bytes : nullptr;
}

uint32_t kx_shared_memory::get_size() const
{
    return size;
}
