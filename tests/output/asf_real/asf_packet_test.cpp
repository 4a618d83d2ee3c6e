/*
 * Builds ASF data packets in memory and compares their bytes and sizes with fixed values, together
 * with the clock fields and the file header they depend on. A file object holds the packet size
 * limits and the clock; packets are created from it, take error correction data, payloads and
 * times, and are then written to a buffer. The file must have its clock before a packet is
 * persisted, and a payload is constructed for one packet and then added to it. The header reader
 * covers the way back, loading a written packet to recover its times.
 */
#include "asf_test_util.h"

#include "output/asf_real/asf_clock_object.h"
#include "output/asf_real/asf_error_correction_object.h"
#include "output/asf_real/asf_mmstream.h"
#include "output/asf_real/asf_packet_layout.h"
#include "output/asf_real/asf_properties_object.h"
#include "output/asf_real/asf_timing_packet.h"
#include "output/asf_real/asf_write_packet.h"
#include "platform/toolbox/tb_byte_order.h"

#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

// The file object is reference counted, so the pointer gives up its reference with Release instead
// of deleting. A packet from CreatePacket holds a further reference until it is released itself.
struct file_deleter {
    void operator()(CASFMMStream* f) const { f->Release(); }
};
using file_ptr = std::unique_ptr<CASFMMStream, file_deleter>;

// A file object with packets of min..max bytes and the 6-byte clock (or none).
file_ptr make_file(uint32_t min, uint32_t max, bool with_clock = true)
{
    file_ptr f(CASFMMStream::CreateFileObject(2, 2));
    CASFPropertiesObject p;
    p.SetMinDataPacketSize(min);
    p.SetMaxDataPacketSize(max);
    // AddObject keeps its own copy, so the local objects may go out of scope when this function
    // returns.
    f->AddObject(p);
    if (with_clock) {
        CASFClockObject c;
        c.SetClockType(asf_id::clock_type_1);
        f->AddObject(c);
    }
    return f;
}

const uint8_t ec_bytes[16] = {};

}  // namespace

TEST(asf_clock_test, forms_of_send_time_and_duration)
{
    // Type 1 and its alias divide both times by 10,000: 50,000,000 becomes 5000, stored as 88 13
    // 00 00. Their duration keeps 16 bits, so 700,000,000 gives 70,000, or 0x11170, and 0x1170 is
    // written. Type 2 stores the send time undivided in 8 bytes and the divided duration in 4;
    // type 3 stores both undivided in 8 bytes each.
    struct row {
        asf_guid type;
        uint64_t send, duration;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {asf_id::clock_type_1, 50000000, 400000, {0x88, 0x13, 0, 0, 0x28, 0}},
        {asf_id::clock_type_1_alias, 15000, 700000000, {1, 0, 0, 0, 0x70, 0x11}},
        {asf_id::clock_type_2, 50000000, 400000, {0x80, 0xF0, 0xFA, 0x02, 0, 0, 0, 0, 0x28, 0, 0, 0}},
        {asf_id::clock_type_3, 7, 9, {7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        CASFPacketLayout layout;
        ASSERT_EQ(layout.SelectClock(r.type), asf_ok);
        EXPECT_EQ(layout.clock()->GetSize(), r.bytes.size());
        std::vector<uint8_t> b(r.bytes.size());
        CASFBufferStream w(b.data(), b.size(), 2, 2);
        ASSERT_EQ(layout.clock()->Write(r.send, r.duration, w), asf_ok);
        EXPECT_EQ(b, r.bytes);
        uint64_t send = 0, duration = 0;
        CASFBufferStream rd(b.data(), b.size(), 2, 2);
        ASSERT_EQ(layout.clock()->Read(&send, &duration, rd), asf_ok);
        // The division drops the remainder: 15,000 is stored as 1 and reads back as 10,000.
        if (r.bytes.size() == 6 && r.send == 15000) {
            EXPECT_EQ(send, 10000u);
        }
    }
    CASFPacketLayout layout;
    layout.SelectClock(asf_id::clock_type_1);
    // An unknown type also drops the clock chosen before, so a type must be selected again before
    // clock() is used.
    EXPECT_EQ(layout.SelectClock(asf_id::header), asf_e_unknown_clock);
    EXPECT_EQ(layout.clock(), nullptr);
    std::vector<uint8_t> short_buffer(5);
    layout.SelectClock(asf_id::clock_type_1);
    // Five bytes hold the 4-byte send time but not the 2-byte duration, so the failed write leaves
    // the position at 4, not back at the start.
    CASFBufferStream s(short_buffer.data(), 5, 2, 2);
    EXPECT_EQ(layout.clock()->Write(1, 1, s), asf_e_buffer_too_small);
    EXPECT_EQ(s.position(), 4u);
}

// The single-payload packet of 1,200 bytes, byte for byte.
TEST(asf_packet_test, one_payload_padded_to_the_packet_size)
{
    file_ptr file = make_file(1200, 1200);
    CASFWritePacket* packet = nullptr;
    ASSERT_EQ(file->CreatePacket(&packet), asf_ok);
    EXPECT_EQ(file->ref_count(), 2u);
    std::vector<uint8_t> data(1000, 0x33);
    const uint8_t replicated[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    packet->SetErrorCorrection(ec_bytes, 2);
    CASFWritePayload p(packet);
    p.SetStreamNumber(1);
    p.SetMediaObjectNumber(5);
    p.SetOffset(0);
    p.SetKeyFrame(true);
    p.SetReplicatedData(replicated, 8);
    p.SetPayloadData(data.data(), 1000);
    ASSERT_EQ(packet->AddPayload(p), asf_ok);
    // Before the data come 3 bytes of error correction, 2 of flags, 1 of padding length, 6 of
    // clock, 4 of payload header and 8 replicated: 24 in all. With 1000 bytes of data that makes
    // 1024, and 176 bytes of padding fill the packet.
    EXPECT_EQ(packet->GetSize(), 1200u);
    packet->SetTimes(50000000, 400000);
    std::vector<uint8_t> b(1200, 0);
    uint32_t written = 0;
    ASSERT_EQ(packet->PersistToBuffer(b.data(), 1200, &written), asf_ok);
    EXPECT_EQ(written, 1200u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 22),
              hex_bytes({0x82, 0, 0, 0x08, 0x55, 176, 0x88, 0x13, 0, 0, 0x28, 0, 0x81, 5, 0, 8, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(b[24 + 999], 0x33);
    packet->Release();
    EXPECT_EQ(file->ref_count(), 1u);
}

// Padding, packet length and error correction fields chosen by what the packet holds.
TEST(asf_packet_test, field_widths_follow_the_content)
{
    // Up to 15 bytes of error correction have their length in the low four bits of the first byte;
    // 16 no longer fit and get a length byte of their own. When content is one byte short, the
    // padding length field itself fills the gap and counts 0. Content of 1250 lies between the
    // limits 1000 and 1400, so it gets a 2-byte packet length instead of padding, which makes
    // 1252.
    struct row {
        uint32_t min, max, ec_length, payload;
        uint32_t size;
        uint8_t first_byte, flags;  // error correction flags, length type flags
    } rows[] = {
        // content 3 + 2 + 6 + 3 + payload (no replicated data): exactly the minimum, one
        // short, 256 short
        {1200, 1200, 2, 1200 - 14, 1200, 0x82, 0x00},
        {1200, 1200, 2, 1200 - 15, 1200, 0x82, 0x08},
        {1200, 1200, 2, 1200 - 14 - 256, 1200, 0x82, 0x10},
        {1200, 1200, 15, 1000, 1200, 0x8F, 0x08},
        {1200, 1200, 16, 1000, 1200, 0xA0, 0x08},
        {1000, 1400, 2, 1250 - 14, 1252, 0x82, 0x40},
    };
    for (const row& r : rows) {
        file_ptr file = make_file(r.min, r.max);
        CASFWritePacket* packet = nullptr;
        file->CreatePacket(&packet);
        packet->SetErrorCorrection(ec_bytes, r.ec_length);
        std::vector<uint8_t> data(r.payload, 1);
        CASFWritePayload p(packet);
        p.SetStreamNumber(1), p.SetMediaObjectNumber(1), p.SetOffset(0), p.SetPayloadData(data.data(), r.payload);
        packet->AddPayload(p);
        EXPECT_EQ(packet->GetSize(), r.size) << r.payload;
        std::vector<uint8_t> b(r.size);
        ASSERT_EQ(packet->PersistToBuffer(b.data(), r.size, nullptr), asf_ok);
        EXPECT_EQ(b[0], r.first_byte);
        // Skips the first byte, the separate length byte if there is one, and the data: index 3
        // for 2 bytes, 16 for 15 and 18 for 16.
        const size_t flags_at = 1 + (r.ec_length > 15 ? 1 : 0) + r.ec_length;
        EXPECT_EQ(b[flags_at], r.flags) << r.payload;
        if (r.flags == 0x10) {
            // The 2-byte length field is itself part of the 256 missing bytes, so 254 remain to be
            // counted.
            EXPECT_EQ(get_le16(&b[flags_at + 2]), 254u);
        }
        if (r.flags == 0x40) {
            EXPECT_EQ(get_le16(&b[flags_at + 2]), 1252u);
        }
        packet->Release();
    }
}

TEST(asf_packet_test, several_payloads_stream_numbers_and_offsets)
{
    file_ptr file = make_file(1200, 1200);
    CASFWritePacket* packet = nullptr;
    file->CreatePacket(&packet);
    std::vector<uint8_t> data(10, 7);
    CASFWritePayload a(packet);
    a.SetStreamNumber(127);
    a.SetKeyFrame(true);
    a.SetPayloadData(data.data(), 10);
    packet->AddPayload(a);
    CASFWritePayload b(packet);
    // Stream 127 has set a one-byte width in this packet. The top bit of that byte marks key
    // frames, which leaves seven bits, so 128 is refused here although the fresh packet below
    // takes 300.
    EXPECT_EQ(b.SetStreamNumber(128), asf_e_invalidarg);
    b.SetStreamNumber(2);
    // 70,000 does not fit in 16 bits. The width is declared once per packet, so the first payload
    // gets a 4-byte offset too.
    b.SetOffset(70000);
    b.SetPayloadData(data.data(), 10);
    packet->AddPayload(b);
    std::vector<uint8_t> out(1200);
    ASSERT_EQ(packet->PersistToBuffer(out.data(), 1200, nullptr), asf_ok);
    // No error correction was set, so the length type flags come first. Two flag bytes, a 2-byte
    // padding length and the 6-byte clock put the payload flags at index 10.
    EXPECT_EQ(out[0] & 1, 1);                      // more than one payload
    EXPECT_EQ(out[1], 0x40 | 0x0C);  // 1-byte stream numbers, 4-byte offsets, the rest never set
    EXPECT_EQ(out[10], 0x40 | 2);    // two payloads, 1-byte payload lengths
    EXPECT_EQ(out[11], 0xFF);        // stream 127 with the key-frame bit
    // The payload count has six bits, so 63 is the limit: two are in, the loop adds 61, and the
    // next one fails.
    for (int i = 2; i < 63; ++i)
        packet->AddPayload(b);
    EXPECT_EQ(packet->AddPayload(b), asf_e_too_many_payloads);
    packet->Release();

    CASFWritePacket* wide = nullptr;
    file->CreatePacket(&wide);
    CASFWritePayload c(wide);
    c.SetKeyFrame(true);
    c.SetStreamNumber(300);
    c.SetKeyFrame(true);
    c.SetPayloadData(data.data(), 10);
    wide->AddPayload(c);
    ASSERT_EQ(wide->PersistToBuffer(out.data(), 1200, nullptr), asf_ok);
    EXPECT_EQ(out[1] >> 6, 2);
    // With a 2-byte stream number the key-frame bit moves to bit 15, giving 0x812C. A single
    // payload has no payload flags byte, so the number itself stands at index 10.
    EXPECT_EQ(get_le16(&out[10]), 300u | 0x8000u);
    wide->Release();
}

TEST(asf_packet_test, packets_need_a_clock_and_are_only_written)
{
    file_ptr file = make_file(100, 100, false);
    CASFWritePacket* packet = nullptr;
    file->CreatePacket(&packet);
    std::vector<uint8_t> b(100);
    EXPECT_EQ(packet->PersistToBuffer(b.data(), 100, nullptr), asf_e_no_clock);
    CASFBufferStream s(b.data(), b.size(), 2, 2);
    EXPECT_EQ(packet->Load(s), asf_e_notimpl);
    packet->Release();
}

TEST(asf_packet_test, header_reader_takes_back_the_send_time)
{
    file_ptr file = make_file(1200, 1200);
    CASFWritePacket* packet = nullptr;
    file->CreatePacket(&packet);
    packet->SetErrorCorrection(ec_bytes, 2);
    packet->SetTimes(50000000, 400000);
    std::vector<uint8_t> b(1200);
    packet->PersistToBuffer(b.data(), 1200, nullptr);
    packet->Release();
    CASFTimingPacket reader(file.get());
    CASFBufferStream s(b.data(), b.size(), 2, 2);
    ASSERT_EQ(reader.Load(s), asf_ok);
    EXPECT_EQ(reader.send_time(), 50000000u);
    EXPECT_EQ(reader.duration(), 400000u);
    // The bytes that the default reader has just taken are refused when the second argument is
    // false.
    CASFTimingPacket strict(file.get(), false);
    CASFBufferStream s2(b.data(), b.size(), 2, 2);
    EXPECT_EQ(strict.Load(s2), asf_e_fail);

    // The written packet starts 0x82, 0, 0; here the first error correction data byte is 2, and
    // Load answers with a code of its own.
    std::vector<uint8_t> opaque = {0x82, 0x02, 0x00, 0, 0};
    CASFBufferStream s3(opaque.data(), opaque.size(), 2, 2);
    EXPECT_EQ(reader.Load(s3), asf_e_opaque_packet);
    // Without error correction the first byte is the length type flags.
    std::vector<uint8_t> plain = {0x00, 0x00, 0x88, 0x13, 0, 0, 0x28, 0};
    CASFBufferStream s4(plain.data(), plain.size(), 2, 2);
    ASSERT_EQ(reader.Load(s4), asf_ok);
    EXPECT_EQ(reader.send_time(), 50000000u);
}

TEST(asf_mmstream_test, adopts_copies_and_keeps_single_kinds_single)
{
    file_ptr file(CASFMMStream::CreateFileObject(2, 2));
    // Even an empty file object counts two fixed parts: 30 bytes of header object and 50 for the
    // start of the data object.
    EXPECT_EQ(file->GetHeaderSize(), 80u);
    std::vector<uint8_t> b(80);
    uint32_t written = 0;
    ASSERT_EQ(file->WriteHeader(b.data(), 80, &written), asf_ok);
    EXPECT_EQ(written, 80u);
    EXPECT_EQ(get_le64(&b[16]), 30u);
    EXPECT_EQ(get_le32(&b[24]), 0u);
    EXPECT_EQ(b[28], 1);
    EXPECT_EQ(b[29], 2);

    CASFPropertiesObject p;
    EXPECT_EQ(file->AddObject(p), asf_ok);
    // A second properties object is refused, whereas a second error correction object leaves the
    // count at 2.
    EXPECT_EQ(file->AddObject(p), asf_e_invalidarg);
    CASFErrorCorrectionObject e1, e2;
    file->AddObject(e1);
    file->AddObject(e2);
    EXPECT_EQ(file->object_count(), 2u);
    EXPECT_EQ(file->object_at(1)->kind(), 'm');
    CASFLonghandObject header_like('d', asf_id::header);
    EXPECT_EQ(file->AddObject(header_like), asf_e_invalidarg);
    CASFLonghandObject data_like('d', asf_id::data);
    EXPECT_EQ(file->AddObject(data_like), asf_e_invalidarg);
    CASFClockObject clock;
    clock.SetClockType(asf_id::clock_type_1);
    file->AddObject(clock);
    EXPECT_EQ(file->GetHeaderSize(), 30u + 104 + 44 + 46 + 50);
    EXPECT_EQ(file->RemoveObject(file->object_at(1)), asf_ok);
    // The file holds a copy, so the address of the caller's clock is not among its objects.
    EXPECT_EQ(file->RemoveObject(&clock), asf_e_fail);

    const char text[] = "Caf\xE9";
    // Filled with ones so that the terminating zero must really be written; a length of -1
    // converts up to and including the terminator.
    char16_t wide[5] = {1, 1, 1, 1, 1};
    AnsiToWide(0, 0, text, -1, wide, 5);
    EXPECT_EQ(std::u16string(wide, 5), std::u16string(u"Caf\u00e9\0", 5));
}

}  // namespace TEST_FILE_NAMESPACE
