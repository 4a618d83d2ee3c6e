/*
 * Builds and tears down a named stack of tracks in which layer_count is both the number of layers
 * and the position given to the next one. ChainCreate must run first, since the other calls push
 * to and pop from the stack it makes. A null stack pointer marks a chain that has been destroyed.
 */
#include "framework/cae_chain.h"

#include "base/trace.h"
#include "framework/kx_track.h"
#include "framework/kx_track_config.h"
#include "framework/source_chain.h"

#include <cstring>
#include <new>

int16_t ChainCreate(cae_chain* chain, const char* name)
{
    // Zeroing comes first so that a failed allocation still leaves a null stack and an empty,
    // terminated name.
    std::memset(chain, 0, sizeof(*chain));
    try {
        chain->stack = new source_chain(nullptr);
    } catch (const std::bad_alloc&) {
        chain->stack = nullptr;
        return -108;
    }
    if (name) {
        std::strncpy(chain->name, name, sizeof(chain->name) - 1);
        chain->name[sizeof(chain->name) - 1] = 0;
    }
    trace_printf("CAE-CHAIN:  \"%s\" filter chain created.\r", chain->name);
    return 0;
}

int16_t ChainSetSource(cae_chain* chain, kx_track* track, const char* label)
{
    chain->layer_count = 0;
    if (track)
        ChainAppend(chain, track, nullptr, label);
    return 0;
}

int16_t ChainAppend(cae_chain* chain, kx_track* track, kx_track_config* config, const char* label)
{
    // The position is read before the count rises, so the first layer appended to an empty chain
    // gets 0.
    chain->stack->push(static_cast<int32_t>(chain->layer_count), track, config);
    trace_printf("CAE-CHAIN:  Filter chain \"%s\" [%ld] = \"%s\".\r", chain->name, long(chain->layer_count),
                 label ? label : "");
    ++chain->layer_count;
    return 0;
}

int16_t ChainDestroy(cae_chain* chain, int16_t keep_mode, int16_t delete_configs, int16_t delete_chain)
{
    if (!chain) {
        trace_printf("CAE-CHAIN:  ChainDestroy ( ) called with a NULL pointer.\r");
        return -50;
    }
    // The memset at the end of a full teardown clears the pointer, so a repeated call stops here.
    if (!chain->stack) {
        trace_printf("CAE-CHAIN:  Filter chain \"%s\" already deleted.\r", chain->name);
        return 0;
    }
    // Layers go from the top down, so a filter is deleted before the track it was built on. With
    // three layers and keep_mode 0, the loop deletes the tracks at positions 2 and 1, and the
    // block after it pops layer 0 without deleting its track.
    uint32_t lowest = keep_mode == 1 ? 0 : 1;
    while (chain->layer_count > lowest) {
        trace_printf("CAE-CHAIN:  Deleting Filter chain \"%s\" [%ld]%s.\r", chain->name, long(chain->layer_count - 1),
                     delete_configs ? " + config" : "");
        int32_t position;
        kx_track* track;
        kx_track_config* config;
        chain->stack->pop(&position, &track, &config);
        delete track;
        if (delete_configs == 1)
            delete config;
        --chain->layer_count;
    }
    if (keep_mode == 0) {
        int32_t position;
        kx_track* track;
        kx_track_config* config;
        chain->stack->pop(&position, &track, &config);
        chain->layer_count = 0;
    }
    if (delete_chain == 1) {
        trace_printf("CAE-CHAIN:  Deleting Filter chain \"%s\".\r", chain->name);
        delete chain->stack;
        std::memset(chain, 0, sizeof(*chain));
    }
    return 0;
}
