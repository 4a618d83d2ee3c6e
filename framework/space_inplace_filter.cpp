/*
 * Pulls each frame through the upstream first, then runs the filter steps with that frame as both
 * source and destination.
 */
#include "framework/space_inplace_filter.h"

#include "framework/space_frame.h"
#include "framework/space_task.h"
#include "platform/toolbox/tb_types.h"

void space_inplace_filter::get_frame(space_frame& frame)
{
    upstream->get_frame(frame);
    // The frame already holds the upstream's picture here, so bypass simply leaves it untouched.
    if (config && config->bypass)
        return;
    pre_filter(frame, frame);
    do_filter(frame, frame);
}

void space_inplace_filter::prepare_frame(space_frame& frame)
{
    upstream->prepare_frame(frame);
}

int32_t space_inplace_filter::prepare_strip_alpha(space_task& task)
{
    const space_frame_info& info = task.dst->get_info();
    int32_t count = info.get_layer_count(false);
    // The type decides, not the count.
    return info.type == tb_fourcc("RGBA") ? count - 1 : count;
}
