/*
 * Collects the objects of a file header, writes them as one block and makes objects from stored
 * bytes. AddObject clones what it is given, adopts the clone and lists it, and lets it pass its
 * settings to the packet layout; WriteHeader then persists the file object's own header, the
 * listed objects in list order and the fixed part of the data object. The remembered pointers
 * refer to objects in the list and own nothing, so they must be reset when an object leaves it.
 * CreateObject works the other way, picking a class by GUID from a table.
 */
#include "output/asf_real/asf_mmstream.h"

#include "output/asf_real/asf_clock_object.h"
#include "output/asf_real/asf_codec_object.h"
#include "output/asf_real/asf_content_branding_object.h"
#include "output/asf_real/asf_content_description_object.h"
#include "output/asf_real/asf_content_encryption_object.h"
#include "output/asf_real/asf_digital_signature_object.h"
#include "output/asf_real/asf_error_correction_object.h"
#include "output/asf_real/asf_extended_stream_properties_object.h"
#include "output/asf_real/asf_index_object.h"
#include "output/asf_real/asf_marker_object.h"
#include "output/asf_real/asf_mutual_exclusion_object.h"
#include "output/asf_real/asf_properties_object.h"
#include "output/asf_real/asf_script_command_object.h"
#include "output/asf_real/asf_stream_properties_object.h"
#include "output/asf_real/asf_unknown_object.h"
#include "output/asf_real/asf_write_packet.h"

#include <cassert>
#include <climits>
#include <functional>
#include <new>

CASFMMStream* CASFMMStream::CreateFileObject(uint8_t host_order, uint8_t file_order)
{
    CASFMMStream* f = new (std::nothrow) CASFMMStream(host_order, file_order);
    // A result other than 0 is a failure. The list needs its node pool before the first AddObject.
    if (f && f->list_.initialise(10)) {
        delete f;
        return nullptr;
    }
    return f;
}

CASFMMStream::~CASFMMStream()
{
    // The list frees its nodes but not their elements, so the objects are released first. Adopt
    // gave each a count of 1 and an owner, so this Release deletes it.
    for (auto* n = list_.first(); n; n = n->next)
        static_cast<CASFLonghandObject*>(n->element)->Release();
    list_.clear();
    properties_ = nullptr;
    error_correction_ = mutual_exclusion_ = stream_bitrates_ = nullptr;
}

uint32_t CASFMMStream::Release()
{
    assert(ref_ > 0 && "m_cRef > 0");
    if (--ref_ == 0) {
        delete this;
        return 0;
    }
    return ref_;
}

// Gives the place where the current object of a kind is remembered, or null for kinds that may
// occur more than once.
CASFLonghandObject** CASFMMStream::remembered_slot(char kind)
{
    switch (kind) {
    case 'f': return reinterpret_cast<CASFLonghandObject**>(&properties_);
    case 'm': return &error_correction_;
    case 'v': return &mutual_exclusion_;
    case 'w': return &stream_bitrates_;
    default: return nullptr;
    }
}

asf_result CASFMMStream::AddObject(const CASFLonghandObject& object)
{
    asf_guid g, header_guid, data_guid;
    object.GetGUID(&g);
    header_.GetGUID(&header_guid);
    data_.GetGUID(&data_guid);
    if (g == header_guid || g == data_guid)
        return asf_e_invalidarg;
    CASFLonghandObject* copy = object.Clone();
    if (!copy)
        return asf_e_outofmemory;
    if (copy->kind() == 'f') {
        if (properties_) {
            delete copy;
            return asf_e_invalidarg;
        }
    }
    // From here a Release can delete the copy. Until it is listed, the failure path deletes it
    // directly.
    copy->Adopt(this);
    if (!list_.append(copy)) {
        delete copy;
        return asf_e_outofmemory;
    }
    if (copy->kind() == 'f')
        properties_ = static_cast<CASFPropertiesObject*>(copy);
    copy->ApplyToPacketLayout(layout_);
    // The new object is already listed when the old one goes, so running out of memory above
    // leaves the old one in force. RemoveObject clears the slot, which is why the slot is set
    // last.
    if (copy->kind() == 'm' || copy->kind() == 'v' || copy->kind() == 'w') {
        CASFLonghandObject** slot = remembered_slot(copy->kind());
        if (*slot)
            RemoveObject(*slot);
        *slot = copy;
    }
    return asf_ok;
}

asf_result CASFMMStream::RemoveObject(CASFLonghandObject* object)
{
    if (!object)
        return asf_e_invalidarg;
    if (CASFLonghandObject** slot = remembered_slot(object->kind()))
        *slot = nullptr;
    for (auto* n = list_.first(); n; n = n->next) {
        if (n->element == object) {
            // Release deletes the object, but the node lives in the list's pool and stays valid
            // for unlink. The loop must end here, since unlink gives the node back.
            object->Release();
            list_.unlink(n);
            return asf_ok;
        }
    }
    return asf_e_fail;
}

CASFLonghandObject* CASFMMStream::object_at(uint32_t i) const
{
    auto* n = list_.first();
    // Takes i steps, or fewer when the list ends first; i = 0 stays on the first node.
    while (n && i--)
        n = n->next;
    return n ? static_cast<CASFLonghandObject*>(n->element) : nullptr;
}

uint32_t CASFMMStream::GetHeaderSize() const
{
    uint32_t size = data_.GetSize() + header_.GetSize();
    for (auto* n = list_.first(); n; n = n->next)
        size += static_cast<CASFLonghandObject*>(n->element)->GetSize();
    return size;
}

asf_result CASFMMStream::WriteHeader(uint8_t* buffer, uint32_t size, uint32_t* written)
{
    CASFBufferStream s(buffer, size, host_order_, file_order_);
    // The header's size covers itself and the listed objects but not the data object: with objects
    // of 38 and 46 bytes it is 30 + 38 + 46 = 114.
    header_.SetSize(GetHeaderSize() - data_.GetSize());
    header_.SetObjectCount(list_.count());
    header_.SetReserved2(file_order_);
    header_.SetReserved1(1);
    asf_result r = header_.Persist(s);
    for (auto* n = list_.first(); n && !r; n = n->next) {
        auto* object = static_cast<CASFLonghandObject*>(n->element);
        // The base Persist writes the size as last set, so it is brought up to date for objects
        // that do not do so themselves.
        object->SetSize(object->GetSize());
        r = object->Persist(s);
    }
    if (!r)
        r = data_.Persist(s);
    // Set after a failure too, to the position the stream had reached.
    if (written) {
        assert(ULONG_MAX >= s.position() && "ULONG_MAX >= cBytes");
        *written = uint32_t(s.position());
    }
    return r;
}

asf_result CASFMMStream::PersistObject(CPersistentObject& object, uint8_t* buffer, uint32_t size, uint32_t* written)
{
    CASFBufferStream s(buffer, size, host_order_, file_order_);
    asf_result r = object.Persist(s);
    if (written)
        *written = uint32_t(s.position());
    return r;
}

asf_result CASFMMStream::CreatePacket(CASFWritePacket** out)
{
    if (!out)
        return asf_e_invalidarg;
    *out = CASFWritePacket::create(this);
    return *out ? asf_ok : asf_e_outofmemory;
}

namespace {

struct kind_row {
    asf_guid guid;
    uint32_t revision;
    std::function<CASFLonghandObject*()> make;
};

// Gives every class the same signature for the table; null when memory runs out.
template <class T>
CASFLonghandObject* make_one()
{
    return new (std::nothrow) T();
}

// Looks a GUID up from the top of the table. Several GUIDs can lead to one class, and the revision
// then tells the layouts apart, as with 0, 1 and 2 for the file properties. The table is static,
// so the returned row stays valid.
const kind_row* find_kind(const asf_guid& g)
{
    static const kind_row rows[] = {
        {asf_id::header, 0, make_one<CASFHeaderObject>},
        {asf_id::properties_v0, 0, make_one<CASFPropertiesObject>},
        {asf_id::properties_v1, 1, make_one<CASFPropertiesObject>},
        {asf_id::properties, 2, make_one<CASFPropertiesObject>},
        {asf_id::stream_properties_v0, 0, make_one<CASFStreamPropertiesObject>},
        {asf_id::stream_properties, 1, make_one<CASFStreamPropertiesObject>},
        {asf_id::content_description, 0, make_one<CASFContentDescriptionObject>},
        {asf_id::data, 0, make_one<CASFDataObject>},
        {asf_id::marker_v0, 0, make_one<CASFMarkerObject>},
        {asf_id::marker, 0, make_one<CASFMarkerObject>},
        {asf_id::index, 0, make_one<CASFIndexObject>},
        {asf_id::error_correction, 0, make_one<CASFErrorCorrectionObject>},
        {asf_id::clock, 0, make_one<CASFClockObject>},
        {asf_id::script_command, 0, make_one<CASFScriptCommandObject>},
        {asf_id::codec_list, 0, make_one<CASFCodecObject>},
        {asf_id::mutual_exclusion, 0, make_one<CASFMutualExclusionObject>},
        {asf_id::stream_bitrate, 0, make_one<CASFExtendedStreamPropertiesObject>},
        {asf_id::content_branding, 0, make_one<CASFContentBrandingObject>},
        {asf_id::content_encryption, 0, make_one<CASFContentEncryptionObject>},
        {asf_id::digital_signature, 0, make_one<CASFDigitalSignatureObject>},
    };
    for (const kind_row& row : rows)
        if (row.guid == g)
            return &row;
    return nullptr;
}

}  // namespace

asf_result CASFMMStream::CreateObject(CASFLonghandObject** out, CASFBufferStream& s)
{
    if (!out)
        return asf_e_invalidarg;
    *out = nullptr;
    // Fewer bytes than an object header: there is no object to make.
    if (s.remaining() < 24)
        return asf_e_buffer_too_small;
    // Reads the GUID and size, the 24 bytes checked for above, just to learn the class. The
    // position is then put back, because the real object's Load starts with the same header.
    CASFLonghandObject bare;
    const size_t start = s.position();
    bare.Load(s);
    s.set_position(start);
    asf_guid g;
    bare.GetGUID(&g);
    const kind_row* row = find_kind(g);
    CASFLonghandObject* object = row ? row->make() : new (std::nothrow) CASFUnknownObject();
    if (!object)
        return asf_e_outofmemory;
    // Set before Load, so that the revision is in place while the body is read.
    if (row)
        object->set_revision(row->revision);
    object->Load(s);
    *out = object;
    return asf_ok;
}

int AnsiToWide(uint32_t, uint32_t, const char* source, int, char16_t* destination, int16_t destination_length)
{
    if (destination_length <= 0)
        return 0;
    // The step through unsigned char prevents sign extension where char is signed: byte 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (int i = 0; i < destination_length; ++i)
        destination[i] = char16_t(static_cast<unsigned char>(source[i]));
    return 0;
}
