// A signature over a file's data; stored, restored and written as is.
#pragma once

#include "output/asf_real/asf_byte_field.h"
#include "output/asf_real/asf_longhand_object.h"

// Holds a 32-bit type and a block of bytes, written as the type, a 32-bit length and the bytes.
// Load resets both before it reads, so a failed load does not leave the former data in place. The
// fixed 32 bytes of GetSize are the 24-byte common header, the type and the length; a field added
// to Persist must be added there and in Load.
class CASFDigitalSignatureObject : public CASFLonghandObject {
public:
    CASFDigitalSignatureObject() : CASFLonghandObject('z', asf_id::digital_signature) {}
    asf_result Persist(CASFBufferStream& s) override
    {
        asf_result r = persist_sized(s);
        if (r)
            return r;
        asf_out o{s};
        o.u32(type_);
        return asf_put_field(o, data_).result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        type_ = 0;
        data_.clear();
        asf_result r = CASFLonghandObject::Load(s);
        if (r)
            return r;
        asf_in in{s};
        in.u32(&type_);
        return asf_get_field(in, &data_).result;
    }
    uint32_t GetSize() const override { return 32 + uint32_t(data_.size()); }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    // Without bytes, size zero bytes are stored.
    asf_result SetSignatureData(uint32_t size, const uint8_t* bytes) { return asf_set_bytes(data_, bytes, size); }
    asf_result SetSignatureType(uint32_t t)
    {
        type_ = t;
        return asf_ok;
    }

private:
    uint32_t type_ = 0;
    std::vector<uint8_t> data_;
};
