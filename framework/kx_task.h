// A unit of work over a strip of a frame's rows.
#pragma once

#include <cstdint>

class kx_track;
class base_frame;

class kx_task {
public:
    kx_task() = default;
    kx_task(const kx_task&) = delete;
    kx_task& operator=(const kx_task&) = delete;
    virtual ~kx_task() = default;

    virtual void run() = 0;
    virtual void set_track(kx_track* track) = 0;
    virtual void set_frames(base_frame* dst, base_frame* src) = 0;
    // Rows [start, end).
    virtual void set_rows(int16_t start, int16_t end) = 0;
};
