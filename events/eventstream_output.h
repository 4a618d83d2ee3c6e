// Preparing the event stream for an output: the item's in and out points, the end-frame link,
// every event clamped to the in/out range with its span on the output's timeline, times moved
// so the output starts at the in point and rescaled to the output's time scale, hotspot shapes
// scaled to the output frame. Also the poster time and the caption font the writers ask for.
#pragma once

#include "annotations/media_ano.h"
#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <string>

// What the preparation reads of the engine, installed by it. Each may be null: without a
// source time scale or an item the preparation does nothing, without an output time scale
// the list stays at 600, without an output rectangle the end-frame link is not added, and
// without the video answer no poster time is found.
struct eventstream_output_services {
    // The current source adapter's time scale; false when there is no adapter.
    bool (*source_time_scale)(int32_t* scale);
    // The current item's in and out times in the source's time scale; false without an item.
    bool (*item_in_out)(int32_t* in, int32_t* out);
    // The output frame rectangle of the job's setting.
    qt_rect (*output_rect)();
    // The time scale of the output being written; 0 before any output exists.
    int32_t (*output_time_scale)();
    bool (*source_has_video)();
};
void eventstream_output_services_install(const eventstream_output_services* services);
// The installed services (the event table's range test and timing read them too); null when
// none are installed.
const eventstream_output_services* eventstream_output_services_installed();

// The last part of a path, what follows its last "/": the name a written file refers to.
std::string eventstream_file_name(const std::string& path);

// Prepares g_event_stream in place for the output. `source` is the crop rectangle of the
// source, `output` the output frame at (0, 0). Events removed by the trimming are deleted.
void eventstream_prepare_output(qt_rect source, qt_rect output);

// Whether the list has a poster-frame event, and its time. Without source video the time is
// left alone; without a poster frame it becomes {0, 600}.
bool eventstream_get_poster_time(media_ano::rtn_time* time);

// Font number and size for caption text in a frame of the size: the size grows with the
// width.
void eventstream_caption_font(int16_t height, int16_t width, int16_t* font, int16_t* size);

// Converts a time at `scale` to 1/600 s, rounding to the nearest tick; a scale below 1 gives 0.
int32_t eventstream_to_600(int32_t value, int32_t scale);
