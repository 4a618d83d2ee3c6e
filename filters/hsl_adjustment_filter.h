// Hue rotation, saturation gain and black and white restore on RGB frames, in place: each
// pixel goes to hue, saturation and lightness in single precision, is adjusted and comes back.
#pragma once

#include "framework/space_inplace_filter.h"

#include <cstdint>

class hsl_adjustment_filter : public space_inplace_filter {
public:
    class hsl_adjustment_config : public video_config {
    public:
        hsl_adjustment_config(int16_t black_amount = 0, int16_t white_amount = 0, int16_t black_smoothness = 0,
                              int16_t white_smoothness = 0, int16_t hue = 0, int16_t saturation = 0)
            : black_amount(black_amount), white_amount(white_amount), black_smoothness(black_smoothness),
              white_smoothness(white_smoothness), hue(hue), saturation(saturation)
        {
        }

        hsl_adjustment_config* clone() const override { return new hsl_adjustment_config(*this); }
        // A blank before each of black amount, black smoothness, white amount, white
        // smoothness, hue and saturation, then a blank.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int16_t black_amount;
        int16_t white_amount;
        int16_t black_smoothness;
        int16_t white_smoothness;
        int16_t hue;         // 1/1200 turn
        int16_t saturation;  // gain 4^(saturation / 100)
    };

    explicit hsl_adjustment_filter(space_video* upstream) : space_inplace_filter(upstream) {}

    video_config* get_config() override { return new hsl_adjustment_config; }
    // Passes frames through untouched when all six values are 0. Refuses frames that are not
    // of the RGB category (-50).
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;

    // One pixel through the adjustment.
    void adjust(uint8_t& red, uint8_t& green, uint8_t& blue) const;

private:
    float black_level = 0.0f;
    float black_knee = 0.0f;
    float black_slope = 0.0f;
    float black_offset = 0.0f;
    float white_level = 0.0f;
    float white_knee = 0.0f;
    float white_slope = 0.0f;
    float white_offset = 0.0f;
    float hue_shift = 0.0f;
    float saturation_gain = 0.0f;
    hsl_adjustment_config* hsl_config = nullptr;
};
