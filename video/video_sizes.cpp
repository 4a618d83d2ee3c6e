/*
 * Works out output, display and source sizes from a setting and one crop rectangle shared by the
 * whole program, and checks them before a pass. The crop must be set before sizes are asked for,
 * since it supplies the output size whenever the setting's image size does not apply. Two
 * functions also write to the setting they are given: video_get_scaled_output_size and
 * video_auto_deinterlace.
 */
#include "video/video_sizes.h"

#include "base/error_hook.h"

#include <algorithm>
#include <cmath>

namespace {

bool (*media_processed)() = nullptr;
bool (*media_video_on)() = nullptr;
qt_rect crop_rect = {0, 0, 0, 0};

bool processed()
{
    return media_processed ? media_processed() : true;
}

bool video_on()
{
    return media_video_on ? media_video_on() : true;
}

constexpr uint8_t output_quicktime = 1;

}  // namespace

bool video_is_on()
{
    return video_on();
}

void video_set_media_flags(bool (*processed_flag)(), bool (*video_on_flag)())
{
    // The functions are called anew at each query, so they must stay callable; passing null puts a
    // flag back to its default.
    media_processed = processed_flag;
    media_video_on = video_on_flag;
}

bool video_media_flags_installed()
{
    return media_processed && media_video_on;
}

qt_rect video_get_crop_rect()
{
    return crop_rect;
}

void video_set_crop_rect(const qt_rect& rect)
{
    crop_rect = rect;
}

video_size video_get_output_size(const settings_record& setting)
{
    if (setting.option_is_on(3, 3) && processed())
        return {setting.video_encode_image_size_height, setting.video_encode_image_size_width};
    return {static_cast<int16_t>(crop_rect.bottom - crop_rect.top), static_cast<int16_t>(crop_rect.right - crop_rect.left)};
}

qt_rect video_get_output_rect(const settings_record& setting)
{
    video_size size = video_get_output_size(setting);
    return {0, 0, size.height, size.width};
}

video_size video_get_scaled_output_size(settings_record& setting)
{
    video_size size = video_get_output_size(setting);
    if (setting.output_format != output_quicktime)
        return size;
    if (!setting.option_is_on(3, 3)) {
        // Without an image size there is nothing to enlarge, so the caller's display choice is
        // reset as well.
        setting.video_encode_display_size_display_at = 1;
        return size;
    }
    double factor = 1.0;
    switch (setting.video_encode_display_size_display_at) {
    case 4: return {setting.video_encode_display_size_height, setting.video_encode_display_size_width};
    case 2: factor = 1.5; break;
    case 3: factor = 2.0; break;
    default: return size;
    }
    // Adding 0.99 before the cut rounds up to the next multiple of 4 but keeps exact ones: at 1.5,
    // 242 becomes 363 and then 364, while 240 stays at 360.
    auto grow = [factor](int16_t side) { return static_cast<int16_t>(static_cast<int32_t>(side * factor * 0.25 + 0.99) * 4); };
    return {grow(size.height), grow(size.width)};
}

video_size video_constrain_size(video_size source, video_size target, int16_t size_multiple)
{
    video_size out = target;
    if (video_on() && target.height > 0 && target.width > 0 && source.height > 0 && source.width > 0) {
        // Matches the target's area while keeping the source's proportions, so one side may exceed
        // the target. A 480 by 640 source with a 240 by 240 target gives a factor of about 0.433,
        // then 207 by 277, and 204 by 276 in multiples of 4.
        double factor = std::sqrt(double(target.height) * target.width) / std::sqrt(double(source.height) * source.width);
        factor = std::min(factor, 1.0);
        out.height = static_cast<int16_t>(source.height * factor);
        out.width = static_cast<int16_t>(source.width * factor);
    }
    const int16_t multiple = size_multiple == 16 ? 16 : 4;
    out.height = static_cast<int16_t>(out.height - out.height % multiple);
    out.width = static_cast<int16_t>(out.width - out.width % multiple);
    return out;
}

qt_rect vid_get_src_rect(int16_t source_height, int16_t source_width)
{
    qt_rect r = {0, 0, static_cast<int16_t>(crop_rect.bottom - crop_rect.top),
                 static_cast<int16_t>(crop_rect.right - crop_rect.left)};
    if (r.bottom <= 0 || r.bottom > source_height)
        r.bottom = source_height;
    if (r.right <= 0 || r.right > source_width)
        r.right = source_width;
    return r;
}

bool video_crop_is_valid(const qt_rect& r, int16_t source_height, int16_t source_width)
{
    // Equal edges pass, so a crop with left and right both 10 is accepted although it is empty;
    // video_check_output_size refuses the zero width.
    return r.left >= 0 && r.left <= r.right && r.right >= 1 && r.right <= source_width && r.top >= 0 &&
           r.top <= r.bottom && r.bottom >= 1 && r.bottom <= source_height;
}

int16_t video_check_output_size(video_size output)
{
    const int32_t area = int32_t(output.height) * output.width;
    if (output.height < 1 || output.width < 1 || area < 1 || output.height > video_max_side ||
        output.width > video_max_side) {
        error_report(-1, 2203);
        return -999;
    }
    return 0;
}

void video_auto_deinterlace(settings_record& job, int16_t source_height, int16_t output_height, bool on)
{
    if (!on || source_height <= 300 || output_height >= 300)
        return;
    // Both limits are strict: 480 lines to 240 gets here, 480 to 300 does not. An earlier
    // deinterlace type is replaced, and vid_sine_setup_source reads both values for its one-field
    // decision.
    job.video_process_deinterlace_type = 2;
    job.option_set(3, 4, 1);
}

int32_t video_convert_time(int32_t value, int32_t from, int32_t to)
{
    if (from < 1 || from == to)
        return value;
    const int64_t a = from;
    const int64_t b = to;
    const int64_t t = value;
    // Whole units and remainder are converted apart, and only the remainder needs rounding: 45000
    // from scale 30000 to 600 gives 600 + 300 = 900.
    return static_cast<int32_t>((b * (t % a) + a / 2) / a + b * (t / a));
}

double video_output_frame_rate(const settings_record& setting)
{
    return setting.video_encode_frame_rate_value > 0 ? setting.video_encode_frame_rate_value / 10000.0 : 0.0;
}
