// QuickTime video effects: the table of installed effect components, the four effect slots
// a setting may fill, their names and image descriptions, the effect track written over a
// movie's visual track for slots of kind 2, and the refusal of jobs whose effects are not
// installed.
//
// A slot's effect lives in the setting as an atom container of parameters whose root holds
// the effect type as 'what'. Containers come from stored settings: each is checked before
// it is walked, and a 'what' or 'srcs' atom shorter than 4 bytes is never read. No effect
// component exists on this system, so the table is empty and every slot naming an effect is
// named after its code and refused at preflight.
#pragma once

#include "platform/quicktime/qt_out_movie.h"
#include "platform/toolbox/tb_memory.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct qtfx_slot {
    uint32_t effect_type = 0;   // 0: none
    uint32_t manufacturer = 0;  // of the effect component; 0: none
    std::string name;           // "None" for type 0
    int16_t sources = 0;        // source tracks the effect takes: 0, 1 or 2
    std::vector<uint8_t> image_desc;  // 86 bytes, the effect sample's description
};

// One row of the installed-effects table; {0, 0} for a component that could not be examined.
struct qtfx_effect_entry {
    uint32_t effect_type = 0;
    uint32_t sources = 0;
};

extern std::array<qtfx_slot, 4> g_qtfx_slots;

// Clears the slots and the table, shows the status text, builds the table.
int16_t qtfx_init();
void qtfx_shutdown();
// Disposes of the job setting's containers and empties every slot.
void qtfx_dispose_all();
void qtfx_dispose_slot(int16_t n);
// The parameter dialog needs effect components: with none installed it ends silently.
void qtfx_edit_effect_params(int16_t n);

// The effect type a parameter container names: the last root 'what' atom of 4 bytes or more,
// read big-endian (0 when there is none). -2107 for a damaged container, -50 for none.
int16_t qtfx_get_effect_type(tb_handle container, uint32_t* type);
// The number of sources a parameter description lists: its last root 'srcs' atom of 4 bytes
// or more, read big-endian (unchanged when there is none). -2107 for a damaged container.
int16_t qtfx_count_sources(tb_handle description, int32_t* count);
// Fills slot n's manufacturer, name and sources from its type. -1 without the table; an
// effect that is not installed is named after its code and answers -8961.
int16_t qtfx_make_effect_description(int16_t n);
// Slot n's 86-byte image description; -1 without a type.
int16_t qtfx_make_image_description(uint32_t type, uint32_t manufacturer, int16_t height, int16_t width, int16_t n);
int16_t qtfx_build_effects_table();
const std::vector<qtfx_effect_entry>& qtfx_effects_table();

// Adds slot n's effect over the source track as a new track of the same movie: one sample
// holding the job setting's parameter container, lasting the source track; generators draw
// in straight alpha (composition for 'ripl') over white, effects with sources get an 'ssrc'
// reference and an input map. -1 unless the slot has a type and a manufacturer.
int16_t qtfx_add_effect_track(qt_out_track source, int16_t n);
// The input map of an effect track over its source: its reference and the source's media
// type and name ('srcA'). The caller disposes of *map.
int16_t qtfx_make_input_map(qt_out_track source, qt_out_track effect, tb_handle* map);

// After a job's last pass: an effect track over the movie's first visual track for each slot
// of the job that wants one; the first error.
int16_t qtfx_add_job_effect_tracks(qt_out_movie movie);
// An old setting being converted read slot n's parameters: the slot takes their effect type
// and its name.
void qtfx_effect_read(int32_t n, tb_handle params);
// Slot n of the job setting when its kind-2 track is wanted: the option group on, the slot
// enabled and of kind 2.
bool qtfx_job_wants_track(int16_t n);
// Refreshes slot n from the job setting's container (type, then its description).
int16_t qtfx_load_job_slot(int16_t n);
// Before a job starts: an enabled slot of kind 1 or 2 naming an effect that is not installed
// refuses the job, reported with -8961 and the effect's code. Returns -999 after the report.
int16_t qtfx_preflight();
