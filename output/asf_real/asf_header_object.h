// The ASF header object's own fields; the file object fills them when it writes the header.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

// Writes and reads the 24-byte object header followed by a 32-bit count and two single bytes, 30
// bytes in all. Persist calls the base directly and not persist_sized, because the size must also
// cover the objects that follow: with one object of 38 bytes the caller sets 68, which
// persist_sized would overwrite with 30.
class CASFHeaderObject : public CASFLonghandObject {
public:
    CASFHeaderObject() : CASFLonghandObject('e', asf_id::header) {}
    asf_result Persist(CASFBufferStream& s) override
    {
        asf_result r = CASFLonghandObject::Persist(s);
        return r ? r : asf_out{s}.u32(count_).u8(reserved1_).u8(reserved2_).result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        asf_result r = CASFLonghandObject::Load(s);
        return r ? r : asf_in{s}.u32(&count_).u8(&reserved1_).u8(&reserved2_).result;
    }
    uint32_t GetSize() const override { return 30; }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetObjectCount(uint32_t n)
    {
        count_ = n;
        return asf_ok;
    }
    asf_result SetReserved1(uint8_t v)
    {
        reserved1_ = v;
        return asf_ok;
    }
    asf_result SetReserved2(uint8_t v)
    {
        reserved2_ = v;
        return asf_ok;
    }

private:
    uint32_t count_ = 0;
    uint8_t reserved1_ = 0;
    uint8_t reserved2_ = 0;
};
