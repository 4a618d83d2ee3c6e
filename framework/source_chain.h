// The stack of tracks of one track id: position 0 holds the source's reader, filters are
// pushed above it, and the top track is the one the engine asks for pictures. The chain owns
// its chain configuration, the configurations stored with the tracks and (when cleared or
// destroyed) the tracks.
#pragma once

#include "framework/kx_track.h"
#include "framework/kx_track_config.h"
#include "framework/source_chain_cfg.h"

#include <cstdint>
#include <map>

class source_chain {
public:
    explicit source_chain(source_chain_cfg* chain_config = nullptr);
    source_chain(const source_chain&) = delete;
    source_chain& operator=(const source_chain&) = delete;
    // Deletes the chain configuration, every track and every configuration.
    virtual ~source_chain();

    // Stores both at the position and makes it the top; what the position held before is
    // dropped without being deleted.
    virtual void push(int32_t position, kx_track* track, kx_track_config* config);
    // Hands out the top element (the caller owns it) and makes the highest remaining position
    // the top; an empty chain gives -1 and two nulls.
    virtual void pop(int32_t* position, kx_track** track, kx_track_config** config);
    // The element at a position, or two nulls.
    virtual void find(int32_t position, kx_track** track, kx_track_config** config);
    virtual kx_track* top_track();
    virtual void set_chain_config(source_chain_cfg* config);
    virtual source_chain_cfg* get_chain_config() { return chain_config; }
    // Deletes the configuration stored at the position, if any, and stores the new one.
    virtual void replace_config(int32_t position, kx_track_config* config);

    int32_t get_top() const { return top; }

private:
    source_chain_cfg* chain_config;
    int32_t top = -1;
    std::map<int32_t, kx_track*> tracks;
    std::map<int32_t, kx_track_config*> configs;
};
