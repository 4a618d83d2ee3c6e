/*
 * Supplies the strip geometry and the tasks from which a planar filter's work is cut up.
 * Subclasses steer it by overriding get_strip_info, rows_follow_height or create_task.
 */
#include "framework/space_video.h"

#include "framework/space_frame.h"
#include "framework/space_task.h"

kx_task* space_video::create_task()
{
    return new space_task;
}

int16_t space_video::get_rows()
{
    const space_frame_info& info = get_strip_info();
    return rows_follow_height() ? info.height : info.width;
}

int16_t space_video::get_row_multiple()
{
    const space_frame_info& info = get_strip_info();
    return rows_follow_height() ? info.height_multiple : info.width_multiple;
}

int32_t space_video::get_row_samples()
{
    const space_frame_info& info = get_strip_info();
    // The opposite side from get_rows: a 640 x 480 geometry has 480 rows of 640 samples, or 640
    // rows of 480 when rows follow the width.
    return rows_follow_height() ? info.width : info.height;
}

void space_video::make_tasks(std::vector<kx_task*>& list)
{
    for (int16_t i = 0; i < max_tasks; ++i)
        list.push_back(create_task());
}

int32_t space_video::prepare_strip_alpha(space_task& task)
{
    space_frame::copy_alpha(*task.dst, *task.src, task.start_row, task.end_row);
    return task.dst->get_info().get_layer_count(true);
}
