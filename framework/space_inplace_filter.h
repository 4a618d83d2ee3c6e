// A video filter that lets its upstream fill the caller's frame and then processes that same
// frame in place (unless its configuration's bypass flag is set).
#pragma once

#include "framework/space_source_filter.h"

class space_inplace_filter : public space_source_filter {
public:
    explicit space_inplace_filter(space_video* upstream) : space_source_filter(upstream) {}

    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    // Source and destination are one frame, so no alpha is copied; answers the layer count,
    // less the alpha layer of an 'RGBA' frame.
    int32_t prepare_strip_alpha(space_task& task) override;
};
