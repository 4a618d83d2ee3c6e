// The job's copy of the setting: the current setting with a batch item's own options laid
// over it.
#pragma once

#include <cstdint>

// For each overlaid option that is on in the batch-item copy: switches it on in the job copy
// and copies that option's fields from the batch-item copy into the job copy. Returns 0.
int16_t settings_apply_present_options();

// Called when a job starts: the job copy becomes the current setting, with the current batch
// item's own options laid over it.
void settings_apply_item_override();

// The index of the batch item the queue is on (negative for none), installed by the batch
// queue; without it the job's copy is the current setting alone.
void settings_item_index_install(int32_t (*current_item)());
bool settings_item_index_installed();
