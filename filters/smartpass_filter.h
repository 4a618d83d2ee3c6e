// Noise reduction that keeps edges: a 3 x 3 Sobel gradient decides per sample whether it is
// blurred (flat: energy at or below blur_limit), kept (between the limits) or sharpened
// (energy at or above sharp_limit); both replacements are blended with the source.
#pragma once

#include "filters/kernel2D_base.h"
#include "framework/space_border_filter.h"

#include <cstdint>
#include <memory>

class smartpass_filter : public space_border_filter {
public:
    class smartpass_config : public space_border_filter::space_border_config {
    public:
        smartpass_config* clone() const override { return new smartpass_config(*this); }
        // The border text; reserved_mode and blur_style each as one raw character; the dims,
        // amounts and limits; a tab; the four deviations and factors.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        uint8_t reserved_mode = 0;
        int8_t blur_style = 3;  // 0 mild, 1 moderate, 2 extreme, 3 Gaussian
        double blur_std_dev = 1.0;
        double sharp_std_dev = 1.0;
        double sharp_boost = 2.0;
        double sharp_spread = 1.0;
        float blur_amount = 1.0f;
        float sharp_amount = 1.0f;
        int32_t blur_limit = 25000;
        int32_t sharp_limit = 50000;
        int16_t blur_dim = 3;
        int16_t sharp_dim = 3;
    };

    explicit smartpass_filter(space_video* upstream) : space_border_filter(upstream) {}

    video_config* get_config() override { return new smartpass_config; }
    // Builds both kernel pairs; a blur style outside 0 ... 3 is refused (-50).
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;
    void get_insets(frame_insets& insets) override;
    // A gradient, a blur and a sharpening kernel per sample: a row weighs as eight plain ones,
    // so the pool cuts its pictures into strips sooner.
    int32_t get_row_samples() override { return 8 * space_border_filter::get_row_samples(); }

private:
    smartpass_config* pass_config = nullptr;
    std::unique_ptr<kernel2D_base> blur_field_kernel;
    std::unique_ptr<kernel2D_base> blur_kernel;
    std::unique_ptr<kernel2D_base> sharp_field_kernel;
    std::unique_ptr<kernel2D_base> sharp_kernel;
};
