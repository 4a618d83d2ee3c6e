/*
 * Measures, writes and reads the file properties object in a layout that depends on revision_.
 * GetSize, Persist and Load ask the same two predicates about the optional fields, which keeps the
 * size and the bytes in step; a new field has to be added to all three. After the values are set
 * or loaded, ApplyToPacketLayout passes on what the data packets need.
 */
#include "output/asf_real/asf_properties_object.h"

#include "output/asf_real/asf_packet_layout.h"

asf_result CASFPropertiesObject::SetLeadingGUID(const asf_guid& g)
{
    if (!has_leading_guid())
        return asf_e_wrong_revision;
    leading_guid_ = g;
    return asf_ok;
}

asf_result CASFPropertiesObject::SetSendDuration(uint64_t v)
{
    if (!has_send_duration())
        return asf_e_wrong_revision;
    send_duration_ = v;
    return asf_ok;
}

uint32_t CASFPropertiesObject::GetSize() const
{
    // The unconditional fields below take 72 bytes, and the other 24 are the object's GUID and
    // 64-bit size. Revision 1 has both optional fields: 96 + 16 + 8 = 120.
    return 96 + (has_leading_guid() ? 16 : 0) + (has_send_duration() ? 8 : 0);
}

asf_result CASFPropertiesObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    if (has_leading_guid())
        o.guid(leading_guid_);
    o.guid(file_id_).u64(file_size_).u64(creation_date_).u64(packets_count_).u64(play_duration_);
    if (has_send_duration())
        o.u64(send_duration_);
    return o.u64(preroll_).u32(flags_).u32(min_packet_size_).u32(max_packet_size_).u32(max_bitrate_).result;
}

asf_result CASFPropertiesObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    asf_in in{s};
    if (has_leading_guid())
        in.guid(&leading_guid_);
    in.guid(&file_id_).u64(&file_size_).u64(&creation_date_).u64(&packets_count_).u64(&play_duration_);
    if (has_send_duration())
        in.u64(&send_duration_);
    return in.u64(&preroll_).u32(&flags_).u32(&min_packet_size_).u32(&max_packet_size_).u32(&max_bitrate_).result;
}

asf_result CASFPropertiesObject::ApplyToPacketLayout(CASFPacketLayout& layout)
{
    // The count travels as two halves that SetPacketCount joins again: 0x100000002 goes as low 2
    // and high 1.
    layout.SetPacketCount(uint32_t(packets_count_), uint32_t(packets_count_ >> 32));
    layout.SetMinPacketSize(min_packet_size_);
    layout.SetMaxPacketSize(max_packet_size_);
    return asf_ok;
}
