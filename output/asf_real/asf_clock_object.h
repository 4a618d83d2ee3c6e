// The clock object: which packet clock the file's data packets use and its size in bytes.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <utility>
#include <vector>

class CASFClockObject : public CASFLonghandObject {
public:
    CASFClockObject() : CASFLonghandObject('h', asf_id::clock) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 46 + uint32_t(data_.size()); }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }
    // Selects the clock class, then hands on the clock size; what either answers does not
    // stop the object from being added.
    asf_result ApplyToPacketLayout(CASFPacketLayout& layout) override;

    // A known type also sets its clock size; any other keeps the size it had.
    asf_result SetClockType(const asf_guid& type);
    uint16_t clock_size() const { return clock_size_; }
    // The objects the header extension carries, as their bytes.
    void SetData(std::vector<uint8_t> data) { data_ = std::move(data); }

private:
    asf_guid clock_type_{};
    uint16_t clock_size_ = 0;
    std::vector<uint8_t> data_;
};
