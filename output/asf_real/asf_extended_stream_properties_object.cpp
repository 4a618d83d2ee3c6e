/*
 * Keeps pairs of stream number and bit rate and carries them to and from a buffer. The array holds
 * plain addresses as integers, so this class allocates and frees the records itself: records that
 * are set, loaded or copied all enter through append, and ClearRecords frees what is left. Clone
 * turns a copy that ran out of memory into null.
 */
#include "output/asf_real/asf_extended_stream_properties_object.h"

#include <new>

CASFExtendedStreamPropertiesObject::CASFExtendedStreamPropertiesObject(const CASFExtendedStreamPropertiesObject& other)
    : CASFLonghandObject(other)
{
    // Each record is allocated anew, since two objects holding the same addresses would both
    // delete them. A constructor has no result to return, so the first failure ends the loop and
    // stays in copy_failed_ for Clone.
    for (size_t i = 0; i < other.records_.size() && !copy_failed_; ++i)
        copy_failed_ = append(other.record_at(i).stream_number, other.record_at(i).bitrate) != asf_ok;
}

CASFLonghandObject* CASFExtendedStreamPropertiesObject::Clone() const
{
    CASFExtendedStreamPropertiesObject* copy = asf_copy_of(*this);
    if (copy && copy->copy_failed_) {
        delete copy;
        return nullptr;
    }
    return copy;
}

asf_result CASFExtendedStreamPropertiesObject::append(uint16_t stream_number, uint32_t bitrate)
{
    record* r = new (std::nothrow) record{stream_number, bitrate};
    if (!r)
        return asf_e_outofmemory;
    if (!records_.set_at_grow(records_.size(), reinterpret_cast<uintptr_t>(r))) {
        delete r;
        return asf_e_outofmemory;
    }
    return asf_ok;
}

asf_result CASFExtendedStreamPropertiesObject::SetAverageBitrate(uint16_t stream_number, std::optional<uint32_t> bitrate)
{
    for (size_t i = 0; i < records_.size(); ++i) {
        record* r = reinterpret_cast<record*>(records_.at(i));
        if (r->stream_number != stream_number)
            continue;
        if (bitrate) {
            r->bitrate = *bitrate;
        } else {
            // The slot goes first; r still holds the address, so the record can be freed
            // afterwards.
            records_.remove(i, 1);
            delete r;
        }
        return asf_ok;
    }
    return bitrate ? append(stream_number, *bitrate) : asf_ok;
}

void CASFExtendedStreamPropertiesObject::ClearRecords()
{
    for (size_t i = 0; i < records_.size(); ++i)
        delete reinterpret_cast<record*>(records_.at(i));
    records_.set_size(0);
}

asf_result CASFExtendedStreamPropertiesObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.u16(uint16_t(records_.size()));
    for (size_t i = 0; i < records_.size(); ++i)
        o.u16(record_at(i).stream_number).u32(record_at(i).bitrate);
    return o.result;
}

asf_result CASFExtendedStreamPropertiesObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    // The old records go only once the object header has been read. A failure further on leaves
    // the records read up to then.
    ClearRecords();
    uint16_t count = 0;
    if ((r = s.ReadWord(&count)))
        return r;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t number = 0;
        uint32_t bitrate = 0;
        if ((r = asf_in{s}.u16(&number).u32(&bitrate).result) || (r = append(number, bitrate)))
            return r;
    }
    return asf_ok;
}
