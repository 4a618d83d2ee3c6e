// The base of chain configurations: settings that belong to a whole source_chain rather than
// to one of its tracks.
#pragma once

#include <cstdint>

class source_chain_cfg {
public:
    source_chain_cfg() = default;
    source_chain_cfg(const source_chain_cfg&) = default;
    source_chain_cfg& operator=(const source_chain_cfg&) = default;
    virtual ~source_chain_cfg() = default;

    // The media type of the chain's tracks (kx_track::audio or kx_track::video).
    virtual uint8_t get_media_type() const = 0;
    bool is_video() const { return get_media_type() == 1; }
    // A new copy owned by the caller.
    virtual source_chain_cfg* clone() const = 0;
};
