// QuickTime's video effects: an effect's image description, a decompression sequence that
// draws the effect into a buffer from a source buffer and the effect's parameter atoms, and
// the sequence's time. No effect component exists in this system: describing any effect
// answers -8961 (qt_err_no_codec), so no sequence is ever opened. The calls go through one
// table, which a test may replace with a stand-in that draws.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <string>
#include <vector>

struct qt_effect_description {
    uint32_t effect_type = 0;
    uint32_t vendor = 0;
    int16_t width = 0;
    int16_t height = 0;
    int32_t temporal_quality = 0;
    int32_t spatial_quality = 0;
};

// Drawing modes of an effect sequence: copy (an effect with a source), straight alpha,
// composition (the ripple effect).
enum : int16_t { qt_effect_mode_copy = 0, qt_effect_mode_straight_alpha = 256, qt_effect_mode_composition = 259 };

struct qt_effects_ops {
    // The description of an effect type.
    int16_t (*describe)(uint32_t effect_type, qt_effect_description* out);
    // Opens a sequence drawing into `dest` with the parameter atoms; a non-zero id.
    int16_t (*begin)(const qt_effect_description& effect, const uint8_t* params, int32_t size, qt_gworld dest,
                     int16_t mode, int32_t* sequence);
    // The sequence's source 'srcA' (input 1): the buffer it starts from.
    int16_t (*new_source)(int32_t sequence, qt_gworld source, int32_t* data_source);
    // Draws the effect at `position` of `scale` from the source's pixels.
    int16_t (*frame_at)(int32_t sequence, int32_t data_source, const uint8_t* params, int32_t size, int64_t position,
                        int32_t scale);
    void (*end)(int32_t sequence);
};

// The calls in use: the platform's own unless a stand-in is set.
const qt_effects_ops& qt_effects();
// A stand-in for the calls (null: the platform's own again).
void qt_effects_set(const qt_effects_ops* stand_in);

// One installed effect component: an image decompressor ('imdc') flagged as an effect, its
// subtype the effect type. `parameters` is the effect's parameter description (an atom
// container's bytes; empty: none offered).
struct qt_effect_component {
    uint32_t effect_type = 0;
    uint32_t manufacturer = 0;
    std::string name;
    std::vector<uint8_t> parameters;
};

// The installed effect components in the system's order: none on this system. A test may
// register some to exercise the code that describes and writes effects.
const std::vector<qt_effect_component>& qt_effect_components();
void qt_effect_register(const qt_effect_component& component);
void qt_effect_unregister_all();
