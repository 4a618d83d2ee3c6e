// A video track without a source of its own: it holds one captured frame (not owned) and
// hands out a copy of it, with the captured frame's own time, for every frame asked of it.
#pragma once

#include "framework/space_video.h"

class still_filter : public space_video {
public:
    explicit still_filter(space_frame* frame);

    kx_source* get_owner() override { return nullptr; }
    const char* get_compression_name() override { return "Still Frame"; }
    int32_t get_timescale() override;
    int32_t get_duration() override;
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    int32_t get_frame_count() override { return 1; }
    int32_t get_frame_duration() override { return -1; }

    // Keeps the frame and takes a copy of its whole geometry.
    virtual void set_frame(space_frame* frame);

private:
    space_frame* captured = nullptr;
};
