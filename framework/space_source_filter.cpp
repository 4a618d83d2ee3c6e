/*
 * Passes a filter's timing and ownership questions straight to its upstream, which must therefore
 * never be null.
 */
#include "framework/space_source_filter.h"

space_source_filter::space_source_filter(space_video* upstream) : upstream(upstream)
{
}

kx_source* space_source_filter::get_owner()
{
    return upstream->get_owner();
}

const char* space_source_filter::get_compression_name()
{
    return upstream->get_compression_name();
}

int32_t space_source_filter::get_timescale()
{
    return upstream->get_timescale();
}

int32_t space_source_filter::get_duration()
{
    return upstream->get_duration();
}

int32_t space_source_filter::get_frame_count()
{
    return upstream->get_frame_count();
}

int32_t space_source_filter::get_frame_duration()
{
    return upstream->get_frame_duration();
}

void space_source_filter::init(const video_config* configuration)
{
    base_video::init(configuration);
    // This is a copy, so the upstream needs its final geometry before this runs; a later change
    // there is not seen until the next init.
    out_info = upstream->get_frame_info();
}
