/*
 * Three ways to store a packet's send time and duration, which callers pass in 100 ns units. The
 * first takes 6 bytes with both in milliseconds, the second 12 with only the duration in
 * milliseconds, the third 16 with both unchanged. A packet must be read with the class that wrote
 * it, as nothing in the bytes tells them apart.
 */
#include "output/asf_real/asf_packet_clock.h"

namespace {
constexpr uint64_t ticks_per_ms = 10000;
}

asf_result CASFPacketClock1::Write(uint64_t send_time, uint64_t duration, CASFBufferStream& s)
{
    // Division drops the part below a millisecond: 12345678 is stored as 1234 and read back as
    // 12340000. The duration field holds at most 65535 ms.
    return asf_out{s}.u32(uint32_t(send_time / ticks_per_ms)).u16(uint16_t(duration / ticks_per_ms)).result;
}

asf_result CASFPacketClock1::Read(uint64_t* send_time, uint64_t* duration, CASFBufferStream& s)
{
    uint32_t t = 0;
    uint16_t d = 0;
    asf_result r = s.ReadDWord(&t);
    if (r)
        return r;
    *send_time = uint64_t(t) * ticks_per_ms;
    if ((r = s.ReadWord(&d)))
        return r;
    *duration = uint64_t(d) * ticks_per_ms;
    return asf_ok;
}

asf_result CASFPacketClock2::Write(uint64_t send_time, uint64_t duration, CASFBufferStream& s)
{
    return asf_out{s}.u64(send_time).u32(uint32_t(duration / ticks_per_ms)).result;
}

asf_result CASFPacketClock2::Read(uint64_t* send_time, uint64_t* duration, CASFBufferStream& s)
{
    uint32_t d = 0;
    asf_result r = s.ReadQWord(send_time);
    // The duration is read only if the send time was; when it fails, *send_time is already set.
    if (r || (r = s.ReadDWord(&d)))
        return r;
    *duration = uint64_t(d) * ticks_per_ms;
    return asf_ok;
}

asf_result CASFPacketClock3::Write(uint64_t send_time, uint64_t duration, CASFBufferStream& s)
{
    return asf_out{s}.u64(send_time).u64(duration).result;
}

asf_result CASFPacketClock3::Read(uint64_t* send_time, uint64_t* duration, CASFBufferStream& s)
{
    asf_result r = s.ReadQWord(send_time);
    return r ? r : s.ReadQWord(duration);
}
