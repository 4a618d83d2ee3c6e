// Temporal noise reduction: every output sample is the median of the 27 samples of its 3 x 3
// neighbourhood in the previous, the current and the next frame; with a threshold the median
// replaces the current sample only where the two differ by more than the threshold. The
// previous and current frames are kept between requests, so sequential playback reads each
// upstream frame once.
#pragma once

#include "framework/space_border_filter.h"

#include <cstdint>
#include <memory>

class medianizer_3d_filter : public space_border_filter {
public:
    class medianizer_3d_config : public space_border_filter::space_border_config {
    public:
        medianizer_3d_config* clone() const override { return new medianizer_3d_config(*this); }
        // The border text, each layer flag as 0 or 1 with a blank, then reserved and
        // threshold: " 1 1 1 1 0 0".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        bool layer_on[3] = {true, true, true};
        int16_t reserved = 0;
        int16_t threshold = 0;  // 0 or less: the median everywhere
    };

    explicit medianizer_3d_filter(space_video* upstream) : space_border_filter(upstream) {}

    video_config* get_config() override { return new medianizer_3d_config; }
    void init(const video_config* configuration) override;
    void get_frame(space_frame& frame) override;
    void do_task(space_task& task) override;
    void get_insets(frame_insets& insets) override { insets.set_all(1); }

    // Prepares the cache for a requested time: keeps the frames that still serve it.
    void seek(int32_t time);
    void shift_forward();
    void shift_back();
    // The next frame (the own frame) becomes the current one, the current one the previous.
    void advance();
    void load_cache();

    // The median of 27 samples given as three sorted columns of nine.
    static uint8_t median_of_columns(const uint8_t* a, const uint8_t* b, const uint8_t* c);

private:
    void fill_border(space_frame& frame);

    std::unique_ptr<space_frame> cache[2];  // 0 the current frame, 1 the previous one
    bool valid[2] = {false, false};
    medianizer_3d_config* median_config = nullptr;
};
