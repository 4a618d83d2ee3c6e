/*
 * Holds an exclusion type and a list of stream numbers, stored as a GUID, a 16-bit count and 2
 * bytes a number. Both ways of filling the list take a 16-bit count, so the cast in Persist loses
 * nothing.
 */
#include "output/asf_real/asf_mutual_exclusion_object.h"

asf_result CASFMutualExclusionObject::SetStreamNumbers(uint16_t count, const uint16_t* numbers)
{
    if (count == 0 || !numbers)
        return asf_e_invalidarg;
    try {
        // The copy is complete before the swap, so a failed allocation leaves numbers_ untouched.
        std::vector<uint16_t> copy(numbers, numbers + count);
        numbers_.swap(copy);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

asf_result CASFMutualExclusionObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.guid(type_).u16(uint16_t(numbers_.size()));
    for (uint16_t n : numbers_)
        o.u16(n);
    return o.result;
}

asf_result CASFMutualExclusionObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    uint16_t count = 0;
    if (r || (r = asf_in{s}.guid(&type_).u16(&count).result))
        return r;
    numbers_.clear();
    // Each number takes 2 bytes, so 7 bytes left hold at most 3. The old numbers are already gone
    // when this refuses.
    if (count > s.remaining() / 2)
        return asf_e_buffer_too_small;
    try {
        numbers_.resize(count);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    asf_in in{s};
    for (uint16_t& n : numbers_)
        in.u16(&n);
    return in.result;
}
