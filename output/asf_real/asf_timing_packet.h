// Reads the header of one data packet: error correction, length types, packet length, send
// time and duration, leaving the position behind the send time and duration.
#pragma once

#include "output/asf_real/asf_persistent_object.h"

class CASFMMStream;

class CASFTimingPacket : public CPersistentObject {
public:
    explicit CASFTimingPacket(const CASFMMStream* file, bool implicit_length_allowed = true)
        : file_(file), implicit_length_allowed_(implicit_length_allowed)
    {
    }
    asf_result Persist(CASFBufferStream&) override { return asf_e_notimpl; }
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 0; }

    uint64_t send_time() const { return send_time_; }
    uint64_t duration() const { return duration_; }
    uint32_t packet_length() const { return packet_length_; }

private:
    const CASFMMStream* file_;
    uint64_t send_time_ = 0;
    uint64_t duration_ = 0;
    uint32_t packet_length_ = 0;
    bool implicit_length_allowed_;
};
