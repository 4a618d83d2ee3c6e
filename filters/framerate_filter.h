// Retimes a video track from one nominal frame rate to another without dropping or repeating
// frames: output frame a shows source frame a, stamped with the target frame duration, so the
// clip becomes correspondingly shorter or longer. It does no pixel work.
#pragma once

#include "framework/space_inplace_filter.h"

#include <cstdint>

class framerate_filter : public space_inplace_filter {
public:
    class framerate_config : public video_config {
    public:
        framerate_config(int32_t target_scale = 2997, int32_t source_scale = 2997, int32_t target_duration = 100,
                         int32_t source_duration = -1)
            : target_scale(target_scale), source_scale(source_scale), target_duration(target_duration),
              source_duration(source_duration)
        {
        }

        framerate_config* clone() const override { return new framerate_config(*this); }
        // No text form: nothing is written and reading changes nothing.
        int32_t write(std::ostream&) const override { return 0; }
        int32_t read(std::istream&) override { return 0; }

        int32_t target_scale;     // ticks per second of the output
        int32_t source_scale;     // of source_duration; -1: the upstream's time scale
        int32_t target_duration;  // one output frame, in target_scale ticks
        int32_t source_duration;  // one source frame, in source_scale ticks; -1: the upstream's
    };

    explicit framerate_filter(space_video* upstream) : space_inplace_filter(upstream) {}

    int32_t get_timescale() override { return rate ? rate->target_scale : 0; }
    int32_t get_duration() override { return output_duration; }
    int32_t get_frame_count() override { return output_frame_count; }
    int32_t get_frame_duration() override { return rate ? rate->target_duration : -1; }
    video_config* get_config() override { return new framerate_config; }
    // Resolves the source frame duration and scale and computes the output length; a
    // duration or scale below 1 is refused (-50).
    void init(const video_config* configuration) override;
    void get_frame(space_frame& frame) override;

    // v x n / d rounded to the nearest, halves up, without overflow (v, n >= 0, d > 0).
    static int64_t scale(int64_t v, int64_t n, int64_t d);

private:
    framerate_config* rate = nullptr;
    int32_t output_duration = 0;
    int32_t output_frame_count = 0;
    int32_t source_duration = -1;
    int32_t source_scale = -1;
};
