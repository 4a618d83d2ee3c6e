/*
 * Builds ASF objects, writes them to memory and compares the bytes, then loads bytes back and
 * checks that nothing is lost. An object starts with a 24-byte header, a GUID and a 64-bit size,
 * and the GUID selects the class and revision when a file object creates it from a stream. Writing
 * and loading share a buffer stream that tracks its position and the byte order, so the tests also
 * check how far it moved after success and after refusal. Damaged sizes and counts are tried last.
 */
#include "asf_test_util.h"

#include "output/asf_real/asf_clock_object.h"
#include "output/asf_real/asf_codec_object.h"
#include "output/asf_real/asf_content_branding_object.h"
#include "output/asf_real/asf_content_description_object.h"
#include "output/asf_real/asf_content_encryption_object.h"
#include "output/asf_real/asf_data_object.h"
#include "output/asf_real/asf_digital_signature_object.h"
#include "output/asf_real/asf_error_correction_object.h"
#include "output/asf_real/asf_extended_stream_properties_object.h"
#include "output/asf_real/asf_header_object.h"
#include "output/asf_real/asf_index_object.h"
#include "output/asf_real/asf_marker_object.h"
#include "output/asf_real/asf_mmstream.h"
#include "output/asf_real/asf_mutual_exclusion_object.h"
#include "output/asf_real/asf_properties_object.h"
#include "output/asf_real/asf_script_command_object.h"
#include "output/asf_real/asf_stream_properties_object.h"
#include "output/asf_real/asf_stream_sample_properties.h"
#include "output/asf_real/asf_unknown_object.h"
#include "platform/toolbox/tb_byte_order.h"

#include <functional>
#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

// The first three GUID fields are little-endian numbers, while the last eight bytes are stored in
// the order they are printed.
std::vector<uint8_t> guid_bytes(const asf_guid& g)
{
    std::vector<uint8_t> b(16);
    put_le32(&b[0], g.data1);
    put_le16(&b[4], g.data2);
    put_le16(&b[6], g.data3);
    for (int i = 0; i < 8; ++i)
        b[8 + size_t(i)] = g.data4[i];
    return b;
}

// The range must lie within b, as nothing checks it here.
std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t at, size_t n)
{
    return std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + n));
}

}  // namespace

// Each object measured and written as the file layout gives it.
TEST(asf_objects_test, byte_layouts)
{
    {
        CASFPropertiesObject p;
        p.SetFileSize(1), p.SetPreroll(3000), p.SetFlags(2), p.SetMinDataPacketSize(1200), p.SetMaxDataPacketSize(1200);
        std::vector<uint8_t> b = persisted(p);
        // 24 bytes of header and 80 of fields.
        ASSERT_EQ(b.size(), 104u);
        EXPECT_EQ(slice(b, 0, 16), guid_bytes(asf_guid_from("8CABDCA1-A947-11CF-8EE4-00C00C205365")));
        EXPECT_EQ(get_le64(&b[16]), 104u);
        EXPECT_EQ(get_le64(&b[80]), 3000u);
        EXPECT_EQ(get_le32(&b[92]), 1200u);
        // A GUID of another object kind is refused, and the next check shows that the refusal left
        // the object as it was.
        EXPECT_EQ(p.SetLeadingGUID(asf_id::header), asf_e_wrong_revision);
        EXPECT_EQ(persisted(p), b);
    }
    {
        CASFContentDescriptionObject cd;
        cd.SetTitle(u"abc");
        cd.SetAuthor(u"");
        std::vector<uint8_t> b = persisted(cd);
        // 24 + five 16-bit lengths + 6 bytes of title = 40. The lengths come first, then the texts
        // without terminators, so "abc" counts 6 and the empty author 0.
        ASSERT_EQ(b.size(), 40u);
        EXPECT_EQ(slice(b, 24, 16), hex_bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    }
    {
        CASFStreamSampleProperties sp;
        sp.SetMediaObjectSize(4000);
        sp.SetPresentationTime(1500);
        // Just two little-endian numbers with no object header: 4000 is 0x0FA0 and 1500 is 0x05DC.
        EXPECT_EQ(persisted(sp), hex_bytes({0xA0, 0x0F, 0, 0, 0xDC, 0x05, 0, 0}));
    }
    {
        CASFClockObject c;
        c.SetClockType(asf_id::clock_type_1);
        std::vector<uint8_t> b = persisted(c);
        // The header, a 16-byte clock type, a 16-bit field and a 32-bit field: 24 + 16 + 2 + 4.
        ASSERT_EQ(b.size(), 46u);
        EXPECT_EQ(slice(b, 24, 16), guid_bytes(asf_id::clock_type_1));
        EXPECT_EQ(get_le16(&b[40]), 6u);
        EXPECT_EQ(get_le32(&b[42]), 0u);
        c.SetClockType(asf_id::clock_type_3);
        c.SetClockType(asf_id::clock_type_1_alias);
        EXPECT_EQ(c.clock_size(), 16u);
    }
    {
        const uint8_t data[18] = {1, 2, 3};
        CASFStreamPropertiesObject v1;
        v1.SetTypeSpecificData(data, 18);
        // Error correction data of length zero is refused even with a valid pointer.
        EXPECT_EQ(v1.SetErrorCorrectionData(data, 0), asf_e_invalidarg);
        std::vector<uint8_t> b = persisted(v1);
        ASSERT_EQ(b.size(), 96u);
        EXPECT_EQ(slice(b, 78, 3), hex_bytes({1, 2, 3}));
        v1.set_revision(0);
        // Revision 0 has four bytes fewer ahead of the type data, which therefore starts at 74
        // instead of 78.
        EXPECT_EQ(v1.GetSize(), 92u);
        EXPECT_EQ(slice(persisted(v1), 74, 3), hex_bytes({1, 2, 3}));
    }
    {
        CASFDataObject d;
        // The size covers the packets that follow, 1,000 of 1,400 bytes, although the object
        // itself writes only its first 50 bytes.
        d.SetSize(50 + 1000 * 1400);
        d.SetReserved1(1), d.SetReserved2(1);
        std::vector<uint8_t> b = persisted(d);
        EXPECT_EQ(get_le64(&b[16]), 1400050u);
        EXPECT_EQ(slice(b, 48, 2), hex_bytes({1, 1}));
    }
    {
        CASFIndexObject ix;
        ix.SetIndexEntriesCount(3);
        // The last argument is stored in 16 bits, so 0x10005 becomes 5, the maximum read at offset
        // 48. The refused entry below must not raise that to 99.
        ix.SetIndexEntry(1, 9, 0x10005);
        EXPECT_EQ(ix.SetIndexEntry(3, 1, 99), asf_e_invalidarg);
        std::vector<uint8_t> b = persisted(ix);
        // 56 fixed bytes and three entries of 6.
        ASSERT_EQ(b.size(), 74u);
        EXPECT_EQ(get_le32(&b[48]), 5u);
        EXPECT_EQ(get_le32(&b[52]), 3u);
        ix.SetIndexEntriesCount(0);
        EXPECT_EQ(ix.GetSize(), 56u);
    }
    {
        CASFMutualExclusionObject m;
        const uint16_t numbers[] = {2, 3, 4};
        m.SetStreamNumbers(3, numbers);
        EXPECT_EQ(m.SetStreamNumbers(0, numbers), asf_e_invalidarg);
        std::vector<uint8_t> b = persisted(m);
        // 24 + 16 for a GUID + 2 for the count + three numbers of 2 bytes.
        ASSERT_EQ(b.size(), 48u);
        EXPECT_EQ(slice(b, 42, 6), hex_bytes({2, 0, 3, 0, 4, 0}));
    }
    {
        CASFExtendedStreamPropertiesObject r;
        EXPECT_EQ(r.GetSize(), 26u);
        r.SetAverageBitrate(3, 300), r.SetAverageBitrate(1, 100), r.SetAverageBitrate(2, 200);
        // A second rate for the same stream replaces the first, so five calls leave four records.
        r.SetAverageBitrate(5, 32000), r.SetAverageBitrate(5, 40000);
        EXPECT_EQ(r.record_count(), 4u);
        EXPECT_EQ(r.record_at(3).bitrate, 40000u);
        // An empty rate removes the record; for stream 6, which has none, nothing happens.
        r.SetAverageBitrate(5, std::nullopt), r.SetAverageBitrate(6, std::nullopt);
        std::vector<uint8_t> b = persisted(r);
        // A count, then 6 bytes for each record in the order of insertion, not sorted by stream:
        // 3, 1, 2. The bytes 44, 1 are 300.
        EXPECT_EQ(slice(b, 24, 20), hex_bytes({3, 0, 3, 0, 44, 1, 0, 0, 1, 0, 100, 0, 0, 0, 2, 0, 200, 0, 0, 0}));
    }
    {
        CASFContentBrandingObject br;
        EXPECT_EQ(br.GetSize(), 40u);
        br.SetBannerImageURL("0123456789");
        std::vector<uint8_t> b = persisted(br);
        ASSERT_EQ(b.size(), 51u);
        // URLs count their terminator, so ten characters give 11 and the object grows from 40 to
        // 51.
        EXPECT_EQ(get_le32(&b[32]), 11u);
        const uint8_t image[4] = {1, 2, 3, 4};
        br.SetBannerImageData(4, image);
        std::unique_ptr<CASFContentBrandingObject> copy(static_cast<CASFContentBrandingObject*>(br.Clone()));
        EXPECT_EQ(br.image_size(), 4u);
        // A clone does not take the image data with it.
        EXPECT_EQ(copy->image_size(), 0u);
    }
    {
        CASFDigitalSignatureObject sig;
        sig.SetSignatureData(128, nullptr);
        // The length counts although the pointer is null: 24 + 8 + 128 = 160.
        EXPECT_EQ(persisted(sig).size(), 160u);
        CASFContentEncryptionObject enc;
        EXPECT_EQ(persisted(enc).size(), 40u);
    }
    {
        CASFScriptCommandObject sc;
        EXPECT_EQ(sc.GetSize(), 44u);
        sc.SetCommandCount(3);
        sc.SetCommand(0, 10, u"A", u"one"), sc.SetCommand(1, 20, u"B", u""), sc.SetCommand(2, 30, u"A", u"x");
        EXPECT_EQ(sc.types().size(), 2u);
        // Type names are shared: the third command reuses "A" at index 0.
        EXPECT_EQ(sc.commands()[2].type_index, 0u);
        // Each type name takes 2 bytes of length plus its text, each command 8 bytes plus its
        // text, all without terminators. "A" and "B" add 4 each, "one" adds 6 and "x" adds 2.
        EXPECT_EQ(sc.GetSize(), 44u + 4 + 4 + 8 + 6 + 8 + 8 + 2);
        EXPECT_EQ(sc.SetCommand(3, 0, u"A", u"x"), asf_e_invalidarg);
        // Changing the count also drops the type names, so commands have to be set again
        // afterwards.
        sc.SetCommandCount(1);
        EXPECT_TRUE(sc.types().empty());
    }
    {
        CASFCodecEntry e;
        e.SetName(u"Windows Media Audio");
        e.SetDescription(u"");
        const uint8_t info[2] = {0x61, 0x01};
        e.SetInformation(info, 2);
        // Codec texts do count their terminators: four 16-bit fields make 8, the 19-letter name
        // takes 40, the empty description 2 and the information 2.
        EXPECT_EQ(e.GetSize(), 52u);
        CASFCodecObject list;
        EXPECT_EQ(list.GetSize(), 44u);
        e.SetType(2);
        list.AddEntry(e);
        e.SetDescription(u"other rate");
        list.AddEntry(e);
        e.SetType(1);
        list.AddEntry(e);
        // An entry that differs only in its description does not add a second one; a different
        // type does.
        EXPECT_EQ(list.entries().size(), 2u);
    }
}

// A reader that gets objects from a file with the other byte order sees the numbers of the
// object header reversed, the last eight bytes of the GUID not.
TEST(asf_objects_test, foreign_byte_order_reverses_numbers_only)
{
    CASFLonghandObject o('d', asf_id::data);
    o.SetSize(0x0102);
    std::vector<uint8_t> b = persisted(o, 2, 1);
    // The first GUID field is a 32-bit number, so its bytes 36 26 B2 75 come out reversed.
    EXPECT_EQ(slice(b, 0, 4), hex_bytes({0x75, 0xB2, 0x26, 0x36}));
    EXPECT_EQ(slice(b, 8, 8), slice(guid_bytes(asf_id::data), 8, 8));
    // The size is big-endian here, so its lowest byte comes last, at 16 + 7.
    EXPECT_EQ(b[23], 0x02);

    std::vector<uint8_t> empty;
    CASFBufferStream s(empty.data(), 0, 2, 2);
    // With no room at all the object must fail before moving the stream, so that the caller can
    // still rely on its position.
    EXPECT_EQ(o.Persist(s), asf_e_buffer_too_small);
    EXPECT_EQ(s.position(), 0u);
}

// Every object kind the factory knows comes back from its bytes as the same class and
// writes exactly the bytes it was read from.
TEST(asf_objects_test, every_kind_loads_then_persists_byte_identical)
{
    // The GUID and revision belong together: loading must find the revision from the GUID alone.
    // One maker serves several rows because they differ only in these.
    struct row {
        asf_guid guid;
        uint32_t revision;
        char kind;
        std::function<CASFLonghandObject*()> make;
    };
    auto filled_properties = [] {
        auto* p = new CASFPropertiesObject;
        p->SetFileSize(123456), p->SetDataPacketsCount(77), p->SetPlayDuration(5), p->SetPreroll(3000);
        p->SetMaxBitrate(64000), p->SetMinDataPacketSize(1200), p->SetMaxDataPacketSize(1200);
        return p;
    };
    auto filled_stream = [] {
        auto* s = new CASFStreamPropertiesObject;
        const uint8_t d[5] = {9, 8, 7, 6, 5};
        s->SetStreamType(asf_id::audio_media), s->SetFlags(1), s->SetTypeSpecificData(d, 5), s->SetErrorCorrectionData(d, 3);
        return s;
    };
    const row rows[] = {
        {asf_id::header, 0, 'e', [] { auto* h = new CASFHeaderObject; h->SetObjectCount(3), h->SetReserved1(1), h->SetReserved2(2), h->SetSize(258); return h; }},
        {asf_id::properties_v0, 0, 'f', filled_properties},
        {asf_id::properties_v1, 1, 'f', filled_properties},
        {asf_id::properties, 2, 'f', filled_properties},
        {asf_id::stream_properties_v0, 0, 'i', filled_stream},
        {asf_id::stream_properties, 1, 'i', filled_stream},
        {asf_id::content_description, 0, 'j', [] { auto* c = new CASFContentDescriptionObject; c->SetTitle(u"T\u00e9"), c->SetRating(u"G"); return c; }},
        {asf_id::data, 0, 'r', [] { auto* d = new CASFDataObject; d->SetTotalDataPackets(4), d->SetSize(50 + 4 * 1200), d->SetReserved1(1), d->SetReserved2(1); return d; }},
        {asf_id::marker_v0, 0, 'k', [] { return new CASFMarkerObject; }},
        {asf_id::marker, 0, 'k', [] { return new CASFMarkerObject; }},
        {asf_id::index, 0, 'l', [] { auto* i = new CASFIndexObject; i->SetIndexEntryTimeInterval(10000000), i->SetIndexEntriesCount(2), i->SetIndexEntry(1, 7, 3); return i; }},
        {asf_id::error_correction, 0, 'm', [] { return new CASFErrorCorrectionObject; }},
        {asf_id::clock, 0, 'h', [] { auto* c = new CASFClockObject; c->SetClockType(asf_id::clock_type_2); return c; }},
        {asf_id::script_command, 0, 't', [] { auto* s = new CASFScriptCommandObject; s->SetCommandCount(2), s->SetCommand(0, 3000, u"URL", u"a&&b"), s->SetCommand(1, 4000, u"TEXT", u""); return s; }},
        {asf_id::codec_list, 0, 'u', [] {
             auto* c = new CASFCodecObject;
             CASFCodecEntry e;
             const uint8_t info[4] = {'M', 'P', '4', '3'};
             e.SetType(1), e.SetName(u"Microsoft MPEG-4v3"), e.SetInformation(info, 4);
             c->AddEntry(e);
             return c;
         }},
        {asf_id::mutual_exclusion, 0, 'v', [] { auto* m = new CASFMutualExclusionObject; const uint16_t n[2] = {2, 3}; m->SetStreamNumbers(2, n); return m; }},
        {asf_id::stream_bitrate, 0, 'w', [] { auto* r = new CASFExtendedStreamPropertiesObject; r->SetAverageBitrate(1, 32000), r->SetAverageBitrate(2, 90000); return r; }},
        {asf_id::content_branding, 0, 'x', [] { auto* b = new CASFContentBrandingObject; const uint8_t img[3] = {1, 2, 3}; b->SetBannerImageType(2), b->SetBannerImageData(3, img), b->SetCopyrightURL("http://x/"); return b; }},
        {asf_id::content_encryption, 0, 'y', [] { auto* e = new CASFContentEncryptionObject; const uint8_t k[2] = {5, 6}; e->SetSecretData(2, k), e->SetKeyID("key"), e->SetLicenseURL("http://l/"); return e; }},
        {asf_id::digital_signature, 0, 'z', [] { auto* d = new CASFDigitalSignatureObject; d->SetSignatureType(2), d->SetSignatureData(4, nullptr); return d; }},
    };
    CASFMMStream* file = CASFMMStream::CreateFileObject(2, 2);
    for (const row& r : rows) {
        std::unique_ptr<CASFLonghandObject> built(r.make());
        built->SetGUID(r.guid);
        built->set_revision(r.revision);
        // The size is taken after the revision is set, since that can change the length. Data and
        // header objects keep the size from their maker, because it also covers what follows them
        // in a file.
        if (r.kind != 'r' && r.kind != 'e')
            built->SetSize(built->GetSize());
        std::vector<uint8_t> bytes = persisted(*built);
        // The stream ends exactly where the object does, so a reader that wants even one byte more
        // fails.
        CASFBufferStream s(bytes.data(), bytes.size(), 2, 2);
        CASFLonghandObject* loaded = nullptr;
        ASSERT_EQ(file->CreateObject(&loaded, s), asf_ok);
        // The caller owns what CreateObject hands back.
        std::unique_ptr<CASFLonghandObject> owned(loaded);
        EXPECT_EQ(loaded->kind(), r.kind);
        EXPECT_EQ(loaded->revision(), r.revision);
        EXPECT_EQ(s.position(), bytes.size()) << r.kind;
        EXPECT_EQ(persisted(*loaded), bytes) << r.kind << r.revision;
    }
    file->Release();
}

TEST(asf_objects_test, unknown_object_keeps_its_bytes_when_they_are_there)
{
    std::vector<uint8_t> bytes(40, 0x5A);
    const asf_guid odd = asf_guid_from("01234567-89AB-CDEF-0123-456789ABCDEF");
    CASFLonghandObject header('d', odd);
    header.SetSize(32);
    CASFBufferStream w(bytes.data(), bytes.size(), 2, 2);
    // Only the first 24 bytes are overwritten. The size of 32 claims 8 bytes of 0x5A as content
    // and leaves the last 8 outside the object.
    header.Persist(w);
    CASFMMStream* file = CASFMMStream::CreateFileObject(2, 2);
    CASFBufferStream s(bytes.data(), bytes.size(), 2, 2);
    CASFLonghandObject* o = nullptr;
    ASSERT_EQ(file->CreateObject(&o, s), asf_ok);
    EXPECT_EQ(o->kind(), 's');
    // The raw bytes include the object header, not just the content.
    EXPECT_EQ(static_cast<CASFUnknownObject*>(o)->raw().size(), 32u);
    EXPECT_EQ(s.position(), 32u);
    EXPECT_EQ(o->Clone(), nullptr);
    delete o;
    // Longer than the buffer: nothing consumed.
    put_le64(&bytes[16], 1000);
    CASFBufferStream s2(bytes.data(), bytes.size(), 2, 2);
    // An object is still returned and has to be deleted; its empty raw data is the sign that the
    // content was out of reach.
    ASSERT_EQ(file->CreateObject(&o, s2), asf_ok);
    EXPECT_EQ(s2.position(), 0u);
    EXPECT_TRUE(static_cast<CASFUnknownObject*>(o)->raw().empty());
    delete o;
    file->Release();
}

// Counts read from outside are measured against the buffer before anything is made.
TEST(asf_objects_test, damaged_counts_are_refused_without_allocating)
{
    CASFMarkerObject m;
    std::vector<uint8_t> b = persisted(m);
    // The marker count sits at offset 40, after the header and a 16-byte field.
    put_le32(&b[40], 0xFFFFFFFF);
    CASFBufferStream s(b.data(), b.size(), 2, 2);
    EXPECT_EQ(m.Load(s), asf_e_outofmemory);
    CASFIndexObject ix;
    std::vector<uint8_t> ib = persisted(ix);
    // At 6 bytes an entry this count would ask for more than 12 GB, from a buffer of 56 bytes.
    put_le32(&ib[52], 0x7FFFFFFF);
    CASFBufferStream s2(ib.data(), ib.size(), 2, 2);
    EXPECT_EQ(ix.Load(s2), asf_e_outofmemory);
    // After the refusal the index still has no entries.
    EXPECT_EQ(ix.GetSize(), 56u);
    CASFContentBrandingObject br;
    br.SetCopyrightURL("http://example.org/");
    std::vector<uint8_t> bb = persisted(br);
    bb.resize(bb.size() - 3);
    CASFBufferStream s3(bb.data(), bb.size(), 2, 2);
    CASFContentBrandingObject back;
    EXPECT_EQ(back.Load(s3), asf_e_buffer_too_small);
    EXPECT_FALSE(back.has_copyright_url());
}

}  // namespace TEST_FILE_NAMESPACE
