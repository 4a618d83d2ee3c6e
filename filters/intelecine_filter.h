// Removes 3:2 pulldown: 30 frames a second made from 24 frames a second of film by repeating
// fields become 24 progressive frames a second. For each output frame it walks the source
// frames that overlap the output frame's interval with a window of three (previous, current,
// next), measures how well each still possible pairing of a top field with a bottom field
// fits, and hands on the current frame, weaves two fields of different frames, or, when no
// pairing convinces, lets an adaptive deinterlacer rebuild the current frame. A field is not
// used twice, except at the last source frame of an interval; a fallback frame and a jump in
// the requested times make every field free again. There is no cadence model: every output
// frame is decided afresh.
#pragma once

#include "filters/adapt_deint_filter.h"
#include "filters/intelecine_field_tool.h"
#include "framework/frame_time.h"
#include "framework/space_border_filter.h"
#include "framework/space_task.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class intelecine_filter : public space_border_filter {
public:
    class intelecine_config : public space_border_filter::space_border_config {
    public:
        intelecine_config(int32_t timescale = 600, int32_t frame_duration = 25)
            : timescale(timescale), frame_duration(frame_duration)
        {
        }

        intelecine_config* clone() const override { return new intelecine_config(*this); }
        // The border text, then a blank before each of the row and column steps and a blank:
        // " 1  4 5 ". The time values and the fallback settings keep their constructed values.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int32_t timescale;       // output ticks per second
        int32_t frame_duration;  // one output frame, in output ticks
        int16_t row_step = 4;    // of the measuring grid
        int16_t column_step = 5;
        adapt_deint_filter::adapt_deint_config fallback_config{500, 0, 0};
    };

    // Pairings [i][j]: the top field of frame i with the bottom field of frame j, where 0 is
    // the previous frame, 1 the current and 2 the next; index 3 i + j.
    using matrix = std::array<int32_t, 9>;

    // One measuring strip with its own matrices.
    class intelecine_task : public space_task {
    public:
        explicit intelecine_task(intelecine_filter& owner) : owner(owner) {}
        void run() override;

        matrix metric{};
        matrix bound{};

    private:
        intelecine_filter& owner;
    };

    explicit intelecine_filter(space_video* upstream) : space_border_filter(upstream) {}
    ~intelecine_filter() override;

    // Before init: no time scale or duration, no frames, no frame duration.
    int32_t get_timescale() override { return settings ? settings->timescale : 0; }
    int32_t get_duration() override { return output_duration; }
    int32_t get_frame_count() override { return output_frame_count; }
    int32_t get_frame_duration() override { return settings ? settings->frame_duration : -1; }
    video_config* get_config() override { return new intelecine_config(600, 25); }
    // Refuses steps, time scales and durations below 1 (-50).
    void init(const video_config* configuration) override;
    // The picture and time {k, k d, d, time scale} of the output frame k that holds the asked
    // time.
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    // The measuring pass over the window, then the build pass of the decision.
    void do_filter(space_frame& dst, space_frame& src) override;
    void do_task(space_task& task) override;
    void get_insets(frame_insets& insets) override { field_tool.get_insets(insets); }

    void measure(intelecine_task& task);
    static bool has_nonpositive(const matrix& m);
    static void divide_by_ten(matrix& m);
    static bool is_best(const matrix& metric, const matrix& bound, int32_t i, int32_t j);

    // What the last decision was: 0 copy of the current frame, 1 no pairing (fallback), 2 weave.
    int8_t get_decision() const { return decision; }
    const matrix& get_last_metric() const { return last_metric; }
    const intelecine_field_tool& get_field_tool() const { return field_tool; }

private:
    void release_all();
    void set_request(space_frame& frame);
    void sync_window();
    void catch_up();
    void decide(space_frame& frame);
    bool advance();
    void step_window();
    void combine(size_t count);
    void choose(const matrix& metric, matrix bound);
    void apply_choice(int32_t top, int32_t bottom);
    void shift_flags();
    void read(space_frame& frame);
    int64_t to_source(int64_t time) const;

    intelecine_config* settings = nullptr;
    intelecine_field_tool field_tool;
    bool consider_all = false;
    bool prev_top_free = true;
    bool prev_bottom_free = true;
    bool cur_top_free = true;
    bool cur_bottom_free = true;
    int8_t decision = -1;
    int32_t upstream_duration = 0;
    int32_t upstream_scale = 0;
    int32_t output_duration = 0;
    int32_t output_frame_count = 0;
    frame_time last_request{-1, -1, 0, 0};
    frame_time request{-1, -1, 0, 0};
    space_frame* prev_frame = nullptr;
    space_frame* next_frame = nullptr;
    const space_frame* top_source = nullptr;
    const space_frame* bottom_source = nullptr;
    std::unique_ptr<adapt_deint_filter> fallback;
    std::vector<std::unique_ptr<intelecine_task>> measure_tasks;
    size_t measuring = 0;  // measuring tasks of the current pass
    matrix last_metric{};
};
