/*
 * Blends frames towards a solid colour by a weight that depends on where each frame lies in the
 * track. init turns the two durations into upstream ticks and the two colours into the frames' own
 * components; get_fade picks the colour and weight from a frame's time, and do_task applies them
 * to the rows of its strip, leaving frames outside both fades as they are. init has to run first,
 * because the other two read what it stored.
 */
#include "filters/fade_filter.h"

#include "base/video_exception.h"
#include "filters/color_xformer.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/frame_time.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"
#include "platform/toolbox/tb_types.h"

void color_rgb::read(std::istream& stream)
{
    // Read through an int, since extracting into a uint8_t would take one character instead of a
    // number. A component that fails to parse ends the read and leaves itself and the later ones
    // unchanged.
    uint8_t* bytes[] = {&red, &green, &blue};
    for (uint8_t* b : bytes) {
        int32_t v = 0;
        if (!(stream >> v))
            return;
        *b = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int32_t fade_filter::fade_config::write(std::ostream& stream) const
{
    stream << ' ' << in_duration << ' ' << out_duration << ' ';
    for (const color_rgb* c : {&from_color, &to_color})
        stream << int(c->red) << ' ' << int(c->green) << ' ' << int(c->blue) << ' ';
    return 5;
}

int32_t fade_filter::fade_config::read(std::istream& stream)
{
    kx_config_read(stream, in_duration);
    kx_config_read(stream, out_duration);
    from_color.read(stream);
    to_color.read(stream);
    return 5;
}

void fade_filter::init(const video_config* configuration)
{
    space_inplace_filter::init(configuration);
    if (!config)
        config = get_config();
    settings = dynamic_cast<fade_config*>(config);
    if (!settings)
        KX_THROW(video_exception, -50, "fade_filter", "fade_filter::init: the configuration is not a fade configuration");
    settings->bypass = settings->in_duration == 0.0f && settings->out_duration == 0.0f;
    if (settings->bypass)
        return;
    const uint32_t type = out_info.type;
    if (type == tb_fourcc("YUVU") || frame_format::get_category(type) == tb_fourcc("CMAP"))
        throw video_exception(
            -50, -1,
            kx_exception_message("fade_filter::init: frames of type '%s' cannot be faded (planar RGB or YUV only)",
                                 frame_format::code_text(type).c_str()),
            "fade_filter", __LINE__);
    track_duration = upstream->get_duration();
    const float scale = static_cast<float>(upstream->get_timescale());
    fade_in_length = scale * settings->in_duration;
    fade_out_length = scale * settings->out_duration;
    color_xformer xform;
    xform.set_types(type, tb_fourcc("RGB "));
    const color_rgb& from = settings->from_color;
    const color_rgb& to = settings->to_color;
    in_color = {xform.convert(0, from.red, from.green, from.blue), xform.convert(1, from.red, from.green, from.blue),
                xform.convert(2, from.red, from.green, from.blue)};
    out_color = {xform.convert(0, to.red, to.green, to.blue), xform.convert(1, to.red, to.green, to.blue),
                 xform.convert(2, to.red, to.green, to.blue)};
}

bool fade_filter::get_fade(const frame_time& time, color_rgb& colour, float& weight) const
{
    const float s = static_cast<float>(time.get_time());
    const float e = s + static_cast<float>(time.get_duration());
    // The frame must end within the fade, but its weight comes from its start, so a frame at tick
    // 0 is pure colour. With a length of 600 ticks and frames of 20, the last one to fade in
    // starts at 580 with a weight of about 3959.
    if (fade_in_length > 0.0f && e <= fade_in_length) {
        colour = in_color;
        weight = s / fade_in_length * 4096.0f;
        return true;
    }
    if (fade_out_length > 0.0f && static_cast<float>(track_duration) - fade_out_length <= s) {
        // Here the weight comes from the time left after the frame's end, so the frame that ends
        // with the track is pure colour; the clamp covers one that runs past the end.
        int32_t r = static_cast<int32_t>(static_cast<float>(track_duration) - e);
        r = r < 0 ? 0 : r > track_duration ? track_duration : r;
        colour = out_color;
        weight = static_cast<float>(r) / fade_out_length * 4096.0f;
        return true;
    }
    return false;
}

// Each sample becomes ((p x w) >> 12) + k, k the colour's share: integer work per sample.
void fade_filter::do_task(space_task& task)
{
    color_rgb colour;
    float weight = 0.0f;
    if (!get_fade(task.src->get_time(), colour, weight))
        return;
    const int32_t w = static_cast<int32_t>(weight);
    const int32_t layers = prepare_strip_alpha(task);
    const space_frame_info& info = task.dst->get_info();
    for (int32_t l = 0; l < layers; ++l) {
        const int32_t c = colour[l];
        // Both shares round down and their weights add up to at most 4096, so the sum fits a byte
        // without clamping: at weight 1024 a sample of 235 and a colour of 235 give 58 + 176 =
        // 234.
        const int32_t k = static_cast<int32_t>(c - static_cast<float>(c * weight / 4096.0f));
        const layer_rows rows = layer_rows::of(info, l, task.start_row, task.end_row);
        uint8_t** dst = task.dst->get_rows(l);
        for (int32_t j = rows.first; j < rows.end; ++j) {
            uint8_t* d = dst[j];
            for (int32_t x = 0; x < rows.samples; ++x)
                d[x * rows.skip] = static_cast<uint8_t>(((d[x * rows.skip] * w) >> 12) + k);
        }
    }
}
