#include "events/event_timing.h"

#include "annotations/ano_table_sink.h"
#include "events/event_table.h"
#include "events/eventstream_output.h"

#include <algorithm>

int16_t event_keyframe_index = -1;
int32_t event_keyframe_time = 0;
int32_t event_keyframe_scale = 0;

namespace {

int32_t clamp32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t output_scale()
{
    const eventstream_output_services* s = eventstream_output_services_installed();
    return s && s->output_time_scale ? s->output_time_scale() : 0;
}

// A span of 1/600 s at the output's scale.
int32_t to_output(int64_t value600, int32_t scale)
{
    return clamp32(value600 * scale / event_table_scale);
}

bool has_duration(int16_t type)
{
    switch (type) {
    case event_type_open_url:
    case event_type_replace_movie:
    case event_type_hotspot:
    case event_type_caption:
    case event_type_timing:
    case event_type_metadata:
        return true;
    default:
        return false;
    }
}

// Converts the record's duration and, when it starts before the in point, cuts the part
// before it off and starts it at 0.
void duration_to_output(event_table_record* r, int32_t scale)
{
    const int32_t duration = r->payload_i32(0);
    if (duration == 0)
        return;
    int64_t span = to_output(duration, scale);
    if (r->time() < 0) {
        span += r->time();
        r->set_time(0);
    }
    r->set_payload_i32(0, clamp32(span));
}

// A go-to destination, held inside the in/out range.
void destination_to_output(event_table_record* r, int32_t in600, int32_t out600, int32_t scale)
{
    const int64_t length = std::max<int64_t>(int64_t(out600) - in600, 0);
    const int64_t destination = std::clamp<int64_t>(int64_t(r->payload_i32(0)) - in600, 0, length);
    r->set_payload_i32(0, to_output(destination, scale));
}

// Finds the key frame at or after the cursor and keeps its time at `scale`.
void find_keyframe_at(int32_t scale)
{
    static const int16_t key_frames[] = {event_type_key_frame};
    int16_t cursor = event_keyframe_index;
    std::unique_ptr<event_table_record> found = event_find_next(&cursor, key_frames, 1);
    if (!found) {
        event_keyframe_index = -1;
        event_keyframe_time = INT32_MAX;
        event_keyframe_scale = scale;
        return;
    }
    int32_t in = 0, out = 0;
    const bool converted = scale > 0 && event_item_range600(&in, &out);
    event_to_movie_time_at(found.get(), scale);
    event_keyframe_index = cursor;
    event_keyframe_time = found->time();
    // Unconverted (no output or no source yet): the next question converts it again.
    event_keyframe_scale = converted ? scale : 0;
}

}  // namespace

int32_t event_rescale_value(int32_t value, int32_t old_scale, int32_t new_scale)
{
    if (old_scale <= 0)
        return 0;
    return clamp32(int64_t(value) * new_scale / old_scale);
}

bool event_item_range600(int32_t* in, int32_t* out)
{
    const eventstream_output_services* s = eventstream_output_services_installed();
    int32_t scale = 0, item_in = 0, item_out = 0;
    if (!s || !s->source_time_scale || !s->item_in_out || !s->source_time_scale(&scale) || scale <= 0 ||
        !s->item_in_out(&item_in, &item_out))
        return false;
    *in = event_rescale_value(item_in, scale, event_table_scale);
    *out = event_rescale_value(item_out, scale, event_table_scale);
    return true;
}

void event_to_movie_time(event_table_record* record)
{
    event_to_movie_time_at(record, output_scale());
}

void event_to_movie_time_at(event_table_record* record, int32_t scale)
{
    int32_t in600 = 0, out600 = 0;
    if (!record || scale <= 0 || !event_item_range600(&in600, &out600))
        return;
    record->set_time(to_output(int64_t(record->time()) - in600, scale));
    if (has_duration(record->type()))
        duration_to_output(record, scale);
    else if (record->type() == event_type_go_to_time)
        destination_to_output(record, in600, out600, scale);
}

void event_keyframe_reset()
{
    event_keyframe_index = 0;
    event_find_next_keyframe();
}

void event_find_next_keyframe()
{
    find_keyframe_at(output_scale());
}

bool event_keyframe_due(int32_t time, int32_t scale)
{
    if (event_keyframe_index == -1)
        return false;
    // The cursor was set before this output existed, or for another one: take its time again.
    if (scale > 0 && scale != event_keyframe_scale)
        find_keyframe_at(scale);
    if (event_keyframe_index == -1 || time < event_keyframe_time)
        return false;
    ++event_keyframe_index;
    find_keyframe_at(scale > 0 ? scale : output_scale());
    return true;
}
