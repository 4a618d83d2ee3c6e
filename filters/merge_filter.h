// Joins two video tracks: the frames of an overlay track, which carries alpha, are laid over
// those of the base track (the upstream), the overlay's time following the base's across the
// two time scales. Past the overlay's end the base frames pass unchanged. The overlay belongs
// to its own chain.
#pragma once

#include "framework/space_frame.h"
#include "framework/space_inplace_filter.h"

#include <cstdint>
#include <memory>

class merge_filter : public space_inplace_filter {
public:
    class merge_config : public video_config {
    public:
        merge_config* clone() const override { return new merge_config(*this); }
        int32_t write(std::ostream&) const override { return 0; }
        int32_t read(std::istream&) override { return 0; }
    };

    // Refuses (-50) an overlay of another category, without alpha, with other subsampling or
    // of another size than the base.
    merge_filter(space_video* base, space_video* overlay);

    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    video_config* get_config() override { return new merge_config; }
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;

    // The overlay's time for a base time, truncated.
    int32_t overlay_time(int32_t base_time);

private:
    space_video* overlay;
    std::unique_ptr<space_frame> overlay_frame;
};
