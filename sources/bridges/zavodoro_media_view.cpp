#include "sources/bridges/zavodoro_media_view.h"

#include "framework/kx_source.h"

#include <algorithm>
#include <cstring>

zavodoro_media_view::zavodoro_media_view(kx_source* source)
    : bridge_media_view(source), reader(source ? dynamic_cast<zavodoro_rdr*>(source->get_reader()) : nullptr)
{
}

bridge_media_view::placeholder_shape zavodoro_media_view::shape()
{
    placeholder_shape s;
    if (!reader)
        return s;
    s.time_scale = reader->get_timescale();
    s.sample_duration = reader->get_frame_duration();
    // One sample a frame but the last: the movie ends where the last frame starts.
    s.samples = std::max(reader->get_num_frames() - 1, 0);
    if (reader->get_vid_info().has_video) {
        s.width = int16_t(reader->get_vid_info().width);
        s.height = int16_t(reader->get_vid_info().height);
    }
    return s;
}

int32_t zavodoro_media_view::get_time_scale() { return reader ? reader->get_timescale() : 600; }

int32_t zavodoro_media_view::get_frame_count() { return reader ? reader->get_num_frames() : -1; }

int32_t zavodoro_media_view::get_current_frame()
{
    return reader ? reader->time_to_frame(get_current_time(), 0) + 1 : -1;
}

void zavodoro_media_view::set_current_frame(int32_t frame)
{
    if (!reader || reader->get_num_frames() < 1)
        return;
    frame = std::clamp(frame, 1, reader->get_num_frames());
    set_current_time(reader->frame_to_time(frame - 1, 0));
}

void zavodoro_media_view::set_current_time(int32_t time)
{
    // While the source is initialised for encoding, its reader belongs to the encoder.
    if (!reader || !ready() || !source || source->get_state() == kx_source::initialized)
        return;
    const int32_t frames = reader->get_num_frames();
    // An empty timeline: time 0, no picture, nothing asked.
    if (frames < 1) {
        show_time(0);
        return;
    }
    time = std::clamp(time, 0, reader->frame_to_time(frames - 1, 0));
    const int32_t frame = reader->time_to_frame(time, 0);
    // The same frame again asks nothing (this also ends the loop of going to a time, the
    // controller drawing and its drawing-complete call); the controller still takes the time.
    if (frame == current_frame) {
        show_time(time);
        return;
    }
    if (has_picture() && picture_world) {
        const bool fetched = request_guarded([&] { copy_frame(reader->request_frame(frame), picture_world); });
        // A failed request keeps the last picture, which is still the one shown.
        if (fetched)
            current_frame = frame;
    } else {
        current_frame = frame;
    }
    show_time(time);
}

void zavodoro_media_view::copy_frame(const zavodoro_rdr::reply& reply, qt_gworld world)
{
    if (!reply.data || !world || !qt_lock_pixels(world))
        return;
    const qt_rect bounds = qt_gworld_bounds(world);
    const int32_t width = qt_rect_width(bounds), height = qt_rect_height(bounds);
    uint8_t* base = qt_gworld_base(world);
    const int32_t row_bytes = qt_gworld_row_bytes(world);
    for (int32_t r = 0; r < height; ++r) {
        // The bridge's rows run bottom-up; blue, green, red, alpha become alpha, red, green, blue.
        const uint8_t* from = reply.data + int64_t(height - 1 - r) * reply.record.row_bytes;
        uint8_t* to = base + int64_t(r) * row_bytes;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, from + 4 * x, 4);
            pixel = __builtin_bswap32(pixel);
            std::memcpy(to + 4 * x, &pixel, 4);
        }
    }
    qt_unlock_pixels(world);
}
