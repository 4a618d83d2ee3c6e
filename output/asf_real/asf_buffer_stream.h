// The cursor every ASF object is written to and read from: a buffer, a position and two
// byte-order codes. When the codes differ every 16-, 32- and 64-bit number is byte-reversed
// on its way in and out; byte strings and the last eight bytes of an identifier never are.
#pragma once

#include "output/asf_real/asf_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CASFBufferStream {
public:
    CASFBufferStream(uint8_t* start, size_t size, uint8_t host_order, uint8_t file_order)
        : start_(start), pos_(start), end_(start + size), swap_(host_order != file_order)
    {
    }

    // Every step checks that the field fits before it touches the buffer; one that does not
    // fit returns asf_e_buffer_too_small and leaves the position where it was.
    asf_result ReadByte(uint8_t* v);
    asf_result ReadWord(uint16_t* v);
    asf_result ReadDWord(uint32_t* v);
    asf_result ReadQWord(uint64_t* v);
    asf_result ReadBytes(void* out, size_t n);
    asf_result ReadGUID(asf_guid* g);
    asf_result WriteByte(uint8_t v);
    asf_result WriteWord(uint16_t v);
    asf_result WriteDWord(uint32_t v);
    asf_result WriteQWord(uint64_t v);
    asf_result WriteBytes(const void* in, size_t n);
    asf_result WriteGUID(const asf_guid& g);
    // Moves the position by n bytes without touching them.
    asf_result Skip(size_t n);

    size_t position() const { return size_t(pos_ - start_); }
    void set_position(size_t p) { pos_ = start_ + p; }
    size_t remaining() const { return size_t(end_ - pos_); }
    const uint8_t* current() const { return pos_; }
    bool swapped() const { return swap_; }

private:
    asf_result write_number(uint64_t v, int width);
    asf_result read_number(uint64_t* v, int width);

    uint8_t* start_;
    uint8_t* pos_;
    uint8_t* end_;
    bool swap_;
};

// Runs a sequence of steps on a stream, each only while every earlier one succeeded, so an
// object's layout reads as one chain; `result` is the first failure, or 0.
struct asf_out {
    CASFBufferStream& s;
    asf_result result = asf_ok;

    asf_out& u8(uint8_t v) { return step(result ? result : s.WriteByte(v)); }
    asf_out& u16(uint16_t v) { return step(result ? result : s.WriteWord(v)); }
    asf_out& u32(uint32_t v) { return step(result ? result : s.WriteDWord(v)); }
    asf_out& u64(uint64_t v) { return step(result ? result : s.WriteQWord(v)); }
    asf_out& guid(const asf_guid& g) { return step(result ? result : s.WriteGUID(g)); }
    // A byte string; nothing when it is empty.
    asf_out& bytes(const std::vector<uint8_t>& b) { return b.empty() ? *this : step(result ? result : s.WriteBytes(b.data(), b.size())); }
    asf_out& bytes(const void* p, size_t n) { return n == 0 ? *this : step(result ? result : s.WriteBytes(p, n)); }

private:
    asf_out& step(asf_result r)
    {
        result = r;
        return *this;
    }
};

struct asf_in {
    CASFBufferStream& s;
    asf_result result = asf_ok;

    asf_in& u8(uint8_t* v) { return step(result ? result : s.ReadByte(v)); }
    asf_in& u16(uint16_t* v) { return step(result ? result : s.ReadWord(v)); }
    asf_in& u32(uint32_t* v) { return step(result ? result : s.ReadDWord(v)); }
    asf_in& u64(uint64_t* v) { return step(result ? result : s.ReadQWord(v)); }
    asf_in& guid(asf_guid* g) { return step(result ? result : s.ReadGUID(g)); }
    // A byte string of n bytes into a new buffer: the old one is released first; a string
    // that runs past the end of the buffer is not read and leaves the buffer empty. The
    // length is checked against the buffer before anything is allocated.
    asf_in& bytes(std::vector<uint8_t>* b, size_t n);

private:
    asf_in& step(asf_result r)
    {
        result = r;
        return *this;
    }
};
