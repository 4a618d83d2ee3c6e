// The codec list: one entry per distinct codec of the file. Entry texts are kept with their
// terminating null, and their lengths count it (0 when there is no text at all).
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <string>
#include <vector>

class CASFCodecEntry : public CPersistentObject {
public:
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override
    {
        return 8 + 2 * uint32_t(name_.size()) + 2 * uint32_t(description_.size()) + uint32_t(information_.size());
    }

    asf_result SetType(uint16_t type)
    {
        type_ = type;
        return asf_ok;
    }
    // None gives no text (length 0); the empty string gives length 1.
    asf_result SetName(const char16_t* s) { return set_text(name_, s); }
    asf_result SetDescription(const char16_t* s) { return set_text(description_, s); }
    asf_result SetInformation(const uint8_t* bytes, uint16_t length);
    // Same type and the same information bytes; names and descriptions are not compared.
    bool IsSameCodec(const CASFCodecEntry& other) const
    {
        return type_ == other.type_ && information_ == other.information_;
    }

    uint16_t type() const { return type_; }
    const std::u16string& name_units() const { return name_; }

private:
    static asf_result set_text(std::u16string& field, const char16_t* s);

    uint16_t type_ = 0;
    std::u16string name_;
    std::u16string description_;
    std::vector<uint8_t> information_;
};

class CASFCodecObject : public CASFLonghandObject {
public:
    CASFCodecObject() : CASFLonghandObject('u', asf_id::codec_list) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override;
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetReserved(const asf_guid& g)
    {
        reserved_ = g;
        return asf_ok;
    }
    // Keeps the first of entries that name the same codec.
    asf_result AddEntry(const CASFCodecEntry& e);
    const std::vector<CASFCodecEntry>& entries() const { return entries_; }

private:
    asf_guid reserved_{};
    std::vector<CASFCodecEntry> entries_;
};
