// Streams of which a player plays only one, told apart by the exclusion type (bit rate).
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <vector>

class CASFMutualExclusionObject : public CASFLonghandObject {
public:
    CASFMutualExclusionObject() : CASFLonghandObject('v', asf_id::mutual_exclusion) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 42 + 2 * uint32_t(numbers_.size()); }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetExclusionType(const asf_guid& g)
    {
        type_ = g;
        return asf_ok;
    }
    // A failure keeps the numbers set before.
    asf_result SetStreamNumbers(uint16_t count, const uint16_t* numbers);

private:
    asf_guid type_{};
    std::vector<uint16_t> numbers_;
};
