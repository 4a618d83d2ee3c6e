// The chain configuration of an audio track id; it holds no values.
#pragma once

#include "framework/source_chain_cfg.h"

class aud_trk_cfg : public source_chain_cfg {
public:
    uint8_t get_media_type() const override { return 0; }
    aud_trk_cfg* clone() const override { return new aud_trk_cfg; }
};
