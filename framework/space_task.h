// One strip of a planar frame: rows [start_row, end_row) that a track's do_task processes from
// the source frame into the destination frame.
#pragma once

#include "framework/base_task.h"

#include <cstdint>

class space_video;
class space_frame;

class space_task : public base_task {
public:
    // Runs the track's do_task with this task.
    void run() override;
    // Keeps the track when it is a planar video track, else null.
    void set_track(kx_track* track) override;
    // Keeps each frame when it is a planar frame, else null.
    void set_frames(base_frame* dst, base_frame* src) override;
    void set_rows(int16_t start, int16_t end) override;

    int16_t start_row = 0;
    int16_t end_row = 0;
    space_video* track = nullptr;
    space_frame* dst = nullptr;
    space_frame* src = nullptr;
};
