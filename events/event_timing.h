// Event times on the output's timeline, and the key-frame cursor that tells the video
// compressors when a key-frame event falls on the frame they are about to compress.
//
// Record times are in 1/600 s on the source timeline; an output counts from the item's in
// point in its own time scale. Every product is formed in 64 bits and the result kept within
// 32 bits, so no time wraps however long the source.
#pragma once

#include <cstdint>

class event_table_record;

// value x new_scale / old_scale, truncated toward zero and held within 32 bits; 0 for an old
// scale that is not positive.
int32_t event_rescale_value(int32_t value, int32_t old_scale, int32_t new_scale);

// The time scale of the records: 1/600 s.
inline constexpr int32_t event_table_scale = 600;

// The current item's in and out points in 1/600 s; false when there is no current source or
// item.
bool event_item_range600(int32_t* in, int32_t* out);

// Moves a record copy onto the output's timeline in place: its time, and the duration of
// links, hotspots, captions and timing records (cut at the in point when it starts before it)
// or a go-to destination (held inside the in/out range). Nothing changes without a record, an
// output time scale or a current source.
void event_to_movie_time(event_table_record* record);
// The same onto the timeline of an output with time scale `scale`.
void event_to_movie_time_at(event_table_record* record, int32_t scale);

// The index of the next key-frame record (-1: no further key frame) and its time on the
// output's timeline, in the time scale `event_keyframe_scale`.
extern int16_t event_keyframe_index;
extern int32_t event_keyframe_time;
extern int32_t event_keyframe_scale;

// Puts the cursor on the first key frame in range; when a pass ends and whenever the table is
// loaded again.
void event_keyframe_reset();
// Moves the cursor to the next key-frame record in range at or after event_keyframe_index.
void event_find_next_keyframe();
// Whether the frame at output time `time` (in `scale`) must be a key frame: true once for each
// key-frame event at or before it, the cursor then moving on to the next one. A frame asks once.
bool event_keyframe_due(int32_t time, int32_t scale);
