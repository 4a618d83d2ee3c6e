// A video filter over one upstream track, to which it forwards the questions about timing and
// ownership. The chain owns the upstream.
#pragma once

#include "framework/space_video.h"

class space_source_filter : public space_video {
public:
    explicit space_source_filter(space_video* upstream);

    kx_source* get_owner() override;
    const char* get_compression_name() override;
    int32_t get_timescale() override;
    int32_t get_duration() override;
    int32_t get_frame_count() override;
    int32_t get_frame_duration() override;
    // base_video::init, then the output geometry becomes a copy of the upstream's.
    void init(const video_config* configuration) override;

    space_video* get_upstream() const { return upstream; }

protected:
    space_video* upstream;
};
