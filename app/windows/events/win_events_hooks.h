// What the event-stream window asks of the windows beside it: the input window (its preview's
// marquee and redraws), the annotation detail pane under the list and the hotspot marquee.
// Start-up fills the slots of the parts this build has; an empty slot is a part still to come
// and the window does without it (the wiring check lists each such slot with its owner).
#pragma once

#include "base/hook.h"

#include <cstdint>

struct win_events_hook_table {
    // The input window: whether it is open, ending its crop-marquee edit, its marquee mode
    // (0 none, 1 crop, 2 hotspot) and an immediate redraw of the given parts.
    hook<bool()> input_open;
    hook<void()> input_end_crop;
    hook<void(int16_t mode)> input_set_marquee_mode;
    hook<void(uint32_t parts)> input_redraw_now;
    // Moves the input window's preview to a time at its view's own scale.
    hook<void(int32_t time)> input_seek;
    // The detail pane: making its controls in the pane rectangle, showing an annotation's
    // fields (row -1: the empty-list hint), applying the fields being edited (true when the
    // annotation's kind changes), and drawing its background.
    hook<void(int16_t top, int16_t left, int16_t bottom, int16_t right)> detail_create;
    hook<void(int16_t row)> detail_show;
    hook<void(bool kind_change)> detail_apply;
    hook<void()> detail_draw;
    // The hotspot marquee: ending its edit and releasing its outline.
    hook<void()> marquee_end;
    hook<void()> marquee_release;
    // The detail pane prepared the marquee (win_events_marquee) for a hotspot: show it.
    hook<void()> marquee_prepared;
};

win_events_hook_table& win_events_hooks();
