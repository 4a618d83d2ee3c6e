// One ASF data packet being written, and the payload descriptions added to it. The packet
// picks every variable-width field's width from the values it holds, pads itself up to the
// file's minimum packet size, and copies payload bytes straight from the caller's buffers,
// which must stay alive until the packet is persisted.
#pragma once

#include "output/asf_real/asf_object_list.h"
#include "output/asf_real/asf_persistent_object.h"

class CASFMMStream;
class CASFWritePacket;

// 0 for 0, 1 below 256, 2 below 65,536, 3 otherwise: the field absent, 1, 2 or 4 bytes.
uint8_t asf_length_type_of(uint32_t v);
uint32_t asf_length_type_width(uint8_t type);

class CASFWritePayload {
public:
    explicit CASFWritePayload(CASFWritePacket* packet);
    virtual ~CASFWritePayload() = default;
    virtual asf_result PersistData(CASFBufferStream& s);

    // Numbers that reach the key-frame bit of the field are refused.
    asf_result SetStreamNumber(uint32_t n);
    asf_result SetKeyFrame(bool key);
    asf_result SetMediaObjectNumber(uint32_t n);
    asf_result SetOffset(uint32_t offset);
    asf_result SetReplicatedData(const uint8_t* bytes, uint32_t length);
    asf_result SetPayloadData(const uint8_t* bytes, uint32_t length);
    uint32_t Release();

private:
    friend class CASFWritePacket;

    uint32_t ref_ = 1;
    uint32_t key_frame_mask_ = 0x80000000u;
    CASFWritePacket* packet_;
    uint32_t stream_number_ = 0;
    uint32_t media_object_number_ = 0;
    uint32_t offset_ = 0;
    uint32_t replicated_length_ = 0;
    const uint8_t* replicated_ = nullptr;
    uint32_t payload_length_ = 0;
    const uint8_t* payload_ = nullptr;
};

class CASFWritePacket : public CPersistentObject {
public:
    // A packet for the file object, holding one reference on it; none when memory runs out.
    static CASFWritePacket* create(CASFMMStream* file);

    asf_result Persist(CASFBufferStream& s) override;
    // Packets are only written.
    asf_result Load(CASFBufferStream&) override { return asf_e_notimpl; }
    uint32_t GetSize() const override;
    virtual asf_result AddPayload(const CASFWritePayload& description);
    virtual void QueryFlag(uint8_t* flag) const { *flag = 0; }

    asf_result SetErrorCorrection(const uint8_t* data, uint32_t length);
    asf_result SetTimes(uint64_t send_time, uint64_t duration)
    {
        send_time_ = send_time;
        duration_ = duration;
        return asf_ok;
    }
    asf_result PersistToBuffer(uint8_t* buffer, uint32_t size, uint32_t* written);
    uint32_t Release();

    // The size of the content (everything but padding) if a payload with these values were
    // added now, without changing the packet: how the packetizer knows what still fits.
    uint32_t ContentSizeWith(uint32_t stream_number, uint32_t media_object_number, uint32_t offset,
                             uint32_t replicated_length, uint32_t payload_length) const;
    uint32_t payload_count() const { return payloads_.count(); }

private:
    friend class CASFWritePayload;
    struct widths {
        uint8_t stream, object, offset, replicated, payload_length;
    };

    explicit CASFWritePacket(CASFMMStream* file);
    ~CASFWritePacket() override;
    void raise(uint8_t& type, uint32_t v) const;
    uint32_t content_size(const widths& w, uint32_t n, uint64_t data_bytes) const;

    uint32_t ref_ = 1;
    CASFMMStream* file_;
    mutable bool size_known_ = false;
    asf_object_list payloads_;
    uint8_t error_correction_type_ = 0;
    uint8_t sequence_type_ = 0;
    widths w_{0, 0, 0, 0, 0};
    bool error_correction_present_ = false;
    const uint8_t* error_correction_ = nullptr;
    uint32_t error_correction_length_ = 0;
    uint64_t send_time_ = 0;
    uint64_t duration_ = 0;
    mutable uint32_t packet_size_ = 0;
    mutable uint8_t packet_length_type_ = 0;
    mutable uint32_t padding_length_ = 0;
    mutable uint8_t padding_length_type_ = 0;
};
