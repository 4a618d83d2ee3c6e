// A stream properties object: stream type, error correction, type-specific data. Revision 1
// (built here) has a reserved 32-bit field that revision 0 lacks.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <vector>

// Owns copies of both data arrays, so the buffers given to the setters may be freed after the
// call.
class CASFStreamPropertiesObject : public CASFLonghandObject {
public:
    // Starts at revision 1, so SetReserved is accepted on a newly built object.
    CASFStreamPropertiesObject() : CASFLonghandObject('i', asf_id::stream_properties, 1) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override;
    // The caller owns the copy; null means memory ran out.
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetStreamType(const asf_guid& g)
    {
        stream_type_ = g;
        return asf_ok;
    }
    asf_result SetErrorCorrectionType(const asf_guid& g)
    {
        error_correction_type_ = g;
        return asf_ok;
    }
    asf_result SetTimeOffset(uint64_t v)
    {
        time_offset_ = v;
        return asf_ok;
    }
    asf_result SetFlags(uint16_t v)
    {
        flags_ = v;
        return asf_ok;
    }
    // Answers asf_e_wrong_revision and keeps the old value unless the revision is 1.
    asf_result SetReserved(uint32_t v);
    // Length 0 leaves no data and answers asf_e_invalidarg.
    asf_result SetTypeSpecificData(const uint8_t* bytes, uint32_t length) { return set_data(type_data_, bytes, length); }
    // Replaces the earlier data. A null pointer or length 0 drops it and answers asf_e_invalidarg,
    // so a stream without such data can simply skip this call.
    asf_result SetErrorCorrectionData(const uint8_t* bytes, uint32_t length)
    {
        return set_data(error_data_, bytes, length);
    }

    // Refers to the member itself, so its contents change with the next SetTypeSpecificData or
    // Load.
    const std::vector<uint8_t>& type_specific_data() const { return type_data_; }

private:
    // Shared by both data setters: empties the field first, then copies, so after any failure the
    // field is empty.
    static asf_result set_data(std::vector<uint8_t>& field, const uint8_t* bytes, uint32_t length);

    asf_guid stream_type_{};
    asf_guid error_correction_type_{};
    uint64_t time_offset_ = 0;
    uint16_t flags_ = 0;
    // Counted and written for revision 1 alone; 0 until set or loaded.
    uint32_t reserved_ = 0;
    std::vector<uint8_t> type_data_;
    std::vector<uint8_t> error_data_;
};
