/*
 * Stores a name and a table of markers, and builds the opaque bytes of a new marker. A marker is
 * made with Set, then copied into the table by AddEntry, which refuses one whose bytes outgrow the
 * 16-bit length that Persist writes. The 48 fixed bytes are the object header (24), a GUID (16),
 * the entry count (4), a reserved word (2) and the name length (2).
 */
#include "output/asf_real/asf_marker_object.h"

#include <new>

uint32_t CASFMarkerObject::GetSize() const
{
    uint32_t size = 48 + uint32_t(name_.size());
    for (const CASFMarkerEntry& e : entries_)
        size += e.GetSize();
    return size;
}

asf_result CASFMarkerObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.guid(reserved_guid_).u32(uint32_t(entries_.size())).u16(reserved_).u16(uint16_t(name_.size())).bytes(name_);
    for (CASFMarkerEntry& e : entries_)
        if (!o.result)
            o.result = e.Persist(s);
    return o.result;
}

asf_result CASFMarkerObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    uint32_t count = 0;
    uint16_t name_length = 0;
    asf_in in{s};
    in.guid(&reserved_guid_).u32(&count).u16(&reserved_).u16(&name_length).bytes(&name_, name_length);
    if (in.result)
        return in.result;
    entries_.clear();
    // Every entry takes at least 18 bytes: a count the buffer cannot hold is refused before
    // the table is made.
    if (count > s.remaining() / 18)
        return asf_e_outofmemory;
    try {
        entries_.resize(count);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    for (CASFMarkerEntry& e : entries_)
        if ((r = e.Load(s)))
            return r;
    return asf_ok;
}

void CASFMarkerEntry::Set(uint64_t offset, uint64_t time, uint32_t send_time, const std::u16string& description)
{
    offset_ = offset;
    time_ = time;
    // The bytes are always laid down low byte first, whatever the stream's byte order, as Persist
    // passes them on as a block. A description of 5 characters is counted as 6 and gives 12 + 12 =
    // 24 bytes.
    data_.clear();
    auto put32 = [this](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data_.push_back(uint8_t(v >> (8 * i)));
    };
    put32(send_time);
    put32(0);  // flags
    put32(uint32_t(description.size() + 1));
    for (char16_t c : description) {
        data_.push_back(uint8_t(c));
        data_.push_back(uint8_t(c >> 8));
    }
    data_.push_back(0);
    data_.push_back(0);
}

bool CASFMarkerObject::AddEntry(const CASFMarkerEntry& e)
{
    // Without its 18 fixed bytes, the entry's size is that of its data. The longest description
    // that passes has 32760 characters: 12 + 2 * 32761 = 65534.
    if (e.GetSize() - 18 > 0xFFFF || entries_.size() >= UINT32_MAX)
        return false;
    try {
        entries_.push_back(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
