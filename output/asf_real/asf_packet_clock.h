// How a data packet carries its send time and duration. Values are kept in 100-ns units and
// converted to the clock's form on the way into a packet and back on the way out.
#pragma once

#include "output/asf_real/asf_buffer_stream.h"

class CASFPacketClock {
public:
    virtual ~CASFPacketClock() = default;
    virtual asf_result Read(uint64_t* send_time, uint64_t* duration, CASFBufferStream& s) = 0;
    virtual asf_result Write(uint64_t send_time, uint64_t duration, CASFBufferStream& s) = 0;
    virtual uint32_t GetSize() const = 0;
};

// Send time 32-bit and duration 16-bit, both in milliseconds (6 bytes).
class CASFPacketClock1 : public CASFPacketClock {
public:
    asf_result Read(uint64_t* send_time, uint64_t* duration, CASFBufferStream& s) override;
    asf_result Write(uint64_t send_time, uint64_t duration, CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 6; }
};

// Send time 64-bit in 100-ns units, duration 32-bit in milliseconds (12 bytes).
class CASFPacketClock2 : public CASFPacketClock {
public:
    asf_result Read(uint64_t* send_time, uint64_t* duration, CASFBufferStream& s) override;
    asf_result Write(uint64_t send_time, uint64_t duration, CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 12; }
};

// Both 64-bit in 100-ns units (16 bytes).
class CASFPacketClock3 : public CASFPacketClock {
public:
    asf_result Read(uint64_t* send_time, uint64_t* duration, CASFBufferStream& s) override;
    asf_result Write(uint64_t send_time, uint64_t duration, CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 16; }
};
