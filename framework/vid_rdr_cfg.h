// The configuration of every video reader track: two reader options whose meaning belongs to
// the readers (the first is the interlaced-source switch). Text form: " a b ".
#pragma once

#include "framework/video_config.h"

#include <cstdint>

class vid_rdr_cfg : public video_config {
public:
    vid_rdr_cfg(int32_t option1 = 0, int32_t option2 = 0) : option1(option1), option2(option2) {}

    vid_rdr_cfg* clone() const override { return new vid_rdr_cfg(*this); }
    // A blank, the first value, a blank, the second value, a blank; returns 16.
    int32_t write(std::ostream& stream) const override;
    // The two values, skipping white space; returns 16. A failure shows in the stream's state.
    int32_t read(std::istream& stream) override;

    int32_t option1;
    int32_t option2;
};
