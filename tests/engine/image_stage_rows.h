// The settings of the image filter stages (noise reduction, blur, sharpen, levels, colour and
// fade), each with the layers it puts on the video chain over the film of video_stage_rows.h.
// Shared by the engine's job test and the program's run test.
#pragma once

#include "settings/settings_record.h"

#include <functional>
#include <string>
#include <vector>

namespace image_rows {

struct row {
    const char* name;
    std::function<void(settings_record&)> apply;
    std::vector<std::string> labels;  // the video chain's layers above the reader
};

// The stock setting scales and reduces noise: both off, so each row shows its own stages.
inline void plain(settings_record& r)
{
    r.option_set(3, 3, 0);
    r.option_set(3, 8, 0);
}

inline void noise(settings_record& r, uint8_t type)
{
    r.option_set(3, 8, 1);
    r.video_process_noise_reduction_type = type;
    r.video_process_noise_reduction_threshold = 25;
    r.video_process_noise_reduction_amount = 50;
}

inline void blur(settings_record& r, int16_t type, float radius)
{
    r.option_set(3, 6, 1);
    r.video_process_blur_type = type;
    r.video_process_blur_radius = radius;
    r.video_process_blur_amount = 80;
}

inline void sharpen(settings_record& r, float radius, float amount)
{
    r.option_set(3, 7, 1);
    r.video_process_sharpen_radius = radius;
    r.video_process_sharpen_amount = amount;
}

inline void levels(settings_record& r)
{
    r.option_set(4, 1, 1), r.option_set(4, 2, 1);
    r.video_process_gamma_amount = 20;
    r.video_process_brightness_amount = 10;
}

inline void colour(settings_record& r)
{
    r.option_set(4, 6, 1), r.option_set(4, 4, 1);
    r.video_process_hue_amount = 100;
    r.video_process_black_restore_amount = 20;
}

inline void fade(settings_record& r)
{
    r.option_set(9, 1, 1);
    r.begin_end_video_fade_in = 1;
    r.begin_end_video_fade_in_duration = 5000;
    r.begin_end_video_fade_from_color = 2;
    r.begin_end_video_fade_out = 1;
    r.begin_end_video_fade_out_duration = 5000;
    r.begin_end_video_fade_to_color = 4;
    r.begin_end_video_fade_to_color_rgb = {0x8000, 0x4000, 0xFF00};
}

inline std::vector<row> rows()
{
    const std::string tap = "Performance Calculator";
    std::vector<row> list = {
        {"mild noise reduction", [](settings_record& r) { noise(r, 1); }, {tap, "smartpass"}},
        {"custom noise reduction", [](settings_record& r) { noise(r, 4); }, {tap, "smartpass"}},
        {"temporal noise reduction",
         [](settings_record& r) { noise(r, 4), r.video_process_noise_reduction_temporal = 1; },
         {tap, "3d medianizer", "smartpass"}},
        {"custom blur", [](settings_record& r) { blur(r, 4, 1.5f); }, {tap, "gauss1D"}},
        {"custom blur of radius 0", [](settings_record& r) { blur(r, 4, 0.0f); }, {tap}},
        {"moderate blur", [](settings_record& r) { blur(r, 2, 0.0f); }, {tap, "gauss2D"}},
        {"sharpen", [](settings_record& r) { sharpen(r, 1.0f, 50.0f); }, {tap, "unsharp2D"}},
        {"sharpen of amount 0", [](settings_record& r) { sharpen(r, 1.0f, 0.0f); }, {tap}},
        {"levels", levels, {tap, "RGB Adjust"}},
        {"colour", colour, {tap, "HLS Adjustment"}},
        {"fade", fade, {tap, "Fade"}},
        {"all together",
         [](settings_record& r) {
             noise(r, 2), blur(r, 1, 0.0f), sharpen(r, 2.0f, 30.0f), levels(r), colour(r), fade(r);
         },
         {tap, "smartpass", "gauss2D", "unsharp2D", "RGB Adjust", "HLS Adjustment", "Fade"}},
    };
    for (row& r : list)
        r.apply = [apply = r.apply](settings_record& record) { plain(record), apply(record); };
    return list;
}

}  // namespace image_rows
