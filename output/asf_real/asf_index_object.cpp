/*
 * Holds a table of packet positions and writes or reads it behind 56 fixed bytes, 6 bytes an
 * entry. The table is sized first with SetIndexEntriesCount and then filled by position; the
 * largest packet count is tracked along the way and stored in front of the entries.
 */
#include "output/asf_real/asf_index_object.h"

asf_result CASFIndexObject::SetIndexEntriesCount(uint32_t n)
{
    std::vector<entry>().swap(entries_);
    try {
        entries_.assign(n, entry{0, 0});
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

asf_result CASFIndexObject::SetIndexEntry(uint32_t i, uint32_t packet_number, uint32_t packet_count)
{
    if (i >= entries_.size())
        return asf_e_invalidarg;
    // Cut to 16 bits before the comparison, so the maximum matches what is stored: 70000 becomes
    // 4464 in both. The maximum only grows here; overwriting the largest entry does not lower it.
    const uint16_t count = uint16_t(packet_count);
    entries_[i] = entry{packet_number, count};
    if (count > max_packet_count_)
        max_packet_count_ = count;
    return asf_ok;
}

asf_result CASFIndexObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.guid(file_id_).u64(interval_).u32(max_packet_count_).u32(uint32_t(entries_.size()));
    for (const entry& e : entries_)
        o.u32(e.packet_number).u16(e.packet_count);
    return o.result;
}

asf_result CASFIndexObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    uint32_t count = 0;
    asf_in in{s};
    in.guid(&file_id_).u64(&interval_).u32(&max_packet_count_).u32(&count);
    if (in.result)
        return in.result;
    std::vector<entry>().swap(entries_);
    // Checked before allocating, so a wrong count cannot ask for a huge table: 100 bytes left hold
    // at most 16 entries.
    if (count > s.remaining() / 6)
        return asf_e_outofmemory;
    try {
        entries_.resize(count);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    for (entry& e : entries_)
        in.u32(&e.packet_number).u16(&e.packet_count);
    return in.result;
}
