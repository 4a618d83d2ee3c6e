// The base of every video track: an owned configuration, a list of strip tasks, and the
// per-frame driver do_filter, which cuts a frame's rows into strips and runs one task each.
#pragma once

#include "framework/kx_track.h"
#include "framework/video_config.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

class kx_task;
class space_frame;
class space_frame_info;
class space_task;

class base_video : public kx_track {
public:
    // The number of strip tasks every planar video track keeps.
    static constexpr int16_t max_tasks = 16;

    // One strip of rows [start, end).
    struct strip {
        int16_t start;
        int16_t end;
        bool operator==(const strip&) const = default;
    };

    base_video() = default;
    ~base_video() override;

    uint8_t get_media_type() override { return kx_track::video; }
    kx_track_config* get_default_config() override { return get_config(); }

    // Fills the frame with the picture at the time (or location) set in its frame_time,
    // allocating it through the current allocator when needed, and leaves the delivered time
    // in it.
    virtual void get_frame(space_frame& frame) = 0;
    // The same allocations as get_frame without a picture (the measuring pass).
    virtual void prepare_frame(space_frame& frame) = 0;
    virtual int32_t get_frame_count() = 0;
    // A clone of the current configuration, or null; the caller owns it.
    virtual video_config* get_current_config();
    // A new configuration with the track's defaults (null in the base); the caller owns it.
    virtual video_config* get_config() { return nullptr; }
    virtual kx_task* create_task() = 0;
    // The configuration's text form; 0 and nothing written without a configuration.
    virtual int32_t write_config(std::ostream& stream);
    virtual int32_t read_config(std::istream& stream);
    // The duration of one frame; -1 when the frames have no fixed duration.
    virtual int32_t get_frame_duration() { return -1; }
    // Keeps a clone of the configuration (the old one stays when null is given) and rebuilds
    // the tasks.
    virtual void init(const video_config* configuration);
    virtual int16_t get_rows() = 0;
    virtual int16_t get_row_multiple() = 0;
    // One row's work in samples of a plain filter (0 when unknown: strips of any size).
    virtual int32_t get_row_samples() { return 0; }
    virtual void make_tasks(std::vector<kx_task*>& list) = 0;
    virtual void delete_tasks(std::vector<kx_task*>& list);
    // Per-frame preparation of the destination before the strips run.
    virtual void pre_filter(space_frame& dst, space_frame& src);
    virtual void do_filter(space_frame& dst, space_frame& src);
    // The work on rows start_row to end_row - 1 of the task's frames.
    virtual void do_task(space_task& task);
    virtual const space_frame_info& get_frame_info() = 0;
    // Whether do_task may run on several strips at once. A strip reads the source and the
    // track's tables and writes its own destination rows; a track whose strips share state
    // (a running sum, a previous frame kept by do_task) answers no and keeps one strip on the
    // calling thread.
    virtual bool splits_safely() { return true; }

    // The strips of `rows` rows for `threads` threads: ends rounded up to the row multiple,
    // every strip but the last at least one multiple long, the last ending at the last row.
    static std::vector<strip> cut_strips(int16_t rows, int16_t multiple, int16_t threads);
    // The most strips a picture of `rows` rows of `row_samples` samples is cut into when no
    // strip should hold fewer than `min_strip_samples` (at least 1; max_tasks when either is 0).
    static int16_t strips_worth_cutting(int16_t rows, int32_t row_samples, int32_t min_strip_samples);

    const video_config* get_stored_config() const { return config; }
    const std::vector<kx_task*>& get_tasks() const { return tasks; }

protected:
    video_config* config = nullptr;
    std::vector<kx_task*> tasks;
};
