/*
 * Cuts a rectangle out of the upstream picture and keeps its format. init fits the rectangle to
 * whole samples, refuses one that leaves the source and sets the output geometry. get_frame then
 * either passes the request straight upstream or takes the border filter's route, with do_task
 * copying one strip of rows in each layer. do_task relies on init: the alignment makes its
 * divisions of the rectangle exact, and the bounds check keeps its reads inside the source
 * picture.
 */
#include "framework/crop_filter.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <cstring>

int32_t crop_filter::crop_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    stream << ' ' << top << ' ' << left << ' ' << height << ' ' << width << ' ';
    return 11;
}

int32_t crop_filter::crop_config::read(std::istream& stream)
{
    // The fields must be read in the order write puts them out, after the base's own.
    space_border_config::read(stream);
    stream >> top >> left >> height >> width;
    return 11;
}

namespace {

[[noreturn]] void refuse_rectangle()
{
    throw video_exception(-50, -1, "crop_filter::init: \rDimensions of cropped area + offset exceed source frame size.",
                          "crop_filter", 79);
}

// Lowers an offset to a multiple of the alignment; raises a size to the next multiple.
int32_t align_down(int32_t value, int32_t multiple)
{
    return value % multiple ? value - value % multiple : value;
}

int32_t align_up(int32_t value, int32_t multiple)
{
    return value % multiple ? value + multiple - value % multiple : value;
}

}  // namespace

void crop_filter::init(const video_config* configuration)
{
    space_border_filter::init(configuration);
    // crop points at the configuration the base owns, so it has to be fetched again whenever init
    // replaces that object.
    crop = dynamic_cast<crop_config*>(config);
    if (!crop)
        KX_THROW(video_exception, -50, "crop_filter", "crop_filter::init: the configuration is not a crop configuration");
    // A multiple below 1 counts as 1, which keeps the remainders in align_down and align_up from
    // dividing by zero.
    const int32_t h = source_info.width_multiple > 0 ? source_info.width_multiple : 1;
    const int32_t v = source_info.height_multiple > 0 ? source_info.height_multiple : 1;
    // Every edge is checked: an offset or size below 0 would read outside the
    // upstream picture as surely as one that reaches past its bottom or right.
    if (crop->top < 0 || crop->left < 0 || crop->height < 0 || crop->width < 0)
        refuse_rectangle();
    // With a multiple of 2, left 5 and width 101 become 4 and 102.
    const int32_t left = align_down(crop->left, h);
    const int32_t top = align_down(crop->top, v);
    const int32_t width = align_up(crop->width, h);
    const int32_t height = align_up(crop->height, v);
    crop->left = static_cast<int16_t>(left);
    crop->top = static_cast<int16_t>(top);
    crop->width = static_cast<int16_t>(width);
    crop->height = static_cast<int16_t>(height);
    // The test uses the aligned values, so a width of 641 in a 641-wide picture with a multiple of
    // 2 becomes 642 and is refused. It also uses the 32-bit locals: 32767 rounded up to 32768 no
    // longer fits the int16_t field but is still caught here.
    if (top + height > source_info.height || left + width > source_info.width)
        refuse_rectangle();
    // The flags are saved because the new geometry replaces the whole of out_info.
    int16_t interlace = out_info.get_flags();
    frame_insets insets;
    get_insets(insets);
    out_info = frame_format::get_info(source_info.type, crop->width, crop->height, insets);
    out_info.set_flags(interlace);
}

bool crop_filter::crops_nothing()
{
    // The upstream is asked afresh, so a geometry that no longer matches source_info rules out the
    // shortcut.
    const space_frame_info& up = upstream->get_frame_info();
    return crop && crop->top == 0 && crop->left == 0 && up.type == source_info.type && up.width == source_info.width &&
           up.height == source_info.height && crop->width == up.width && crop->height == up.height;
}

void crop_filter::get_frame(space_frame& frame)
{
    if (crops_nothing())
        upstream->get_frame(frame);
    else
        space_border_filter::get_frame(frame);
}

void crop_filter::do_task(space_task& task)
{
    const space_frame_info& info = get_frame_info();
    for (int32_t layer = 0; layer < info.get_layer_count(false); ++layer) {
        const auto& out = info.layers[static_cast<size_t>(layer)];
        const auto& in = source_info.layers[static_cast<size_t>(layer)];
        // Picture rows become layer rows: rows 8 to 16 with v_sub 2 are layer rows 4 to 8, and a
        // crop top of 4 makes them read from source row 6 on.
        const int32_t first = task.start_row / out.v_sub;
        const int32_t end = task.end_row / out.v_sub;
        const int32_t samples = crop->width / out.h_sub;
        // This is a byte offset: left 4 with h_sub 2 is sample 2, which lies 8 bytes in when skip
        // is 4.
        const int32_t column = crop->left / out.h_sub * in.skip;
        const int32_t row_offset = crop->top / out.v_sub;
        uint8_t** src = task.src->get_rows(layer);
        uint8_t** dst = task.dst->get_rows(layer);
        for (int32_t r = first; r < end; ++r) {
            const uint8_t* from = src[r + row_offset] + column;
            uint8_t* to = dst[r];
            if (out.skip == 1 && in.skip == 1) {
                std::memcpy(to, from, static_cast<size_t>(samples));
                continue;
            }
            // Interleaved layers: sample by sample, so no copy runs past a packed row.
            for (int32_t x = 0; x < samples; ++x)
                to[x * out.skip] = from[x * in.skip];
        }
    }
}
