// An object whose GUID is not recognised: its raw bytes, kept but never written.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <vector>

class CASFUnknownObject : public CASFLonghandObject {
public:
    CASFUnknownObject() : CASFLonghandObject('s', asf_guid{}) {}
    asf_result Persist(CASFBufferStream&) override { return asf_e_notimpl; }
    asf_result Load(CASFBufferStream& s) override;
    CASFLonghandObject* Clone() const override { return nullptr; }
    const std::vector<uint8_t>& raw() const { return raw_; }

private:
    std::vector<uint8_t> raw_;
};
