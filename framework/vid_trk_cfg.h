// The chain configuration of a video track id: the two reader options (the first is the
// interlaced-source switch) that become the reader's vid_rdr_cfg.
#pragma once

#include "framework/source_chain_cfg.h"

#include <cstdint>

class vid_trk_cfg : public source_chain_cfg {
public:
    vid_trk_cfg(int32_t option1 = 0, int32_t option2 = 0) : option1(option1), option2(option2) {}

    uint8_t get_media_type() const override { return 1; }
    vid_trk_cfg* clone() const override { return new vid_trk_cfg(*this); }

    int32_t option1;
    int32_t option2;
};
