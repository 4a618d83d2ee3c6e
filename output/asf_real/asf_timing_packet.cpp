/*
 * Parses the front of a data packet in stream order, keeping the packet length and the times and
 * passing over the rest. The width of the times depends on the clock in the file's packet layout,
 * so a clock must be selected before Load is called.
 */
#include "output/asf_real/asf_timing_packet.h"

#include "output/asf_real/asf_mmstream.h"
#include "output/asf_real/asf_write_packet.h"

namespace {

// Types 1, 2 and 3 read 1, 2 and 4 bytes. Type 0 reads nothing and leaves *v alone, as does a
// failed byte or word read.
asf_result read_typed(CASFBufferStream& s, uint8_t type, uint32_t* v)
{
    uint8_t b = 0;
    uint16_t w = 0;
    asf_result r = asf_ok;
    switch (type) {
    case 1:
        if (!(r = s.ReadByte(&b)))
            *v = b;
        return r;
    case 2:
        if (!(r = s.ReadWord(&w)))
            *v = w;
        return r;
    case 3: return s.ReadDWord(v);
    default: return asf_ok;
    }
}

}  // namespace

asf_result CASFTimingPacket::Load(CASFBufferStream& s)
{
    uint8_t f = 0;
    asf_result r = s.ReadByte(&f);
    if (r)
        return r;
    uint8_t flags = f;
    // The top bit announces error correction data. 0x82 has length type 0 and length 2, so two
    // bytes are skipped and the length flags follow.
    if (f & 0x80) {
        const uint8_t type = (f >> 5) & 3;
        uint32_t length = f & 0x0F;
        if (type && (r = read_typed(s, type, &length)))
            return r;
        // Must be worked out before the skip, because it looks at the first error correction byte.
        const bool opaque = (f & 0x10) || (f == 0x82 && s.remaining() > 0 && (s.current()[0] & 0x0F) == 2);
        if ((r = s.Skip(length)))
            return r;
        if (opaque)
            return asf_e_opaque_packet;
        if ((r = s.ReadByte(&flags)))
            return r;
    }
    // Each field is a two-bit type. Flags 0x48 give packet length type 2 (a word), padding type 1
    // (a byte) and sequence type 0 (absent).
    const uint8_t packet_length_type = (flags >> 5) & 3;
    const uint8_t padding_type = (flags >> 3) & 3;
    const uint8_t sequence_type = (flags >> 1) & 3;
    if ((r = s.Skip(1)))
        return r;
    if (packet_length_type && (r = read_typed(s, packet_length_type, &packet_length_)))
        return r;
    if ((r = s.Skip(asf_length_type_width(sequence_type) + asf_length_type_width(padding_type))))
        return r;
    CASFPacketClock* clock = file_->packet_layout().clock();
    if (!clock)
        return asf_e_no_clock;
    if ((r = clock->Read(&send_time_, &duration_, s)))
        return r;
    // Tested last, so the send time and duration are already filled in when this fails.
    if (packet_length_type == 0 && !implicit_length_allowed_)
        return asf_e_fail;
    return asf_ok;
}
