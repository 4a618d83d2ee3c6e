// What the data packets need from the header objects: packet sizes and the packet clock.
#pragma once

#include "output/asf_real/asf_packet_clock.h"

#include <memory>

class CASFPacketLayout {
public:
    asf_result SetPacketCount(uint32_t low, uint32_t high)
    {
        packet_count_ = uint64_t(high) << 32 | low;
        return asf_ok;
    }
    asf_result SetMinPacketSize(uint32_t v)
    {
        min_packet_size_ = v;
        return asf_ok;
    }
    asf_result SetMaxPacketSize(uint32_t v)
    {
        max_packet_size_ = v;
        return asf_ok;
    }
    // Stores the type and replaces the clock: asf_e_unknown_clock (and no clock) for a type
    // without a clock class.
    asf_result SelectClock(const asf_guid& type);
    asf_result SetClockSize(uint16_t v)
    {
        clock_size_ = v;
        return asf_ok;
    }

    uint64_t packet_count() const { return packet_count_; }
    uint32_t min_packet_size() const { return min_packet_size_; }
    uint32_t max_packet_size() const { return max_packet_size_; }
    const asf_guid& clock_type() const { return clock_type_; }
    uint16_t clock_size() const { return clock_size_; }
    CASFPacketClock* clock() const { return clock_.get(); }

private:
    uint64_t packet_count_ = 0;
    uint32_t min_packet_size_ = 0;
    uint32_t max_packet_size_ = 0;
    asf_guid clock_type_{};
    uint16_t clock_size_ = 0;
    std::unique_ptr<CASFPacketClock> clock_;
};
