// The fixed 50-byte part that opens the data section. Unlike every other kind it writes the
// size it was given, which counts the packets behind it.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

class CASFDataObject : public CASFLonghandObject {
public:
    CASFDataObject() : CASFLonghandObject('r', asf_id::data) {}
    asf_result Persist(CASFBufferStream& s) override
    {
        asf_result r = CASFLonghandObject::Persist(s);
        return r ? r : asf_out{s}.guid(file_id_).u64(total_packets_).u8(reserved1_).u8(reserved2_).result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        asf_result r = CASFLonghandObject::Load(s);
        return r ? r : asf_in{s}.guid(&file_id_).u64(&total_packets_).u8(&reserved1_).u8(&reserved2_).result;
    }
    uint32_t GetSize() const override { return 50; }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetFileID(const asf_guid& g)
    {
        file_id_ = g;
        return asf_ok;
    }
    asf_result SetTotalDataPackets(uint64_t n)
    {
        total_packets_ = n;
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
    asf_guid file_id_{};
    uint64_t total_packets_ = 0;
    uint8_t reserved1_ = 0;
    uint8_t reserved2_ = 0;
};
