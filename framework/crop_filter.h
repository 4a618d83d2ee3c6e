// Cuts a rectangle out of every upstream frame and hands it on as a frame of the rectangle's
// size. Its border is empty: it only uses the border base's own frame and strip machinery.
#pragma once

#include "framework/space_border_filter.h"

#include <cstdint>

class crop_filter : public space_border_filter {
public:
    class crop_config : public space_border_filter::space_border_config {
    public:
        crop_config(int16_t top = 0, int16_t left = 0, int16_t height = 1, int16_t width = 1)
            : top(top), left(left), height(height), width(width)
        {
        }

        crop_config* clone() const override { return new crop_config(*this); }
        // The border text, then a blank before each of top, left, height and width and a
        // blank after the last: " 1  0 0 480 640 ".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int16_t top;
        int16_t left;
        int16_t height;
        int16_t width;
    };

    explicit crop_filter(space_video* upstream) : space_border_filter(upstream) {}

    video_config* get_config() override { return new crop_config(0, 0, 1, 1); }
    // Aligns the rectangle to the upstream's pixel multiples (offsets down, sizes up), checks
    // it on all four edges and makes the output geometry the rectangle's.
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;
    // A crop of the whole upstream picture hands the caller's frame to the upstream to fill:
    // copying it through the filter's own frame would change no sample.
    void get_frame(space_frame& frame) override;
    // Whether the rectangle is the whole of the upstream's current picture.
    bool crops_nothing();

    const crop_config* get_crop_config() const { return crop; }

private:
    crop_config* crop = nullptr;
};
