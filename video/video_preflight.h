// The video side of a job's preflight: whether the output carries processed video, the crop
// rectangle of the source, the checks of the crop and output size, and an estimate of the
// memory the video path will need. The engine gathers what it knows of the source and the
// media layer into the input and applies the result to its own records.
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>

struct video_preflight_input {
    bool source = false;           // a source is attached to the job
    bool processed = false;        // the media layer re-encodes the video tracks
    bool has_video = false;        // the source has a video track
    int16_t source_height = 0;     // the source picture's natural size
    int16_t source_width = 0;
    bool item_has_setting_name = false;
    qt_rect source_crop{};         // the crop the source holds (manual cropping)
    bool throttle = false;         // the output window's drawing-throttle preference
    bool preview_render = false;   // a single-frame preview render is running
    bool export_takes_depth = false;  // the export component (format 6) takes a colour depth
};

struct video_preflight_result {
    bool video_on = false;
    bool palette_wanted = false;   // an optimised palette is built before the final pass
    int32_t need = 0;              // bytes the video path is expected to allocate
};

// Sets the crop rectangle of the current source from the setting copies: the whole source
// unless cropping is on (manual: the source's own crop; numeric: the setting's insets); a
// rectangle outside the source falls back to the whole source.
void video_update_cropping(const video_preflight_input& in);

// 0, -1 without a source, or -999 after reporting a numeric crop outside the source (2224)
// or an empty output (2203). The job setting is adjusted as the job needs it (palette colour
// count, depth, automatic deinterlacing, unused fade durations, the JPEG codec).
int16_t video_preflight(const video_preflight_input& in, video_preflight_result* out);
