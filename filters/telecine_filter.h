// Applies 3:2 pulldown: 24 frames a second become 30 interlaced frames a second. Every four
// source frames give five output frames; the third and fourth of each five take their top
// field (even rows) from one source frame and their bottom field (odd rows) from the next.
// The filter keeps the current source frame in its own frame and the one before it in a
// second frame, so consecutive output frames read each source frame once.
#pragma once

#include "framework/space_border_filter.h"

#include <cstdint>

class telecine_filter : public space_border_filter {
public:
    // The output time scale the pipeline and the defaults use.
    static constexpr int32_t default_timescale = 600;

    class telecine_config : public space_border_filter::space_border_config {
    public:
        explicit telecine_config(int32_t timescale = default_timescale) : timescale(timescale) {}

        telecine_config* clone() const override { return new telecine_config(*this); }
        // No text form, not even the border mode's.
        int32_t write(std::ostream&) const override { return 0; }
        int32_t read(std::istream&) override { return 0; }

        // Output ticks per second; a positive multiple of 30.
        int32_t timescale;
    };

    explicit telecine_filter(space_video* upstream) : space_border_filter(upstream) {}
    ~telecine_filter() override { release_prev(); }

    int32_t get_timescale() override { return settings ? settings->timescale : 0; }
    int32_t get_duration() override { return output_duration; }
    int32_t get_frame_count() override { return output_frame_count; }
    int32_t get_frame_duration() override { return output_frame_duration; }
    video_config* get_config() override { return new telecine_config(default_timescale); }
    // Refuses a time scale that is not a positive multiple of 30, or an upstream without a
    // time scale (-50); marks the output interlaced.
    void init(const video_config* configuration) override;
    // Output frame k (the frame location, or the time in output ticks) with the time
    // {k, k d, d, time scale}.
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    void do_task(space_task& task) override;

    int32_t get_source_frame_duration() const { return source_frame_duration; }
    // The upstream time of source frame i.
    int64_t source_time(int64_t i) const { return i * frame_span / frame_span_count; }

private:
    void release_prev();
    void find_frame_span(int64_t duration, int64_t scale);

    telecine_config* settings = nullptr;
    space_frame* prev_frame = nullptr;
    int32_t output_frame_count = 0;
    int32_t output_frame_duration = 0;
    int32_t source_frame_duration = 0;
    int32_t output_duration = 0;
    // Source frame i starts at i x frame_span / frame_span_count upstream ticks.
    int64_t frame_span = 0;
    int64_t frame_span_count = 1;
    bool split = false;
};
