// An error correction type with its data; its values come only from Load or Clone.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <vector>

// Carries an identifier and a block of bytes from Load to Persist unchanged, with a 32-bit length
// between them; the fixed 44 bytes are 24 of common header, 16 of identifier and 4 of length.
class CASFErrorCorrectionObject : public CASFLonghandObject {
public:
    CASFErrorCorrectionObject() : CASFLonghandObject('m', asf_id::error_correction) {}
    asf_result Persist(CASFBufferStream& s) override
    {
        asf_result r = persist_sized(s);
        return r ? r : asf_out{s}.guid(type_).u32(uint32_t(data_.size())).bytes(data_).result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        asf_result r = CASFLonghandObject::Load(s);
        uint32_t n = 0;
        return r ? r : asf_in{s}.guid(&type_).u32(&n).bytes(&data_, n).result;
    }
    uint32_t GetSize() const override { return 44 + uint32_t(data_.size()); }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

private:
    asf_guid type_{};
    std::vector<uint8_t> data_;
};
