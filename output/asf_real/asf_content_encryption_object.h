// Protection data of a file; stored, restored and written as is.
#pragma once

#include "output/asf_real/asf_byte_field.h"
#include "output/asf_real/asf_longhand_object.h"

// Holds one block of bytes and three null-terminated texts, each written as a 32-bit length and
// its bytes. Persist and Load walk the same list of four fields, and that list's order is the
// layout, so a change to one must be made in the other. The fixed 40 bytes of GetSize are the
// 24-byte common header and four lengths. Load clears all four before reading, so a failure never
// leaves older values in the fields not reached.
class CASFContentEncryptionObject : public CASFLonghandObject {
public:
    CASFContentEncryptionObject() : CASFLonghandObject('y', asf_id::content_encryption) {}
    asf_result Persist(CASFBufferStream& s) override
    {
        asf_result r = persist_sized(s);
        if (r)
            return r;
        asf_out o{s};
        for (const auto* f : {&secret_, &protection_type_, &key_id_, &license_url_})
            asf_put_field(o, *f);
        return o.result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        for (auto* f : {&secret_, &protection_type_, &key_id_, &license_url_})
            f->clear();
        asf_result r = CASFLonghandObject::Load(s);
        if (r)
            return r;
        asf_in in{s};
        for (auto* f : {&secret_, &protection_type_, &key_id_, &license_url_})
            asf_get_field(in, f);
        return in.result;
    }
    uint32_t GetSize() const override
    {
        return 40 + uint32_t(secret_.size() + protection_type_.size() + key_id_.size() + license_url_.size());
    }
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetSecretData(uint32_t size, const uint8_t* bytes)
    {
        // Null bytes are accepted only with size 0, which empties the field; otherwise
        // asf_set_bytes would fill it with zeros.
        return size && !bytes ? asf_e_invalidarg : asf_set_bytes(secret_, bytes, size);
    }
    asf_result SetProtectionType(const char* text) { return asf_set_text(protection_type_, text); }
    asf_result SetKeyID(const char* text) { return asf_set_text(key_id_, text); }
    asf_result SetLicenseURL(const char* text) { return asf_set_text(license_url_, text); }

private:
    std::vector<uint8_t> secret_;
    std::vector<uint8_t> protection_type_;
    std::vector<uint8_t> key_id_;
    std::vector<uint8_t> license_url_;
};
