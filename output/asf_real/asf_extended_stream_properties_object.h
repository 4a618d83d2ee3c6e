// One average bit rate per stream number, in the order the streams were first given.
#pragma once

#include "output/asf_real/asf_longhand_object.h"
#include "output/asf_real/asf_pointer_array.h"

#include <optional>

class CASFExtendedStreamPropertiesObject : public CASFLonghandObject {
public:
    struct record {
        uint16_t stream_number;
        uint32_t bitrate;
    };

    CASFExtendedStreamPropertiesObject() : CASFLonghandObject('w', asf_id::stream_bitrate) {}
    CASFExtendedStreamPropertiesObject(const CASFExtendedStreamPropertiesObject& other);
    CASFExtendedStreamPropertiesObject& operator=(const CASFExtendedStreamPropertiesObject&) = delete;
    ~CASFExtendedStreamPropertiesObject() override { ClearRecords(); }

    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override { return 26 + 6 * uint32_t(records_.size()); }
    CASFLonghandObject* Clone() const override;

    // A value replaces or appends the stream's record; none removes it.
    asf_result SetAverageBitrate(uint16_t stream_number, std::optional<uint32_t> bitrate);
    void ClearRecords();

    size_t record_count() const { return records_.size(); }
    const record& record_at(size_t i) const { return *reinterpret_cast<const record*>(records_.at(i)); }

private:
    asf_result append(uint16_t stream_number, uint32_t bitrate);

    asf_pointer_array records_;
    bool copy_failed_ = false;
};
