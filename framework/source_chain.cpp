/*
 * Tracks and their configurations sit in two maps keyed by the same position, and top names the
 * position that pop and top_track work on. A push takes ownership of both pointers, a pop gives it
 * back, and whatever remains is deleted with the chain.
 */
#include "framework/source_chain.h"

source_chain::source_chain(source_chain_cfg* chain_config) : chain_config(chain_config)
{
}

source_chain::~source_chain()
{
    top = -1;
    delete chain_config;
    chain_config = nullptr;
    for (auto& [position, track] : tracks) {
        delete track;
        track = nullptr;
    }
    tracks.clear();
    for (auto& [position, config] : configs) {
        delete config;
        config = nullptr;
    }
    configs.clear();
}

void source_chain::push(int32_t position, kx_track* track, kx_track_config* config)
{
    tracks[position] = track;
    configs[position] = config;
    // The latest push becomes the top even below a higher position: after pushes at 0, 2 and 1 the
    // top is 1, and popping it makes 2 the top.
    top = position;
}

void source_chain::pop(int32_t* position, kx_track** track, kx_track_config** config)
{
    *position = top;
    if (top < 0) {
        *track = nullptr;
        *config = nullptr;
        return;
    }
    auto t = tracks.find(top);
    *track = t == tracks.end() ? nullptr : t->second;
    if (t != tracks.end())
        tracks.erase(t);
    auto c = configs.find(top);
    *config = c == configs.end() ? nullptr : c->second;
    if (c != configs.end())
        configs.erase(c);
    top = tracks.empty() ? -1 : tracks.rbegin()->first;
}

void source_chain::find(int32_t position, kx_track** track, kx_track_config** config)
{
    auto t = tracks.find(position);
    // The track decides whether a position counts as occupied; a configuration stored without one
    // is not reported.
    if (t == tracks.end()) {
        *track = nullptr;
        *config = nullptr;
        return;
    }
    *track = t->second;
    auto c = configs.find(position);
    *config = c == configs.end() ? nullptr : c->second;
}

kx_track* source_chain::top_track()
{
    auto t = tracks.find(top);
    return t == tracks.end() ? nullptr : t->second;
}

void source_chain::set_chain_config(source_chain_cfg* config)
{
    // Deleting first would leave the chain holding a dead pointer when it is given its own
    // configuration again.
    if (config == chain_config)
        return;
    delete chain_config;
    chain_config = config;
}

void source_chain::replace_config(int32_t position, kx_track_config* config)
{
    auto c = configs.find(position);
    // Storing the same pointer again must not delete it.
    if (c != configs.end() && c->second != config)
        delete c->second;
    configs[position] = config;
}
