/*
 * Lays the overlay's picture over each base frame in place, weighted by the overlay's alpha. The
 * constructor accepts only streams of matching layout, which lets do_task address both pictures
 * with the same row and sample numbers. get_frame converts the base time, refills overlay_frame
 * only when the picture held there does not cover that time, then fetches the base frame and
 * blends. prepare_frame borrows the same buffer, so it has to mark it empty afterwards.
 */
#include "filters/merge_filter.h"

#include "base/video_exception.h"
#include "filters/alpha_blend.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/frame_time.h"
#include "framework/space_task.h"

namespace {

[[noreturn]] void refuse_overlay(const std::string& message, int32_t line)
{
    throw video_exception(-50, -1, kx_string(message.c_str()), "merge_filter", line);
}

}  // namespace

merge_filter::merge_filter(space_video* base, space_video* overlay) : space_inplace_filter(base), overlay(overlay)
{
    const space_frame_info& b = base->get_frame_info();
    const space_frame_info& o = overlay->get_frame_info();
    if (frame_format::get_category(o.type) != frame_format::get_category(b.type))
        refuse_overlay("merge_filter::merge_filter: Base and overlay videos are not the same category", __LINE__);
    if (o.get_layer_count(false) != 4)
        refuse_overlay("merge_filter::merge_filter: Overlay video does not contain an alpha layer", __LINE__);
    // Stops at the shorter layer list, so a base without alpha still passes against a four-layer
    // overlay. do_task takes its row and sample ranges from the base layout and uses them on the
    // overlay too, hence the equal factors.
    for (size_t l = 0; l < b.layers.size() && l < o.layers.size(); ++l)
        if (b.layers[l].h_sub != o.layers[l].h_sub || b.layers[l].v_sub != o.layers[l].v_sub)
            refuse_overlay("merge_filter::merge_filter: Base and overlay video have different subsampling factors",
                           __LINE__);
    // A smaller overlay would be read outside its picture.
    if (o.width != b.width || o.height != b.height)
        refuse_overlay(std::string(kx_exception_message("merge_filter::merge_filter: the overlay is %dx%d, the base %dx%d",
                                                        o.width, o.height, b.width, b.height)
                                       .c_str()),
                       __LINE__);
}

void merge_filter::init(const video_config* configuration)
{
    // Dropped first, so an init that throws leaves no buffer from the earlier settings.
    overlay_frame.reset();
    space_inplace_filter::init(configuration);
    // get_frame reads config->bypass without a null test.
    if (!config)
        config = get_config();
    overlay_frame.reset(frame_format::create_frame_for_info(overlay->get_frame_info()));
    overlay_frame->allocate(nullptr, nullptr);
    // No value here is above 0, so the duration test in get_frame fails and the first request in
    // range reads the overlay.
    overlay_frame->set_frame_time(frame_time(-1, -1, 0, 0));
}

int32_t merge_filter::overlay_time(int32_t base_time)
{
    const int32_t base_scale = get_timescale();
    if (base_scale <= 0)
        return -1;
    // The product is formed in 64 bits because scale times time can exceed 32 bits. Base time 1001
    // at scale 30000 with an overlay scale of 600 gives 600600 / 30000 = 20.
    return static_cast<int32_t>(int64_t(overlay->get_timescale()) * base_time / base_scale);
}

void merge_filter::prepare_frame(space_frame& frame)
{
    overlay_frame->set_frame_time(frame.get_time());
    overlay->prepare_frame(*overlay_frame);
    // The buffer's time was overwritten above. Left in place, it could make get_frame take an
    // older picture for the one at that time.
    overlay_frame->set_frame_time(frame_time(-1, -1, 0, 0));
    upstream->prepare_frame(frame);
}

void merge_filter::get_frame(space_frame& frame)
{
    if (config->bypass) {
        upstream->get_frame(frame);
        return;
    }
    const int32_t ot = overlay_time(frame.get_time_value());
    const frame_time& held = overlay_frame->get_time();
    // The held picture serves a half-open span: time 20 with duration 20 covers 20 to 39, and 40
    // needs a new read. A base with more frames per second thus reuses one overlay picture.
    bool available = held.get_duration() > 0 && held.get_time() <= ot && ot < held.get_time() + held.get_duration();
    if (!available && ot >= 0 && ot < overlay->get_duration()) {
        overlay_frame->set_time(ot);
        overlay->get_frame(*overlay_frame);
        available = true;
    }
    // The overlay time was worked out before this call, since an upstream may write its own time
    // into the frame.
    upstream->get_frame(frame);
    if (available) {
        pre_filter(frame, *overlay_frame);
        do_filter(frame, *overlay_frame);
    }
}

void merge_filter::do_task(space_task& task)
{
    const space_frame_info& info = task.dst->get_info();
    const int32_t layers = out_info.get_layer_count(true);
    const space_frame_info& o = task.src->get_info();
    uint8_t** alpha = task.src->get_rows(3);
    const int32_t as = o.layers[3].skip;
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(info, l, task.start_row, task.end_row);
        uint8_t** dst = task.dst->get_rows(l);
        uint8_t** top = task.src->get_rows(l);
        const int32_t ts = o.layers[static_cast<size_t>(l)].skip;
        // Base, overlay and alpha each step by their own skip, as their sample spacing may differ:
        // with a skip of 4, sample 2 lies at byte 8.
        for (int32_t j = rows.first; j < rows.end; ++j)
            for (int32_t x = 0; x < rows.samples; ++x)
                alpha_blend(dst[j][x * rows.skip], top[j][x * ts], alpha[j][x * as]);
    }
}
