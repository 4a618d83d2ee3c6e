// Records behind the DirectShow stream handles. Only the layer's own sources include this.
#pragma once

#include "platform/directshow/directshow.h"
#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_sound.h"

#include <cstdint>
#include <vector>

struct ds_mms_rec {
    ds_purpose purpose = ds_primary_video;
    qt_movie movie = nullptr;
    // The primary stream's track in the movie.
    qt_track_rec* track = nullptr;
    // Video: the display index the next update decodes; the surface's bits per pixel.
    int64_t next_picture = 0;
    int16_t surface_bits = 24;
    // Sound: the converter that decodes it, at the file's rate and up to two channels, the
    // samples decoded but not yet handed out, and the sample frames handed out so far.
    qt_sound_converter sound = nullptr;
    int16_t channels = 0;
    int32_t rate = 0;
    int16_t bits = 16;
    std::vector<int16_t> pending;
    size_t pending_at = 0;
    int64_t delivered = 0;
    // Sample frames before the track's presentation start (an edit that starts the media
    // later, past an encoder's priming), decoded and dropped.
    int64_t dropped = 0;
    // Where the first stretch stood by its stamp: a decoder's start-up delay is no gap.
    int64_t first_position = -1;
    bool sound_ended = false;
};

// 100 ns units of a time in the track's media units, and back (rounded down).
int64_t ds_media_to_stream(const qt_track_rec* track, int64_t media_time);
int64_t ds_stream_to_media(const qt_track_rec* track, int64_t stream_time);
int32_t ds_fail(int16_t code, const char* detail);
// Media units from the track's media time to its presentation time: where its first edit
// starts showing the media, less any empty edit before it (a movie whose pictures are
// reordered shows its media from the first picture's composition time on).
int64_t ds_presentation_shift(const qt_track_rec* track);
// The media units the track shows from there: as long as its first edit in a QuickTime file
// (the sound of a movie whose media starts with an encoder's priming ends with the edit).
int64_t ds_presentation_duration(const qt_track_rec* track);
// Pictures, or sample frames of sound, the track holds.
int64_t ds_held_length(const qt_track_rec* track);
// Whether the track holds less than its file's header says it does.
bool ds_cut_short(const qt_track_rec* track);
// The track's duration in media units, as long as its header says when it was cut short.
int64_t ds_stated_media_duration(const qt_track_rec* track);
