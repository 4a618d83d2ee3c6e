// An ASF object: a kind letter, a layout revision, a GUID and a 64-bit size in a 24-byte
// object header. The base of every object kind, and used bare to read an object's header.
#pragma once

#include "output/asf_real/asf_persistent_object.h"

class CASFMMStream;
class CASFPacketLayout;

class CASFLonghandObject : public CPersistentObject {
public:
    CASFLonghandObject() = default;
    CASFLonghandObject(char kind, const asf_guid& guid, uint32_t revision = 0)
        : kind_(kind), revision_(revision), guid_(guid)
    {
    }

    // The object header only; object kinds set their size from GetSize before calling it.
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 24; }
    virtual CASFLonghandObject* Clone() const { return asf_copy_of(*this); }
    // Only the file properties and clock objects tell the packets anything.
    virtual asf_result ApplyToPacketLayout(CASFPacketLayout&) { return asf_ok; }

    asf_result SetGUID(const asf_guid& g)
    {
        guid_ = g;
        return asf_ok;
    }
    asf_result GetGUID(asf_guid* g) const
    {
        *g = guid_;
        return asf_ok;
    }
    asf_result SetSize(uint64_t size)
    {
        size_ = size;
        return asf_ok;
    }
    uint64_t size() const { return size_; }
    char kind() const { return kind_; }
    uint32_t revision() const { return revision_; }
    void set_revision(uint32_t r) { revision_ = r; }

    void Adopt(CASFMMStream* owner)
    {
        owner_ = owner;
        ref_ = 1;
    }
    // At 0 an owned object destroys itself; an object without owner never does.
    uint32_t Release();

protected:
    asf_result persist_sized(CASFBufferStream& s)
    {
        SetSize(GetSize());
        return CASFLonghandObject::Persist(s);
    }

    char kind_ = 'd';
    uint32_t revision_ = 0;
    asf_guid guid_{};
    uint64_t size_ = 0;
    CASFMMStream* owner_ = nullptr;
    uint32_t ref_ = 1;
};
