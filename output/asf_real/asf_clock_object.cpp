/*
 * Keeps a clock type with its size and a block of data, writes and reads them, and passes type and
 * size to the packet layout.
 */
#include "output/asf_real/asf_clock_object.h"

#include "output/asf_real/asf_packet_layout.h"

asf_result CASFClockObject::SetClockType(const asf_guid& type)
{
    clock_type_ = type;
    if (type == asf_id::clock_type_1)
        clock_size_ = 6;
    else if (type == asf_id::clock_type_2)
        clock_size_ = 12;
    else if (type == asf_id::clock_type_3)
        clock_size_ = 16;
    return asf_ok;
}

asf_result CASFClockObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    return r ? r : asf_out{s}.guid(clock_type_).u16(clock_size_).u32(uint32_t(data_.size())).bytes(data_).result;
}

asf_result CASFClockObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    uint32_t n = 0;
    // The last n is the value u32 has just read, because C++17 evaluates the chain to the left of
    // a call before that call's arguments.
    return asf_in{s}.guid(&clock_type_).u16(&clock_size_).u32(&n).bytes(&data_, n).result;
}

asf_result CASFClockObject::ApplyToPacketLayout(CASFPacketLayout& layout)
{
    layout.SelectClock(clock_type_);
    layout.SetClockSize(clock_size_);
    return asf_ok;
}
