/*
 * Stores byte strings and null-terminated texts in vectors, and moves them through a stream as a
 * 32-bit length and the bytes.
 */
#include "output/asf_real/asf_byte_field.h"

#include <cstring>
#include <new>

asf_result asf_set_text(std::vector<uint8_t>& field, const char* text)
{
    if (!text) {
        field.clear();
        return asf_ok;
    }
    // The null is counted: "abc" stores 4 bytes and "" stores 1, so an empty text differs from
    // none, which stores 0.
    const size_t n = std::strlen(text) + 1;
    return asf_set_bytes(field, reinterpret_cast<const uint8_t*>(text), uint32_t(n));
}

asf_result asf_set_bytes(std::vector<uint8_t>& field, const uint8_t* bytes, uint32_t size)
{
    try {
        // The copy is complete before the swap, so running out of memory leaves the field alone.
        std::vector<uint8_t> copy = bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>(size, 0);
        field.swap(copy);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

asf_out& asf_put_field(asf_out& o, const std::vector<uint8_t>& field)
{
    return o.u32(uint32_t(field.size())).bytes(field);
}

asf_in& asf_get_field(asf_in& in, std::vector<uint8_t>* field)
{
    uint32_t n = 0;
    in.u32(&n);
    if (in.result) {
        field->clear();
        return in;
    }
    return in.bytes(field, n);
}
