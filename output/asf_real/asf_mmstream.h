// The file object of the ASF writer: it owns the header object and the fixed part of the
// data object, keeps copies of the header objects added to it, learns from them what the
// data packets need, writes the header block and creates the data packets. Reference
// counted; every packet it creates holds one reference.
#pragma once

#include "output/asf_real/asf_data_object.h"
#include "output/asf_real/asf_header_object.h"
#include "output/asf_real/asf_object_list.h"
#include "output/asf_real/asf_packet_layout.h"

class CASFPropertiesObject;
class CASFWritePacket;

class CASFMMStream {
public:
    // None when memory runs out.
    static CASFMMStream* CreateFileObject(uint8_t host_order, uint8_t file_order);

    uint32_t AddRef() { return ++ref_; }
    uint32_t Release();

    // Adds a copy. The header and data objects are the file object's own and are refused, as
    // is a second file properties object; a later error correction, mutual exclusion or
    // stream bit-rate object replaces the earlier one.
    asf_result AddObject(const CASFLonghandObject& object);
    asf_result RemoveObject(CASFLonghandObject* object);
    // Every byte in front of the first data packet.
    uint32_t GetHeaderSize() const;
    asf_result WriteHeader(uint8_t* buffer, uint32_t size, uint32_t* written);
    asf_result PersistObject(CPersistentObject& object, uint8_t* buffer, uint32_t size, uint32_t* written);
    asf_result CreatePacket(CASFWritePacket** out);
    // Reads the object at the stream position into a new object of its class (an unknown
    // object for a GUID outside the table), owned by the caller.
    virtual asf_result CreateObject(CASFLonghandObject** out, CASFBufferStream& s);

    CASFDataObject& data_object() { return data_; }
    CASFPropertiesObject* properties_object() const { return properties_; }
    const CASFPacketLayout& packet_layout() const { return layout_; }
    uint8_t host_order() const { return host_order_; }
    uint8_t file_order() const { return file_order_; }
    uint32_t ref_count() const { return ref_; }
    uint32_t object_count() const { return list_.count(); }
    // The listed object at a place in the list, or none.
    CASFLonghandObject* object_at(uint32_t i) const;

    virtual ~CASFMMStream();

private:
    CASFMMStream(uint8_t host_order, uint8_t file_order) : host_order_(host_order), file_order_(file_order) {}
    CASFLonghandObject** remembered_slot(char kind);

    uint32_t ref_ = 1;
    CASFHeaderObject header_;
    CASFDataObject data_;
    asf_object_list list_;
    CASFPropertiesObject* properties_ = nullptr;
    CASFLonghandObject* error_correction_ = nullptr;
    CASFLonghandObject* mutual_exclusion_ = nullptr;
    CASFLonghandObject* stream_bitrates_ = nullptr;
    uint8_t host_order_;
    uint8_t file_order_;
    CASFPacketLayout layout_;
};

// Widens each byte unchanged into 16-bit units, n units in all (the text's terminating zero
// included when n counts it); the code page, the flags and the source length have no effect.
int AnsiToWide(uint32_t code_page, uint32_t flags, const char* source, int source_length, char16_t* destination,
               int16_t destination_length);
