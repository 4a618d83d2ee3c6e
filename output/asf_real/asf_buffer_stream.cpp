/*
 * Moves numbers, identifiers and byte strings between memory and the cursor. Numbers pass through
 * one pair of helpers that take a width of 1, 2, 4 or 8 bytes; the typed calls only choose the
 * width. Each field is measured against the space left before the buffer or position changes, so a
 * failed call can be reported without undoing anything.
 */
#include "output/asf_real/asf_buffer_stream.h"

#include <cstring>
#include <new>

asf_result CASFBufferStream::write_number(uint64_t v, int width)
{
    if (remaining() < size_t(width))
        return asf_e_buffer_too_small;
    for (int i = 0; i < width; ++i) {
        // Shifting makes the result independent of the host's own byte order. For 0x1234 at width
        // 2 the shifts 0, 8 store 34 12; swapped, 8, 0 store 12 34.
        const int shift = 8 * (swap_ ? width - 1 - i : i);
        pos_[i] = uint8_t(v >> shift);
    }
    pos_ += width;
    return asf_ok;
}

asf_result CASFBufferStream::read_number(uint64_t* v, int width)
{
    if (remaining() < size_t(width))
        return asf_e_buffer_too_small;
    uint64_t r = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (swap_ ? width - 1 - i : i);
        r |= uint64_t(pos_[i]) << shift;
    }
    pos_ += width;
    *v = r;
    return asf_ok;
}

asf_result CASFBufferStream::ReadByte(uint8_t* v)
{
    uint64_t r = 0;
    asf_result e = read_number(&r, 1);
    // The caller's variable is written only on success, so a failed read leaves its old value.
    if (!e)
        *v = uint8_t(r);
    return e;
}

asf_result CASFBufferStream::ReadWord(uint16_t* v)
{
    uint64_t r = 0;
    asf_result e = read_number(&r, 2);
    if (!e)
        *v = uint16_t(r);
    return e;
}

asf_result CASFBufferStream::ReadDWord(uint32_t* v)
{
    uint64_t r = 0;
    asf_result e = read_number(&r, 4);
    if (!e)
        *v = uint32_t(r);
    return e;
}

asf_result CASFBufferStream::ReadQWord(uint64_t* v) { return read_number(v, 8); }

asf_result CASFBufferStream::ReadBytes(void* out, size_t n)
{
    if (remaining() < n)
        return asf_e_buffer_too_small;
    // An empty string may come with a null pointer, which memcpy must not get even for zero bytes.
    if (n)
        std::memcpy(out, pos_, n);
    pos_ += n;
    return asf_ok;
}

asf_result CASFBufferStream::ReadGUID(asf_guid* g)
{
    // Checking all 16 bytes (4 + 2 + 2 + 8) first means the part reads below cannot fail, so their
    // results can be ignored and no half-read identifier moves the position.
    if (remaining() < 16)
        return asf_e_buffer_too_small;
    ReadDWord(&g->data1);
    ReadWord(&g->data2);
    ReadWord(&g->data3);
    return ReadBytes(g->data4, 8);
}

asf_result CASFBufferStream::WriteByte(uint8_t v) { return write_number(v, 1); }
asf_result CASFBufferStream::WriteWord(uint16_t v) { return write_number(v, 2); }
asf_result CASFBufferStream::WriteDWord(uint32_t v) { return write_number(v, 4); }
asf_result CASFBufferStream::WriteQWord(uint64_t v) { return write_number(v, 8); }

asf_result CASFBufferStream::WriteBytes(const void* in, size_t n)
{
    if (remaining() < n)
        return asf_e_buffer_too_small;
    if (n)
        std::memcpy(pos_, in, n);
    pos_ += n;
    return asf_ok;
}

asf_result CASFBufferStream::WriteGUID(const asf_guid& g)
{
    if (remaining() < 16)
        return asf_e_buffer_too_small;
    WriteDWord(g.data1);
    WriteWord(g.data2);
    WriteWord(g.data3);
    return WriteBytes(g.data4, 8);
}

asf_result CASFBufferStream::Skip(size_t n)
{
    if (remaining() < n)
        return asf_e_buffer_too_small;
    pos_ += n;
    return asf_ok;
}

asf_in& asf_in::bytes(std::vector<uint8_t>* b, size_t n)
{
    if (result)
        return *this;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint8_t>().swap(*b);
    if (n == 0)
        return *this;
    if (s.remaining() < n)
        return step(asf_e_buffer_too_small);
    try {
        b->resize(n);
    } catch (const std::bad_alloc&) {
        return step(asf_e_outofmemory);
    }
    return step(s.ReadBytes(b->data(), n));
}
