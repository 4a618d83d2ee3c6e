/*
 * Works out the frame size and geometry a resampler must produce, and stores the settings as text.
 * init needs the base class's init to run first, since it then reads config and out_info; its
 * results are row_step, output_info and the bypass mark.
 */
#include "framework/rescale_filter.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"

#include <cmath>

int32_t rescale_filter::rescale_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    // read takes the fields back in this same order, so the two must change together.
    stream << ' ' << width << ' ' << height << ' ' << (keep_aspect ? 1 : 0) << ' ' << size_multiple << ' ';
    return 11;
}

int32_t rescale_filter::rescale_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    // Extracting straight into the uint8_t would read a character, turning "1" into 49.
    int16_t keep = 0;
    stream >> width >> height >> keep >> size_multiple;
    if (stream)
        keep_aspect = keep != 0 ? 1 : 0;
    return 11;
}

void rescale_filter::init(const video_config* configuration)
{
    space_border_filter::init(configuration);
    // This is a second pointer to the object config points to, so setting bypass below changes
    // that configuration.
    rescale = dynamic_cast<rescale_config*>(config);
    if (!rescale)
        KX_THROW(video_exception, -50, "rescale_filter",
                 "rescale_filter::init: the configuration is not a rescale configuration");
    row_step = out_info.get_flags() == 1 ? 2 : 1;
    const int32_t W = out_info.width;
    const int32_t H = out_info.height;
    int32_t w = rescale->width;
    int32_t h = rescale->height;
    if (rescale->keep_aspect) {
        if (rescale->size_multiple < 1)
            KX_THROW(video_exception, -50, "rescale_filter", "rescale_filter::init: size multiple %d",
                     rescale->size_multiple);
        if (W < 1 || H < 1)
            KX_THROW(video_exception, -50, "rescale_filter", "rescale_filter::init: empty source frame");
        // The configured size gives only the area; the shape comes from the source. For 250x250
        // from 1920x1080, s is 250 / 1440, giving 333x187, which a multiple of 4 rounds up to
        // 336x188.
        double s = std::sqrt(static_cast<double>(w) * h) / std::sqrt(static_cast<double>(H) * W);
        w = static_cast<int32_t>(W * s);
        h = static_cast<int32_t>(H * s);
        if (w % rescale->size_multiple)
            w += rescale->size_multiple - w % rescale->size_multiple;
        if (h % rescale->size_multiple)
            h += rescale->size_multiple - h % rescale->size_multiple;
    }
    // A size the frame geometry cannot hold is refused rather than wrapped.
    if (w < 1 || h < 1 || w > 32767 || h > 32767)
        KX_THROW(video_exception, -50, "rescale_filter", "rescale_filter::init: output size %dx%d", w, h);
    // The comparison uses the rounded size, so a source whose sides are not multiples may still
    // need resampling.
    rescale->bypass = (w == W && h == H) ? 1 : 0;
    output_info = frame_format::get_info(out_info.type, static_cast<int16_t>(w), static_cast<int16_t>(h),
                                         out_info.insets);
    output_info.set_flags(out_info.get_flags());
}
