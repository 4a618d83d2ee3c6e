/*
 * Builds, writes and reads the codec list. An entry holds a type, two texts and information bytes;
 * the list drops duplicates as entries are added and lets each entry write and read itself in turn
 * on the shared stream. Text lengths count 16-bit units, while the information length counts
 * bytes.
 */
#include "output/asf_real/asf_codec_object.h"

#include "output/asf_real/asf_wide_text.h"

#include <new>

asf_result CASFCodecEntry::set_text(std::u16string& field, const char16_t* s)
{
    field.clear();
    if (!s)
        return asf_ok;
    try {
        field = s;
        // The length with the null must fit 16 bits: 70,000 characters are cut to 65,534, and the
        // null makes 65,535.
        if (field.size() >= 0xFFFF)
            field.resize(0xFFFE);
        field.push_back(u'\0');
    } catch (const std::bad_alloc&) {
        field.clear();
        return asf_e_outofmemory;
    }
    return asf_ok;
}

asf_result CASFCodecEntry::SetInformation(const uint8_t* bytes, uint16_t length)
{
    information_.clear();
    if (length == 0)
        return asf_ok;
    if (!bytes)
        return asf_e_invalidarg;
    try {
        information_.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

asf_result CASFCodecEntry::Persist(CASFBufferStream& s)
{
    asf_out o{s};
    o.u16(type_).u16(uint16_t(name_.size()));
    // The null is already in the text and in the length just written, so none is to be added here.
    // The chain has no step for wide text, so its result is stored by hand to stop the later
    // steps.
    if (!o.result)
        o.result = asf_write_chars(s, name_, false);
    o.u16(uint16_t(description_.size()));
    if (!o.result)
        o.result = asf_write_chars(s, description_, false);
    return o.u16(uint16_t(information_.size())).bytes(information_).result;
}

asf_result CASFCodecEntry::Load(CASFBufferStream& s)
{
    uint16_t n = 0;
    asf_result r = asf_in{s}.u16(&type_).u16(&n).result;
    if (r || (r = asf_read_chars(s, &name_, n)) || (r = s.ReadWord(&n)) || (r = asf_read_chars(s, &description_, n)))
        return r;
    return asf_in{s}.u16(&n).bytes(&information_, n).result;
}

asf_result CASFCodecObject::AddEntry(const CASFCodecEntry& e)
{
    // A duplicate also returns 0; only the entry count tells that nothing was added.
    for (const CASFCodecEntry& have : entries_)
        if (have.IsSameCodec(e))
            return asf_ok;
    try {
        entries_.push_back(e);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

uint32_t CASFCodecObject::GetSize() const
{
    // 44 is 24 for the common header, 16 for the identifier and 4 for the count.
    uint32_t size = 44;
    for (const CASFCodecEntry& e : entries_)
        size += e.GetSize();
    return size;
}

asf_result CASFCodecObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.guid(reserved_).u32(uint32_t(entries_.size()));
    for (CASFCodecEntry& e : entries_)
        if (!o.result)
            o.result = e.Persist(s);
    return o.result;
}

asf_result CASFCodecObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    uint32_t count = 0;
    if (r || (r = asf_in{s}.guid(&reserved_).u32(&count).result))
        return r;
    entries_.clear();
    // Every entry takes at least 8 bytes.
    if (count > s.remaining() / 8)
        return asf_e_outofmemory;
    try {
        entries_.resize(count);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    // Entries have no offsets, so each must be read in order to find the next. A failure leaves
    // the list at its full count, with the entries after the failed one still empty.
    for (CASFCodecEntry& e : entries_)
        if ((r = e.Load(s)))
            return r;
    return asf_ok;
}
