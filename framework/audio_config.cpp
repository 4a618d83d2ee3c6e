/*
 * Converts settings fields to and from a fixed little-endian byte layout. Each typed writer turns
 * its value into an unsigned bit pattern for put_bytes, and each reader reverses that through
 * get_bytes, so the host's byte order doesn't matter.
 */
#include "framework/audio_config.h"

#include <bit>
#include <cstring>

namespace {

// The lowest byte goes first: 0x1234 with a count of 2 is written as 34 12. The count must not
// exceed the 8 bytes of the buffer.
void put_bytes(std::ostream& stream, uint64_t value, int count)
{
    char bytes[8];
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    stream.write(bytes, count);
}

// Missing bytes read as zero; the stream's state tells the caller.
uint64_t get_bytes(std::istream& stream, int count)
{
    unsigned char bytes[8] = {};
    stream.read(reinterpret_cast<char*>(bytes), count);
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

void audio_config::put_i16(std::ostream& stream, int16_t value)
{
    put_bytes(stream, static_cast<uint16_t>(value), 2);
}

void audio_config::put_i32(std::ostream& stream, int32_t value)
{
    put_bytes(stream, static_cast<uint32_t>(value), 4);
}

void audio_config::put_f32(std::ostream& stream, float value)
{
    // The bits are kept as they are, so every float survives the round trip exactly.
    put_bytes(stream, std::bit_cast<uint32_t>(value), 4);
}

void audio_config::put_f64(std::ostream& stream, double value)
{
    put_bytes(stream, std::bit_cast<uint64_t>(value), 8);
}

int16_t audio_config::get_i16(std::istream& stream)
{
    // Going through uint16_t restores the sign: bytes FE FF give 0xFFFE, which is -2.
    return static_cast<int16_t>(static_cast<uint16_t>(get_bytes(stream, 2)));
}

int32_t audio_config::get_i32(std::istream& stream)
{
    return static_cast<int32_t>(static_cast<uint32_t>(get_bytes(stream, 4)));
}

float audio_config::get_f32(std::istream& stream)
{
    return std::bit_cast<float>(static_cast<uint32_t>(get_bytes(stream, 4)));
}

double audio_config::get_f64(std::istream& stream)
{
    return std::bit_cast<double>(get_bytes(stream, 8));
}
