// The linear resampler: every output sample is a bilinear blend of the four source samples
// around its position, in 15-bit fixed point; interlaced frames step within their own field.
#pragma once

#include "framework/rescale_filter.h"

#include <cstdint>

class tent_filter : public rescale_filter {
public:
    explicit tent_filter(space_video* upstream) : rescale_filter(upstream) {}

    void init(const video_config* configuration) override;
    // One row above and below (two in field mode) and one column each side.
    void get_insets(frame_insets& insets) override { insets.set(2, 2, 1, 1); }
    void do_task(space_task& task) override;

    // Three members computing the same samples: four equal layers, three equal layers, and
    // layer by layer with each layer's own subsampling.
    void resample_quad(space_task& task);
    void resample_triple(space_task& task);
    void resample_planes(space_task& task);

    int32_t get_uniform_layers() const { return uniform_layers; }

private:
    int32_t uniform_layers = -1;
};
