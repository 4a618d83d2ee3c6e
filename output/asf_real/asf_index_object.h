// The per-second index: for each interval the packet where a key frame starts and how many
// packets carry it.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <vector>

class CASFIndexObject : public CASFLonghandObject {
public:
    struct entry {
        uint32_t packet_number;
        uint16_t packet_count;
    };

    CASFIndexObject() : CASFLonghandObject('l', asf_id::index) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 56 + 6 * uint32_t(entries_.size()); }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetIndexEntryTimeInterval(uint64_t v)
    {
        interval_ = v;
        return asf_ok;
    }
    // A new zeroed table of n entries; the maximum packet count is kept.
    asf_result SetIndexEntriesCount(uint32_t n);
    // Only the low 16 bits of the packet count are kept.
    asf_result SetIndexEntry(uint32_t i, uint32_t packet_number, uint32_t packet_count);

    uint32_t max_packet_count() const { return max_packet_count_; }
    const std::vector<entry>& entries() const { return entries_; }

private:
    asf_guid file_id_{};
    uint64_t interval_ = 0;
    uint32_t max_packet_count_ = 0;
    std::vector<entry> entries_;
};
