// A banner image with its link and a copyright link; stored, restored and written as is.
#pragma once

#include "output/asf_real/asf_byte_field.h"
#include "output/asf_real/asf_longhand_object.h"

// Holds an image type, image bytes and two link texts, and moves them through a stream in that
// order. The type takes 32 bits there but one byte here, and the other three each follow a 32-bit
// length; with the 24-byte common header that gives the fixed 40 bytes of GetSize. Load empties
// everything first, so no value of an earlier load outlives a failure. Persist and Load must keep
// the same field order, and GetSize must change with them.
class CASFContentBrandingObject : public CASFLonghandObject {
public:
    CASFContentBrandingObject() : CASFLonghandObject('x', asf_id::content_branding) {}
    asf_result Persist(CASFBufferStream& s) override
    {
        asf_result r = persist_sized(s);
        if (r)
            return r;
        asf_out o{s};
        o.u32(image_type_);
        asf_put_field(o, image_);
        asf_put_field(o, image_url_);
        return asf_put_field(o, copyright_url_).result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        image_type_ = 0;
        image_.clear();
        image_url_.clear();
        copyright_url_.clear();
        asf_result r = CASFLonghandObject::Load(s);
        if (r)
            return r;
        uint32_t type = 0;
        asf_in in{s};
        in.u32(&type);
        image_type_ = uint8_t(type);
        asf_get_field(in, &image_);
        asf_get_field(in, &image_url_);
        return asf_get_field(in, &copyright_url_).result;
    }
    uint32_t GetSize() const override
    {
        return 40 + uint32_t(image_.size() + image_url_.size() + copyright_url_.size());
    }
    // A clone of an object whose image type is 0 has no image data.
    CASFLonghandObject* Clone() const override
    {
        // Dropping the image also lowers the clone's GetSize by its length, so size and content
        // still agree.
        CASFContentBrandingObject* copy = asf_copy_of(*this);
        if (copy && image_type_ == 0)
            copy->image_.clear();
        return copy;
    }

    asf_result SetBannerImageType(uint8_t t)
    {
        image_type_ = t;
        return asf_ok;
    }
    asf_result SetBannerImageData(uint32_t size, const uint8_t* bytes)
    {
        // A size without bytes is refused here, because asf_set_bytes would store that many zeros.
        return size && !bytes ? asf_e_invalidarg : asf_set_bytes(image_, bytes, size);
    }
    asf_result SetBannerImageURL(const char* text) { return asf_set_text(image_url_, text); }
    asf_result SetCopyrightURL(const char* text) { return asf_set_text(copyright_url_, text); }
    bool has_copyright_url() const { return !copyright_url_.empty(); }
    size_t image_size() const { return image_.size(); }

private:
    uint8_t image_type_ = 0;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> image_url_;
    std::vector<uint8_t> copyright_url_;
};
