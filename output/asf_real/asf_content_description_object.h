// Title, author, copyright, description and rating as UTF-16 little-endian bytes without a
// terminator.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <vector>

class CASFContentDescriptionObject : public CASFLonghandObject {
public:
    enum field { title, author, copyright, description, rating, field_count };

    CASFContentDescriptionObject() : CASFLonghandObject('j', asf_id::content_description) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override;
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    // Each takes a NUL-terminated UTF-16 string. A string longer than the 16-bit byte length
    // can count is cut to 32,767 characters.
    asf_result SetTitle(const char16_t* s) { return set(title, s); }
    asf_result SetAuthor(const char16_t* s) { return set(author, s); }
    asf_result SetCopyright(const char16_t* s) { return set(copyright, s); }
    asf_result SetDescription(const char16_t* s) { return set(description, s); }
    asf_result SetRating(const char16_t* s) { return set(rating, s); }

private:
    asf_result set(field f, const char16_t* s);

    std::vector<uint8_t> texts_[field_count];
};
