/*
 * Carries one strip's track, frames and rows, then hands itself to the track.
 */
#include "framework/space_task.h"

#include "framework/space_frame.h"
#include "framework/space_video.h"

void space_task::run()
{
    if (track)
        track->do_task(*this);
}

void space_task::set_track(kx_track* t)
{
    // Another kind of track becomes null here, and run then does nothing.
    track = dynamic_cast<space_video*>(t);
}

void space_task::set_frames(base_frame* d, base_frame* s)
{
    dst = dynamic_cast<space_frame*>(d);
    src = dynamic_cast<space_frame*>(s);
}

void space_task::set_rows(int16_t start, int16_t end)
{
    start_row = start;
    end_row = end;
}
