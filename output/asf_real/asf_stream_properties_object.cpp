/*
 * Measures, writes and reads a stream properties object, whose two variable-length byte arrays
 * come after the fixed fields. Both lengths are stored ahead of the arrays, so Load knows them
 * before it reaches the data. The reserved field exists in revision 1 alone, and GetSize, Persist,
 * Load and SetReserved each test for it.
 */
#include "output/asf_real/asf_stream_properties_object.h"

asf_result CASFStreamPropertiesObject::SetReserved(uint32_t v)
{
    if (revision_ != 1)
        return asf_e_wrong_revision;
    reserved_ = v;
    return asf_ok;
}

asf_result CASFStreamPropertiesObject::set_data(std::vector<uint8_t>& field, const uint8_t* bytes, uint32_t length)
{
    // Swapping with an empty vector releases the memory, which clear() need not do. It happens
    // before the check and the copy, so bytes must not point into this field.
    std::vector<uint8_t>().swap(field);
    if (length == 0 || !bytes)
        return asf_e_invalidarg;
    try {
        field.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

uint32_t CASFStreamPropertiesObject::GetSize() const
{
    // 24 bytes of object header and 50 of fixed fields make 74. Revision 1 with 18 bytes of type
    // data and no error data takes 74 + 4 + 18 = 96.
    return 74 + (revision_ == 1 ? 4 : 0) + uint32_t(type_data_.size()) + uint32_t(error_data_.size());
}

asf_result CASFStreamPropertiesObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.guid(stream_type_).guid(error_correction_type_).u64(time_offset_);
    o.u32(uint32_t(type_data_.size())).u32(uint32_t(error_data_.size())).u16(flags_);
    if (revision_ == 1)
        o.u32(reserved_);
    return o.bytes(type_data_).bytes(error_data_).result;
}

asf_result CASFStreamPropertiesObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    uint32_t n = 0, m = 0;
    asf_in in{s};
    in.guid(&stream_type_).guid(&error_correction_type_).u64(&time_offset_).u32(&n).u32(&m).u16(&flags_);
    if (revision_ == 1)
        in.u32(&reserved_);
    return in.bytes(&type_data_, n).bytes(&error_data_, m).result;
}
