// Named time markers. The entries keep everything behind their offset, time and length as
// opaque bytes; a writer adds markers with their send time, flags and description.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <string>
#include <vector>

class CASFMarkerEntry : public CPersistentObject {
public:
    asf_result Persist(CASFBufferStream& s) override
    {
        return asf_out{s}.u64(offset_).u64(time_).u16(uint16_t(data_.size())).bytes(data_).result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        uint16_t n = 0;
        return asf_in{s}.u64(&offset_).u64(&time_).u16(&n).bytes(&data_, n).result;
    }
    uint32_t GetSize() const override { return 18 + uint32_t(data_.size()); }
    // A marker at `offset` (bytes into the data packets) and `time` (100 ns): its send time
    // (ms), flags and description (UTF-16 with its terminator, counted in characters).
    void Set(uint64_t offset, uint64_t time, uint32_t send_time, const std::u16string& description);
    uint64_t time() const { return time_; }

private:
    uint64_t offset_ = 0;
    uint64_t time_ = 0;
    std::vector<uint8_t> data_;
};

class CASFMarkerObject : public CASFLonghandObject {
public:
    CASFMarkerObject() : CASFLonghandObject('k', asf_id::marker) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override;
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }
    void SetReserved(const asf_guid& g) { reserved_guid_ = g; }
    // False when the entry would not fit the 32-bit count or the 16-bit entry length.
    bool AddEntry(const CASFMarkerEntry& e);
    size_t entry_count() const { return entries_.size(); }

private:
    asf_guid reserved_guid_{};
    uint16_t reserved_ = 0;
    std::vector<uint8_t> name_;
    std::vector<CASFMarkerEntry> entries_;
};
