// Freezes part of the picture: one still taken from the upstream at set-up replaces, in every
// later frame, the areas a mask marks (its first layer: 255 the still, 0 the video, blended
// between, divided by 256).
#pragma once

#include "framework/space_frame.h"
#include "framework/space_inplace_filter.h"

#include <cstdint>
#include <memory>

class thead_filter : public space_inplace_filter {
public:
    class thead_config : public video_config {
    public:
        explicit thead_config(std::shared_ptr<space_frame> mask = nullptr, int32_t still_time = 0)
            : still_time(still_time), mask_frame(std::move(mask))
        {
        }

        // A clone shares the mask.
        thead_config* clone() const override { return new thead_config(*this); }
        // No text form.
        int32_t write(std::ostream&) const override { return 0; }
        int32_t read(std::istream&) override { return 0; }

        int32_t still_time;
        std::shared_ptr<space_frame> mask_frame;
    };

    explicit thead_filter(space_video* upstream) : space_inplace_filter(upstream) {}

    video_config* get_config() override { return new thead_config; }
    // Takes the still once. Refuses (-50) a missing or small mask, or one whose colour space
    // differs from the frames' ('RGB ' and 'RGBA', 'Y11 ' and 'Y11A' count alike).
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;

    const space_frame* get_still() const { return still_frame.get(); }

private:
    std::unique_ptr<space_frame> still_frame;
    std::shared_ptr<space_frame> mask_frame;
    thead_config* thead = nullptr;
};
