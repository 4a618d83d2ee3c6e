// The base of the resamplers: turns a rescale configuration into an output size and an output
// geometry, hands frames through unchanged when the size stays, and notes whether the picture
// is two interleaved fields. The resamplers themselves live with the video filters.
#pragma once

#include "framework/space_border_filter.h"

#include <cstdint>

class rescale_filter : public space_border_filter {
public:
    class rescale_config : public space_border_filter::space_border_config {
    public:
        rescale_config(int16_t width = 250, int16_t height = 250, bool keep_aspect = false, int16_t size_multiple = 4)
            : width(width), height(height), keep_aspect(keep_aspect ? 1 : 0), size_multiple(size_multiple)
        {
        }

        rescale_config* clone() const override { return new rescale_config(*this); }
        // The border text, then a blank before each of width, height, keep_aspect and
        // size_multiple and a blank after the last: " 1  250 250 0 4 ".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int16_t width;
        int16_t height;
        uint8_t keep_aspect;
        int16_t size_multiple;
    };

    explicit rescale_filter(space_video* upstream) : space_border_filter(upstream) {}

    video_config* get_config() override { return new rescale_config(250, 250, false, 4); }
    // Output size from the configuration (the upstream's aspect kept when asked), bypass when
    // it equals the upstream size, and the output geometry of the upstream type.
    void init(const video_config* configuration) override;
    const space_frame_info& get_frame_info() override { return output_info; }

    int16_t get_row_step() const { return row_step; }

protected:
    int16_t row_step = -1;
    rescale_config* rescale = nullptr;
    space_frame_info output_info;
};
