/*
 * Collects payload descriptions and lays them out as one packet in a buffer. Setting a payload's
 * numbers and lengths widens the field widths kept in its packet, because one set of widths serves
 * all payloads there. AddPayload then stores a copy, GetSize settles the padding and the packet
 * length field, and Persist writes flags, times, payloads and padding in that order. The computed
 * size is cached until AddPayload or SetErrorCorrection clears it.
 */
#include "output/asf_real/asf_write_packet.h"

#include "output/asf_real/asf_mmstream.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <new>

uint8_t asf_length_type_of(uint32_t v)
{
    return v == 0 ? 0 : v < 256 ? 1 : v < 65536 ? 2 : 3;
}

uint32_t asf_length_type_width(uint8_t type)
{
    static const uint32_t widths[] = {0, 1, 2, 4};
    return widths[type & 3];
}

namespace {

// Writes a number in the width of its length type.
asf_out& put_typed(asf_out& o, uint8_t type, uint32_t v)
{
    switch (type) {
    case 1: return o.u8(uint8_t(v));
    case 2: return o.u16(uint16_t(v));
    case 3: return o.u32(v);
    default: return o;
    }
}

// The key-frame flag is the top bit of the stream number field: 0x80 for one byte, 0x8000 for two.
// Type 0, no width chosen yet, counts as four bytes.
uint32_t key_mask_of(uint8_t type) { return 1u << (8 * asf_length_type_width(type ? type : 3) - 1); }

}  // namespace

CASFWritePayload::CASFWritePayload(CASFWritePacket* packet) : packet_(packet)
{
    key_frame_mask_ = key_mask_of(packet->w_.stream);
}

void CASFWritePacket::raise(uint8_t& type, uint32_t v) const
{
    // Widths only grow, and a field once set takes at least one byte even for 0, so values stored
    // earlier still fit.
    type = std::max<uint8_t>(type, std::max<uint8_t>(1, asf_length_type_of(v)));
}

asf_result CASFWritePayload::SetStreamNumber(uint32_t n)
{
    // The flag is read with the old mask before the width may change, then put back at the new top
    // bit. With a one-byte field 127 is the largest number taken; 128 meets the flag bit and is
    // refused.
    const bool key = (stream_number_ & key_frame_mask_) != 0;
    packet_->raise(packet_->w_.stream, n);
    key_frame_mask_ = key_mask_of(packet_->w_.stream);
    if (n > key_frame_mask_ - 1)
        return asf_e_invalidarg;
    stream_number_ = n | (key ? key_frame_mask_ : 0);
    return asf_ok;
}

asf_result CASFWritePayload::SetKeyFrame(bool key)
{
    stream_number_ = key ? stream_number_ | key_frame_mask_ : stream_number_ & ~key_frame_mask_;
    return asf_ok;
}

asf_result CASFWritePayload::SetMediaObjectNumber(uint32_t n)
{
    packet_->raise(packet_->w_.object, n);
    media_object_number_ = n;
    return asf_ok;
}

asf_result CASFWritePayload::SetOffset(uint32_t offset)
{
    packet_->raise(packet_->w_.offset, offset);
    offset_ = offset;
    return asf_ok;
}

asf_result CASFWritePayload::SetReplicatedData(const uint8_t* bytes, uint32_t length)
{
    packet_->raise(packet_->w_.replicated, length);
    replicated_ = bytes;
    replicated_length_ = length;
    return asf_ok;
}

asf_result CASFWritePayload::SetPayloadData(const uint8_t* bytes, uint32_t length)
{
    packet_->raise(packet_->w_.payload_length, length);
    payload_ = bytes;
    payload_length_ = length;
    return asf_ok;
}

asf_result CASFWritePayload::PersistData(CASFBufferStream& s)
{
    return s.WriteBytes(payload_, payload_length_);
}

uint32_t CASFWritePayload::Release()
{
    assert(ref_ > 0 && "m_cRef > 0");
    if (--ref_ == 0) {
        delete this;
        return 0;
    }
    return ref_;
}

CASFWritePacket* CASFWritePacket::create(CASFMMStream* file)
{
    CASFWritePacket* p = new (std::nothrow) CASFWritePacket(file);
    if (p && p->payloads_.initialise(3)) {
        p->Release();
        return nullptr;
    }
    return p;
}

CASFWritePacket::CASFWritePacket(CASFMMStream* file) : file_(file) { file_->AddRef(); }

CASFWritePacket::~CASFWritePacket()
{
    // The list holds bare pointers, so the reference each copy carries is given back before the
    // nodes go.
    for (auto* n = payloads_.first(); n; n = n->next)
        static_cast<CASFWritePayload*>(n->element)->Release();
    payloads_.clear();
    file_->Release();
}

uint32_t CASFWritePacket::Release()
{
    assert(ref_ > 0 && "m_cRef > 0");
    if (--ref_ == 0) {
        delete this;
        return 0;
    }
    return ref_;
}

asf_result CASFWritePacket::SetErrorCorrection(const uint8_t* data, uint32_t length)
{
    // Up to 15 bytes the length travels in the low four bits of the flags byte and needs no field
    // of its own; 2 bytes give 0x82.
    error_correction_type_ = length <= 15 ? 0 : asf_length_type_of(length);
    error_correction_present_ = data != nullptr;
    error_correction_ = data;
    error_correction_length_ = data ? length : 0;
    size_known_ = false;
    return asf_ok;
}

asf_result CASFWritePacket::AddPayload(const CASFWritePayload& description)
{
    // Persist packs the count into six bits, which end at 63.
    if (payloads_.count() >= 63)
        return asf_e_too_many_payloads;
    CASFWritePayload* copy = new (std::nothrow) CASFWritePayload(description);
    if (!copy)
        return asf_e_outofmemory;
    // The copy took over the description's count; the list owns exactly one reference.
    copy->ref_ = 1;
    if (!payloads_.append(copy)) {
        delete copy;
        return asf_e_outofmemory;
    }
    size_known_ = false;
    return asf_ok;
}

// Everything but the packet length and padding fields, for n payloads of the given widths.
uint32_t CASFWritePacket::content_size(const widths& w, uint32_t n, uint64_t data_bytes) const
{
    uint64_t size = 0;
    if (error_correction_present_)
        size = 1 + asf_length_type_width(error_correction_type_) + uint64_t(error_correction_length_);
    size += 2 + asf_length_type_width(sequence_type_) + file_->packet_layout().clock_size();
    // Several payloads bring one more flags byte and a length field for each of them; a lone
    // payload needs neither.
    if (n > 1)
        size += 1;
    size += uint64_t(n) * (asf_length_type_width(w.stream) + asf_length_type_width(w.object) +
                           asf_length_type_width(w.offset) + asf_length_type_width(w.replicated) +
                           (n > 1 ? asf_length_type_width(w.payload_length) : 0));
    size += data_bytes;
    // Clamped, so an oversized total compares as too big instead of wrapping to a small one.
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

uint32_t CASFWritePacket::ContentSizeWith(uint32_t stream_number, uint32_t media_object_number, uint32_t offset,
                                          uint32_t replicated_length, uint32_t payload_length) const
{
    // Raised on a copy. A wider field for the tried payload also widens it in the payloads already
    // added, and the sum includes that growth.
    widths w = w_;
    raise(w.stream, stream_number);
    raise(w.object, media_object_number);
    raise(w.offset, offset);
    raise(w.replicated, replicated_length);
    raise(w.payload_length, payload_length);
    uint64_t data = uint64_t(payload_length) + replicated_length;
    for (auto* n = payloads_.first(); n; n = n->next) {
        auto* p = static_cast<const CASFWritePayload*>(n->element);
        data += p->payload_length_ + p->replicated_length_;
    }
    return content_size(w, payloads_.count() + 1, data);
}

uint32_t CASFWritePacket::GetSize() const
{
    if (size_known_)
        return packet_size_;
    uint64_t data = 0;
    for (auto* n = payloads_.first(); n; n = n->next) {
        auto* p = static_cast<const CASFWritePayload*>(n->element);
        data += p->payload_length_ + (w_.replicated ? p->replicated_length_ : 0);
    }
    uint32_t size = content_size(w_, payloads_.count(), data);
    const CASFPacketLayout& layout = file_->packet_layout();
    packet_length_type_ = 0;
    if (layout.min_packet_size() != layout.max_packet_size()) {
        // The 4 allows for the widest length field, so the chosen width still holds the size once
        // that field is added; the minimum covers a packet that gets padded up to it.
        packet_length_type_ = std::max(asf_length_type_of(size + 4), asf_length_type_of(layout.min_packet_size()));
        size += asf_length_type_width(packet_length_type_);
    }
    padding_length_ = 0;
    padding_length_type_ = 0;
    if (size < layout.min_packet_size()) {
        // The padding length field is itself part of the gap: 300 missing bytes take a two-byte
        // field that stores 298.
        padding_length_ = layout.min_packet_size() - size;
        padding_length_type_ = asf_length_type_of(padding_length_);
        padding_length_ -= asf_length_type_width(padding_length_type_);
        size = layout.min_packet_size();
    }
    packet_size_ = size;
    size_known_ = true;
    return size;
}

asf_result CASFWritePacket::Persist(CASFBufferStream& s)
{
    // Called for its side effects: the flags below need the padding and packet length types it
    // settles.
    GetSize();
    const uint32_t n = payloads_.count();
    asf_out o{s};
    if (error_correction_present_) {
        const uint8_t flags = uint8_t(0x80 | error_correction_type_ << 5 |
                                      (error_correction_type_ == 0 ? error_correction_length_ & 0x0F : 0));
        o.u8(flags);
        put_typed(o, error_correction_type_, error_correction_length_);
        o.bytes(error_correction_, error_correction_length_);
    }
    o.u8(uint8_t((n > 1 ? 1 : 0) | sequence_type_ << 1 | padding_length_type_ << 3 | packet_length_type_ << 5));
    // Two bits per field; with one-byte widths throughout this is 0x55.
    o.u8(uint8_t(w_.replicated | w_.offset << 2 | w_.object << 4 | w_.stream << 6));
    put_typed(o, packet_length_type_, packet_size_);
    put_typed(o, padding_length_type_, padding_length_);
    // The clock writes to the stream directly and would not see an error held in o.
    if (o.result)
        return o.result;
    CASFPacketClock* clock = file_->packet_layout().clock();
    if (!clock)
        return asf_e_no_clock;
    if ((o.result = clock->Write(send_time_, duration_, s)))
        return o.result;
    // Count in the low six bits, length type above: 3 payloads with two-byte lengths give 0x83.
    if (n > 1)
        o.u8(uint8_t(n | w_.payload_length << 6));
    for (auto* node = payloads_.first(); node && !o.result; node = node->next) {
        auto* p = static_cast<CASFWritePayload*>(node->element);
        put_typed(o, w_.stream, p->stream_number_);
        put_typed(o, w_.object, p->media_object_number_);
        put_typed(o, w_.offset, p->offset_);
        if (w_.replicated) {
            put_typed(o, w_.replicated, p->replicated_length_);
            o.bytes(p->replicated_, p->replicated_length_);
        }
        if (n > 1)
            put_typed(o, w_.payload_length, p->payload_length_);
        if (!o.result)
            o.result = p->PersistData(s);
    }
    // Padding is stepped over, not written, so those bytes keep what the buffer held; q2aPacketize
    // zeroes its buffer for every packet.
    if (!o.result && s.remaining() >= padding_length_)
        s.Skip(padding_length_);
    return o.result;
}

asf_result CASFWritePacket::PersistToBuffer(uint8_t* buffer, uint32_t size, uint32_t* written)
{
    CASFBufferStream s(buffer, size, file_->host_order(), file_->file_order());
    asf_result r = Persist(s);
    if (written) {
        assert(ULONG_MAX >= s.position() && "ULONG_MAX >= cDiff");
        *written = uint32_t(s.position());
    }
    return r;
}
