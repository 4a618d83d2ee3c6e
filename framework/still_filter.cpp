/*
 * Serves the captured frame as a one-frame track. The frame is not copied when set, so it must
 * outlive its use here.
 */
#include "framework/still_filter.h"

#include "framework/kx_alloc.h"
#include "framework/space_frame.h"

still_filter::still_filter(space_frame* frame)
{
    set_frame(frame);
}

void still_filter::set_frame(space_frame* frame)
{
    captured = frame;
    // Null drops the frame but keeps the last geometry; timescale and duration then answer 0.
    if (captured)
        out_info = captured->get_info();
}

int32_t still_filter::get_timescale()
{
    return captured ? captured->get_time().get_scale() : 0;
}

int32_t still_filter::get_duration()
{
    return captured ? captured->get_time().get_duration() : 0;
}

void still_filter::get_frame(space_frame& frame)
{
    // Allocation precedes the null check, so the caller gets an allocated frame even with nothing
    // captured.
    frame.allocate(kx_alloc::get_current(), nullptr);
    if (!captured)
        return;
    space_frame::copy_from(frame, *captured, true);
    frame.set_frame_time(captured->get_time());
}

void still_filter::prepare_frame(space_frame& frame)
{
    frame.allocate(kx_alloc::get_current(), nullptr);
}
