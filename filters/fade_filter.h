// Fades the start of a track in from a solid colour and its end out to one, in place. The
// colours are given in RGB and converted once, at init, into the frames' colour space.
#pragma once

#include "framework/space_inplace_filter.h"

#include <cstdint>
#include <istream>

// Red, green, blue; [n] gives red for 0, green for 1 and blue for any other n.
struct color_rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    uint8_t operator[](int32_t n) const { return n == 0 ? red : n == 1 ? green : blue; }
    // Three integers, each clamped to 0 ... 255.
    void read(std::istream& stream);
};

class frame_time;

class fade_filter : public space_inplace_filter {
public:
    class fade_config : public video_config {
    public:
        fade_config* clone() const override { return new fade_config(*this); }
        // " in out " then the six colour bytes each followed by a blank.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float in_duration = 0.0f;   // seconds
        float out_duration = 0.0f;  // seconds
        color_rgb from_color;
        color_rgb to_color;
    };

    explicit fade_filter(space_video* upstream) : space_inplace_filter(upstream) {}

    video_config* get_config() override { return new fade_config; }
    // Passes frames through when both durations are 0. Refuses palette and packed frames
    // (-50): the blend works on planar layers of a colour space with a matrix.
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;

    // True when the frame lies in a fade: the colour to blend with and the picture's weight,
    // 0 (all colour) to 4096 (all picture). The fade-in wins where both apply.
    bool get_fade(const frame_time& time, color_rgb& colour, float& weight) const;

private:
    float fade_in_length = 0.0f;
    float fade_out_length = 0.0f;
    int32_t track_duration = 0;
    fade_config* settings = nullptr;
    color_rgb in_color;
    color_rgb out_color;
};
