/*
 * Set-up asks the upstream for one frame at the configured time and keeps it beside the shared
 * mask; each strip task then mixes that still into its rows of the destination in place. init has
 * to succeed before do_task runs, since the task dereferences both frames without testing them.
 */
#include "filters/thead_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "filters/mask_blend.h"
#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/space_task.h"
#include "platform/toolbox/tb_types.h"

namespace {

// Alpha variants are reduced to their plain code first, so 'RGBA' matches 'RGB ' but not 'Y11 ';
// other codes must be equal.
bool same_colour_space(uint32_t a, uint32_t b)
{
    auto base = [](uint32_t t) { return t == tb_fourcc("RGBA") ? tb_fourcc("RGB ") : t == tb_fourcc("Y11A") ? tb_fourcc("Y11 ") : t; };
    return base(a) == base(b);
}

// The allocator is set aside while the still is read into memory of its own.
struct allocator_aside {
    kx_alloc* saved = kx_alloc::get_current();
    allocator_aside() { kx_alloc::set_current(nullptr); }
    // Runs on every way out of init, a throw included, so the caller's allocator is current again.
    ~allocator_aside() { kx_alloc::set_current(saved); }
};

}  // namespace

void thead_filter::init(const video_config* configuration)
{
    allocator_aside aside;
    // Dropped first, so a set-up that fails before the new still is made leaves no still from an
    // earlier configuration.
    still_frame.reset();
    mask_frame.reset();
    space_inplace_filter::init(configuration);
    if (!config)
        config = get_config();
    thead = dynamic_cast<thead_config*>(config);
    if (!thead)
        KX_THROW(video_exception, -50, "thead_filter", "thead_filter::init: the configuration is not a static mask configuration");
    mask_frame = thead->mask_frame;
    if (!mask_frame)
        throw video_exception(-50, -1, "thead_filter::init: no mask picture", "thead_filter", __LINE__);
    if (!same_colour_space(mask_frame->get_info().type, out_info.type))
        throw video_exception(-50, -1, "Source frame and mask frame be of same colorspace", "thead_filter", __LINE__);
    mask_check_size("thead_filter", *mask_frame, out_info);
    still_frame.reset(frame_format::create_frame_for_info(out_info));
    still_frame->allocate(nullptr, nullptr);
    // The frame itself carries the wanted time to the upstream, so it is set before the request.
    still_frame->set_time(thead->still_time);
    upstream->get_frame(*still_frame);
}

void thead_filter::do_task(space_task& task)
{
    const int32_t layers = prepare_strip_alpha(task);
    const space_frame_info& info = task.dst->get_info();
    uint8_t** mask = mask_frame->get_rows(0);
    const int32_t mask_skip = mask_frame->get_info().layers[0].skip;
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(info, l, task.start_row, task.end_row);
        uint8_t** dst = task.dst->get_rows(l);
        uint8_t** still = still_frame->get_rows(l);
        for (int32_t j = rows.first; j < rows.end; ++j)
            for (int32_t x = 0; x < rows.samples; ++x) {
                const int32_t a = mask[j][x * mask_skip];
                uint8_t& p = dst[j][x * rows.skip];
                // The weights add up to 255 but the shift divides by 256: at a = 128, two equal
                // values of 200 give 51000 >> 8 = 199. Copying at 255 and skipping 0 keeps both
                // ends exact.
                if (a == 255)
                    p = still[j][x * rows.skip];
                else if (a != 0)
                    p = static_cast<uint8_t>((p * (255 - a) + still[j][x * rows.skip] * a) >> 8);
            }
    }
}
