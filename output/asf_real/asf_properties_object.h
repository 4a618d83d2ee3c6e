// The file properties object, in its three layouts: revision 2 (the one built here, 104
// bytes), revision 1 (a leading GUID first, 120 bytes) and revision 0 (the leading GUID and
// no send duration, 112 bytes).
#pragma once

#include "output/asf_real/asf_longhand_object.h"

// Keeps storage for the fields of all three layouts at once; the revision decides which of them
// reach the stream and which setters are accepted.
class CASFPropertiesObject : public CASFLonghandObject {
public:
    // Starts at revision 2, so on a newly built object SetSendDuration works and SetLeadingGUID
    // answers asf_e_wrong_revision.
    CASFPropertiesObject() : CASFLonghandObject('f', asf_id::properties, 2) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override;
    // The copy is allocated with new and belongs to the caller; null means memory ran out.
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }
    // Hands the packet-layout record the packet count and the packet sizes.
    asf_result ApplyToPacketLayout(CASFPacketLayout& layout) override;

    // Accepted for revisions 0 and 1; otherwise the stored GUID stays as it was.
    asf_result SetLeadingGUID(const asf_guid& g);
    asf_result SetFileID(const asf_guid& g) { return set(file_id_, g); }
    asf_result SetFileSize(uint64_t v) { return set(file_size_, v); }
    asf_result SetCreationDate(uint64_t v) { return set(creation_date_, v); }
    asf_result SetDataPacketsCount(uint64_t v) { return set(packets_count_, v); }
    asf_result SetPlayDuration(uint64_t v) { return set(play_duration_, v); }
    // Accepted for revisions 1 and 2; otherwise the stored duration stays as it was.
    asf_result SetSendDuration(uint64_t v);
    asf_result SetPreroll(uint64_t v) { return set(preroll_, v); }
    asf_result SetFlags(uint32_t v) { return set(flags_, v); }
    asf_result SetMinDataPacketSize(uint32_t v) { return set(min_packet_size_, v); }
    asf_result SetMaxDataPacketSize(uint32_t v) { return set(max_packet_size_, v); }
    asf_result SetMaxBitrate(uint32_t v) { return set(max_bitrate_, v); }

    uint64_t file_size() const { return file_size_; }
    uint64_t data_packets_count() const { return packets_count_; }
    uint32_t max_data_packet_size() const { return max_packet_size_; }

private:
    // T is deduced from both arguments, so the field and the value must have the same type:
    // passing a uint32_t for a 64-bit field does not compile.
    template <class T>
    static asf_result set(T& field, const T& v)
    {
        field = v;
        return asf_ok;
    }
    // Revision 0 has the GUID alone, revision 1 both optional fields, revision 2 the send duration
    // alone. Persist, Load, GetSize and the setters all depend on these two answers.
    bool has_leading_guid() const { return revision_ == 0 || revision_ == 1; }
    bool has_send_duration() const { return revision_ == 1 || revision_ == 2; }

    // Load does not touch this field when the revision lacks it, so an earlier value survives.
    asf_guid leading_guid_{};
    asf_guid file_id_{};
    uint64_t file_size_ = 0;
    uint64_t creation_date_ = 0;
    uint64_t packets_count_ = 0;
    uint64_t play_duration_ = 0;
    uint64_t send_duration_ = 0;
    uint64_t preroll_ = 0;
    uint32_t flags_ = 0;
    uint32_t min_packet_size_ = 0;
    uint32_t max_packet_size_ = 0;
    uint32_t max_bitrate_ = 0;
};
