// A video track whose frames are planar; it holds the geometry of the frames it delivers.
#pragma once

#include "framework/base_video.h"
#include "framework/space_frame_info.h"

class space_video : public base_video {
public:
    space_video() = default;

    // A new space_task; filters whose strips need state of their own return a subclass.
    kx_task* create_task() override;
    // The height of the strip geometry (its width when rows do not follow the height).
    int16_t get_rows() override;
    int16_t get_row_multiple() override;
    int32_t get_row_samples() override;
    // Appends max_tasks tasks made by create_task.
    void make_tasks(std::vector<kx_task*>& list) override;
    const space_frame_info& get_frame_info() override { return out_info; }

    virtual bool rows_follow_height() { return true; }
    // The geometry whose rows do_filter cuts into strips.
    virtual const space_frame_info& get_strip_info() { return get_frame_info(); }
    // Gives the task's alpha rows of the destination the source's alpha (or 255) and answers
    // the number of colour layers the task is to process.
    virtual int32_t prepare_strip_alpha(space_task& task);

protected:
    space_frame_info out_info;
};
