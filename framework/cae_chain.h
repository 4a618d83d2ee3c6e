// The engine's video filter stacks: each record wraps one source_chain with a name and a layer
// count. Layer 0 is the track the chain reads from; every further layer is a filter created on
// the previous top together with its configuration.
#pragma once

#include <cstdint>

class kx_track;
class kx_track_config;
class source_chain;

struct cae_chain {
    source_chain* stack;   // owned; null when the chain does not exist
    uint32_t layer_count;  // layers pushed; the next layer's position
    char name[32];         // at most 31 characters
};

// Clears the record, makes an empty stack and keeps up to 31 characters of the name.
// Returns 0, or -108 when the stack cannot be made.
int16_t ChainCreate(cae_chain* chain, const char* name);
// Empties the count and, with a track, appends it as layer 0 with no configuration.
int16_t ChainSetSource(cae_chain* chain, kx_track* track, const char* label);
// Pushes the track with its configuration at position = layer count.
int16_t ChainAppend(cae_chain* chain, kx_track* track, kx_track_config* config, const char* label);
// Pops and deletes the filter layers (with keep_mode 1 layer 0's track too; with 2 layer 0
// stays in the chain), deleting their configurations when delete_configs is 1, and with
// delete_chain 1 deletes the stack and clears the record. -50 for a null chain.
int16_t ChainDestroy(cae_chain* chain, int16_t keep_mode, int16_t delete_configs, int16_t delete_chain);
