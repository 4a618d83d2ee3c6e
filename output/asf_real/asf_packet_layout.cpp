/*
 * Picks the packet clock class that matches a clock type GUID and leaves the layout owning a new
 * instance of it.
 */
#include "output/asf_real/asf_packet_layout.h"

#include <new>

asf_result CASFPacketLayout::SelectClock(const asf_guid& type)
{
    clock_type_ = type;
    // Dropped before the choice, so a failed allocation also leaves no clock instead of the
    // previous type's.
    clock_.reset();
    try {
        if (type == asf_id::clock_type_1 || type == asf_id::clock_type_1_alias)
            clock_ = std::make_unique<CASFPacketClock1>();
        else if (type == asf_id::clock_type_2)
            clock_ = std::make_unique<CASFPacketClock2>();
        else if (type == asf_id::clock_type_3)
            clock_ = std::make_unique<CASFPacketClock3>();
        else
            return asf_e_unknown_clock;
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}
