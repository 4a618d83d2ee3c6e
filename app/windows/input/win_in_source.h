// The input window's model of the source and the batch item it shows: the one place the window
// reads the media layer's current source, the item's stored aspect, range, crop and time, the
// batch's selection and the driver, and the one place it tells them anything. The view gets
// plain values and the source as the framework's kx_source; the engine's and the batch's
// requests reach the view through the answers it gives. No routine here draws.
#pragma once

#include "app/windows/input/win_in.h"
#include "framework/kx_rect.h"
#include "framework/kx_source.h"
#include "framework/media_view.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <string>

// The media layer has a current source (its adapter), and the source behind it: null without one.
bool win_in_source_adapter_open();
kx_source* win_in_source();
// A source is open and has a kx_source behind it.
bool win_in_source_open();
// The source is a still picture (kind 2), and has a video track.
bool win_in_source_is_still();
bool win_in_source_has_video();
std::string win_in_source_name();
// Closes the media layer's source.
void win_in_source_close();
// The shown source's colour table: a still's own (an indexed picture's palette), a movie's
// through the media layer; -1 when it has none.
int16_t win_in_source_color_table(qt_color_table* out);
// The whole source becomes the item's range (the source's own and the batch's); false without
// a source. `duration` is the source's duration in its own scale.
bool win_in_source_clear_range(int32_t* duration);

// The batch's current item and the item the window shows.
int16_t win_in_current_item_id();
// The batch index of the window's item, -1 when it is not in the batch.
int16_t win_in_item_index();
// The item's view aspect (square pixels when it keeps none).
media_view::aspect_ratio win_in_stored_view_aspect();
// The item's values by batch index: false when the batch keeps none.
bool win_in_item_inout(int16_t index, int32_t* in, int32_t* out);
bool win_in_stored_crop_aspect(int16_t index, int32_t values[3]);
bool win_in_item_time(int16_t index, int32_t* time);
void win_in_set_item_time(int16_t index, int32_t time);
void win_in_set_item_view_aspect(int16_t index, const int32_t values[3]);
// Keeps a crop-aspect choice with the crop it leaves.
void win_in_set_item_crop(int16_t index, const int32_t aspect[3], const kx_rect& crop);
// The first entry selected in the batch window, -1 when none is.
int16_t win_in_first_selected_item();
// Makes an entry current and opens its source shown; false when it cannot be opened.
bool win_in_open_item(int16_t index);

// The driver: a job is under way; what closing the window must ask; stopping the job.
bool win_in_job_busy();
win_in_close_terms win_in_job_close_terms();
void win_in_job_stop();

// What the view answers to the media layer, the MPEG path, the batch and the engine.
struct win_in_source_answers {
    int16_t (*create)() = nullptr;          // a source opened: make the window for it
    int16_t (*show)() = nullptr;            // show it
    void* (*front_port)() = nullptr;        // the port of the window in front
    void (*redraw_time_controls)() = nullptr;
    void (*close)() = nullptr;              // close the window (and the source)
};
void win_in_source_connect(const win_in_source_answers& answers);
