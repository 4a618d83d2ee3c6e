// The one setting of the brick-wall spectrum filters: the cut-off in Hz, stored as 4 bytes
// (a little-endian single-precision number). `filter` names the class for its messages:
// struct { static constexpr const char* name = "lowbp_filter"; }.
#pragma once

#include "base/audio_exception.h"
#include "framework/audio_config.h"

#include <cstdint>

template <typename filter>
class cutoff_config : public audio_config {
public:
    cutoff_config* clone() const override { return new cutoff_config(*this); }

    int32_t write(std::ostream& stream) const override
    {
        put_f32(stream, cutoff);
        if (!stream)
            KX_THROW(audio_exception, -36, filter::name, "%s::config::write: write error", filter::name);
        return 4;
    }

    int32_t read(std::istream& stream) override
    {
        const float value = get_f32(stream);
        if (!stream)
            KX_THROW(audio_exception, -36, filter::name, "%s::config::read: read error", filter::name);
        cutoff = value;
        return 4;
    }

    float cutoff = 0.0f;  // Hz
};
