// The replicated data of a payload: the size of the whole media object and its presentation
// time in milliseconds (8 bytes).
#pragma once

#include "output/asf_real/asf_persistent_object.h"

class CASFStreamSampleProperties : public CPersistentObject {
public:
    asf_result SetMediaObjectSize(uint32_t v)
    {
        media_object_size_ = v;
        return asf_ok;
    }
    asf_result SetPresentationTime(uint32_t v)
    {
        presentation_time_ = v;
        return asf_ok;
    }
    asf_result Persist(CASFBufferStream& s) override
    {
        return asf_out{s}.u32(media_object_size_).u32(presentation_time_).result;
    }
    asf_result Load(CASFBufferStream& s) override
    {
        return asf_in{s}.u32(&media_object_size_).u32(&presentation_time_).result;
    }
    uint32_t GetSize() const override { return 8; }

private:
    uint32_t media_object_size_ = 0;
    uint32_t presentation_time_ = 0;
};
