// Lays a picture with an alpha layer over every frame, in place: alpha 255 shows the picture,
// 0 the video, values between blend the two (divided by 255). Placement, scale and opacity
// are in the picture already.
#pragma once

#include "framework/space_frame.h"
#include "framework/space_inplace_filter.h"

#include <cstdint>
#include <memory>
#include <vector>

class watermark_filter : public space_inplace_filter {
public:
    class watermark_config : public video_config {
    public:
        explicit watermark_config(std::shared_ptr<space_frame> mask = nullptr) : mask_frame(std::move(mask)) {}

        // A clone shares the mask.
        watermark_config* clone() const override { return new watermark_config(*this); }
        int32_t write(std::ostream&) const override { return 0; }
        int32_t read(std::istream&) override { return 0; }

        std::shared_ptr<space_frame> mask_frame;
    };

    explicit watermark_filter(space_video* upstream) : space_inplace_filter(upstream) {}

    video_config* get_config() override { return new watermark_config; }
    // Refuses (-50) a missing or small mask, one of another colour category than the frames,
    // or one without alpha.
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;

private:
    // The mask brought to a subsampled layer's geometry once, at init: for each sample the
    // mask's alpha and picture over the samples it covers, averaged (empty for a layer at
    // full resolution), so each frame's rows blend as whole rows.
    struct subsampled_mask {
        std::vector<uint8_t> picture, alpha;
        int32_t stride = 0;
    };
    void subsample_mask();

    std::shared_ptr<space_frame> mask_frame;
    watermark_config* mark = nullptr;
    subsampled_mask subsampled[4];
};
