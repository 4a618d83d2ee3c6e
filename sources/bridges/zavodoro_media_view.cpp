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
        if (fetched) {
            forward_steps = current_frame >= 0 && frame == current_frame + 1 ? forward_steps + 1 : 0;
            current_frame = frame;
            // A run of single steps forward (a play, a held key, a slow drag) goes on: the next
            // frame is asked for now, once this one is out of the data block, so that the plug-in
            // renders it while the view draws. A step anywhere else takes that reply and drops it.
            if (forward_steps >= steps_before_asking_ahead && may_come_next(frame + 1))
                request_guarded([&] { reader->ask_ahead(frame + 1); });
        }
    } else {
        current_frame = frame;
    }
    show_time(time);
}

namespace {

// A 32-bit byte swap of every pixel of a row: blue, green, red, alpha become alpha, red, green,
// blue. Four pixels at a time in a 16-byte register; the row's last pixels one by one.
void zmv_swap_tail(const uint8_t* from, uint8_t* to, int32_t x, int32_t width)
{
    for (; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, from + 4 * x, 4);
        pixel = __builtin_bswap32(pixel);
        std::memcpy(to + 4 * x, &pixel, 4);
    }
}

using zmv_lanes = uint32_t __attribute__((vector_size(16)));

// Shifts and masks, which every target has.
void zmv_swap_row_shifts(const uint8_t* __restrict from, uint8_t* __restrict to, int32_t width)
{
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        zmv_lanes v;
        std::memcpy(&v, from + 4 * x, sizeof v);
        v = (v << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24);
        std::memcpy(to + 4 * x, &v, sizeof v);
    }
    zmv_swap_tail(from, to, x, width);
}

#if defined(__x86_64__) || defined(__i386__)
using zmv_bytes = uint8_t __attribute__((vector_size(16)));

// One byte shuffle a register (SSSE3): about half the time of the shifts, which leaves the row
// bound by memory.
__attribute__((target("ssse3"))) void zmv_swap_row_shuffle(const uint8_t* __restrict from, uint8_t* __restrict to,
                                                            int32_t width)
{
    const zmv_bytes order = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        zmv_bytes v;
        std::memcpy(&v, from + 4 * x, sizeof v);
        v = __builtin_shuffle(v, order);
        std::memcpy(to + 4 * x, &v, sizeof v);
    }
    zmv_swap_tail(from, to, x, width);
}
#endif

using zmv_row_swapper = void (*)(const uint8_t*, uint8_t*, int32_t);

zmv_row_swapper zmv_pick_swapper()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        return zmv_swap_row_shuffle;
#endif
    return zmv_swap_row_shifts;
}

}  // namespace

bool zavodoro_media_view::may_come_next(int32_t frame)
{
    if (frame >= reader->get_num_frames())
        return false;
    // Playing the selection alone stops at its end: a frame after it would never be shown.
    const qt_movie_controller* controller = get_controller();
    if (controller && controller->play_selection() && controller->selection_duration() > 0)
        return int64_t{reader->frame_to_time(frame, 0)} <=
               int64_t{controller->selection_begin()} + controller->selection_duration();
    return true;
}

void zavodoro_media_view::copy_frame(const zavodoro_rdr::reply& reply, qt_gworld world)
{
    if (!reply.data || !world || !qt_lock_pixels(world))
        return;
    const qt_rect bounds = qt_gworld_bounds(world);
    const int32_t width = qt_rect_width(bounds), height = qt_rect_height(bounds);
    uint8_t* base = qt_gworld_base(world);
    const int32_t row_bytes = qt_gworld_row_bytes(world);
    static const zmv_row_swapper swap_row = zmv_pick_swapper();
    // The bridge's rows run bottom-up.
    for (int32_t r = 0; r < height; ++r)
        swap_row(reply.data + int64_t(height - 1 - r) * reply.record.row_bytes, base + int64_t(r) * row_bytes, width);
    qt_unlock_pixels(world);
}
