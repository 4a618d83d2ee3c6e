/*
 * Turns a frame's time into a frame number of the timeline, asks the bridge for that picture and
 * copies it into the caller's frame, flipping the rows on the way. read_info takes the size and
 * the full length from the reader, and apply_range then narrows the reported duration and frame
 * count to the user's range. get_frame reads the range again at each call and adds the in point
 * itself, so callers count from zero. Pixels are copied by copy_plain_frame where the geometry
 * allows it, otherwise by the layer loop in get_frame.
 */
#include "sources/bridges/zavodoro_space_video.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_alloc.h"
#include "framework/kx_source.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "sources/bridges/zavodoro_rdr.h"

#include <algorithm>

namespace {

// The byte of a bridge pixel (blue, green, red, alpha) each layer takes: red, green, blue, alpha.
constexpr int32_t zavodoro_layer_byte[4] = {2, 1, 0, 3};

}  // namespace

// The frame this track describes ('RGBA', one byte a pixel in each of four full layers) takes
// each stored row in one pass; any other geometry goes layer by layer.
bool zavodoro_space_video::copy_plain_frame(space_frame& frame, const zavodoro_rdr::reply& reply)
{
    const space_frame_info& info = frame.get_info();
    // All the geometry tests come before the first write, so a false return leaves the frame
    // untouched for the layer loop.
    if (info.layers.size() != 4 || info.width != width || info.height != height)
        return false;
    for (const auto& layer : info.layers)
        if (layer.skip != 1 || layer.h_sub != 1 || layer.v_sub != 1)
            return false;
    for (int32_t r = 0; r < height; ++r) {
        // Stored rows run bottom-up: in a picture of 1080 rows, r = 0 reads stored row 1079. The
        // step is the reply's row_bytes, not width * 4, because the plug-in decides how far apart
        // rows lie.
        const uint8_t* src = reply.data + static_cast<size_t>(height - 1 - r) * static_cast<size_t>(reply.record.row_bytes);
        uint8_t* red = frame.get_rows(0)[r];
        uint8_t* green = frame.get_rows(1)[r];
        uint8_t* blue = frame.get_rows(2)[r];
        uint8_t* alpha = frame.get_rows(3)[r];
        for (int32_t x = 0; x < width; ++x, src += 4) {
            blue[x] = src[0];
            green[x] = src[1];
            red[x] = src[2];
            alpha[x] = src[3];
        }
    }
    return true;
}

zavodoro_space_video::zavodoro_space_video(kx_source* source)
{
    // The cast gives null both for a source without a reader and for a reader of another type, so
    // one test covers both. The other methods use reader without checking it.
    reader = source ? dynamic_cast<zavodoro_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        KX_THROW(video_exception, -50, "zavodoro_space_video", "zavodoro_space_video: the source has no bridge reader");
    set_owner(source);
}

zavodoro_space_video::~zavodoro_space_video()
{
    release_frame_buffer();
}

video_config* zavodoro_space_video::get_config()
{
    return new vid_rdr_cfg(0, 0);
}

void zavodoro_space_video::read_info()
{
    // The totals keep the whole timeline, while frame_count and duration start equal to them and
    // are what apply_range may reduce.
    total_frames = frame_count = reader->get_num_frames();
    time_scale = reader->get_timescale();
    frame_duration = reader->get_frame_duration();
    total_duration = duration = frame_duration * total_frames;
    width = reader->get_vid_info().width;
    height = reader->get_vid_info().height;
    out_info = frame_format::get_info(rgba_frame::get_type(), static_cast<int16_t>(width), static_cast<int16_t>(height),
                                      frame_insets(0));
}

void zavodoro_space_video::release_frame_buffer()
{
    // Clearing the pointer makes repeated calls harmless; init, the source's uninit and the
    // destructor all come through here.
    delete frame_buf;
    frame_buf = nullptr;
}

void zavodoro_space_video::init(const video_config* configuration)
{
    // A null configuration or one of another type leaves the track exactly as it was, with its old
    // buffer and range.
    const auto* settings = dynamic_cast<const vid_rdr_cfg*>(configuration);
    if (!settings)
        return;
    release_frame_buffer();
    // This restores the full length and fills out_info, so it has to precede both the frame
    // creation and apply_range.
    read_info();
    base_video::init(configuration);
    frame_buf = frame_format::create_frame_for_info(out_info);
    out_info.set_flags(static_cast<int16_t>(settings->option1 & 0xFFFF));
    apply_range();
}

// The user's range in the source's units: the whole timeline unless the user set one.
int32_t zavodoro_space_video::range_in() const
{
    kx_source* source = const_cast<zavodoro_space_video*>(this)->get_owner();
    return source && source->get_user_config().range_enabled ? source->get_user_config().range_start : 0;
}

int32_t zavodoro_space_video::range_out() const
{
    kx_source* source = const_cast<zavodoro_space_video*>(this)->get_owner();
    return source && source->get_user_config().range_enabled ? source->get_user_config().range_end : total_duration;
}

void zavodoro_space_video::apply_range()
{
    duration = total_duration;
    frame_count = total_frames;
    // The comparison is unsigned, so a negative point counts as a huge one and is cut to
    // total_duration. With 300 frames of 1001 units, a range from 10010 to 40040 gives a duration
    // of 30030 and 40 - 10 = 30 frames.
    const uint32_t in = std::min(static_cast<uint32_t>(range_in()), static_cast<uint32_t>(total_duration));
    const uint32_t out = std::min(static_cast<uint32_t>(range_out()), static_cast<uint32_t>(total_duration));
    if (out - in < static_cast<uint32_t>(total_duration))
        duration = static_cast<int32_t>(out - in);
    // Frames are counted between the frames the two points fall in, not by dividing the duration.
    // A range that ends before it starts gives a negative n, which becomes 0.
    const int32_t n = reader->time_to_frame(static_cast<int32_t>(out), 0) - reader->time_to_frame(static_cast<int32_t>(in), 0);
    if (n < total_frames)
        frame_count = std::max(n, 0);
}

void zavodoro_space_video::prepare_frame(space_frame& frame)
{
    frame.allocate(kx_alloc::get_current(), nullptr);
}

void zavodoro_space_video::get_frame(space_frame& frame)
{
    // The frame's time moves to the start of the frame it falls in.
    const int32_t asked = std::max(frame.get_time_value(), 0);
    const int32_t f = reader->time_to_frame(asked, 0);
    frame_time stamp(f, reader->frame_to_time(f, 0), frame_duration, time_scale);
    frame.set_frame_time(stamp);

    const int32_t in = range_in();
    // The time is limited to the range's length before the in point is added. With frames of 1001
    // units and an in point of 10010, a time of 2500 falls in frame 2, which starts at 2002; 2002
    // + 10010 = 12012 is frame 12 of the timeline. A time past the end of an unranged timeline of
    // 300 frames would give 300, and the clamp makes that 299.
    const uint32_t span = static_cast<uint32_t>(range_out()) - static_cast<uint32_t>(in);
    const uint32_t t = std::min(static_cast<uint32_t>(reader->frame_to_time(f, 0)), span);
    const int32_t index = std::clamp(reader->time_to_frame(static_cast<int32_t>(t + static_cast<uint32_t>(in)), 0), 0,
                                     std::max(total_frames - 1, 0));
    // The request comes before prepare_frame, so when it throws the frame has been given no memory
    // here. Nothing below makes another request, which would invalidate the reply.
    const zavodoro_rdr::reply& reply = reader->request_frame(index);
    prepare_frame(frame);
    const space_frame_info& info = frame.get_info();
    if (copy_plain_frame(frame, reply))
        return;
    const int32_t layers = std::min<int32_t>(static_cast<int32_t>(info.layers.size()), 4);
    for (int32_t layer = 0; layer < layers; ++layer) {
        const auto& geometry = info.layers[static_cast<size_t>(layer)];
        const int32_t rows = space_frame::get_adj_height(info.height, geometry);
        const int32_t bytes = space_frame::get_skip_adj_width(info.width, geometry);
        // The reader checked the reply against the track's own size; a frame of another size
        // would be read past it.
        if (rows > height || bytes > geometry.skip * width)
            KX_THROW(video_exception, -36, "zavodoro_space_video",
                     "zavodoro_space_video::get_frame: the frame does not match the timeline's %dx%d picture", width,
                     height);
        uint8_t** dst = frame.get_rows(layer);
        for (int32_t r = 0; r < rows; ++r) {
            // Counting from height rather than from rows makes row 0 the top of the picture even
            // when the layer has fewer rows.
            const uint8_t* src = reply.data + zavodoro_layer_byte[layer] +
                                 static_cast<size_t>(height - 1 - r) * static_cast<size_t>(reply.record.row_bytes);
            uint8_t* out = dst[r];
            // The target moves by skip bytes while the source moves by one 4-byte pixel. Since
            // bytes is at most skip * width, src stays within its row: a skip of 4 and a width of
            // 1920 end at x = 7676, pixel 1919.
            for (int32_t x = 0; x < bytes; x += geometry.skip, src += 4)
                out[x] = *src;
        }
    }
}
