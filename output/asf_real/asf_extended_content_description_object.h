// Named attributes beyond the five texts of the content description ("WM/AlbumTitle"), each a
// UTF-16 string with its terminator.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <string>
#include <utility>
#include <vector>

class CASFExtendedContentDescriptionObject : public CASFLonghandObject {
public:
    CASFExtendedContentDescriptionObject() : CASFLonghandObject('n', asf_id::extended_content_description) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override;
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    // Sets or replaces a string attribute; a name or value beyond the 16-bit byte lengths is
    // refused.
    asf_result SetString(const std::u16string& name, const std::u16string& value);
    const std::vector<std::pair<std::u16string, std::u16string>>& strings() const { return strings_; }

private:
    std::vector<std::pair<std::u16string, std::u16string>> strings_;
};
