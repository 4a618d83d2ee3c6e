// What the tracks of a handed-over movie ask of their reader: the track list by media type,
// each track's description, and its frames, sound and annotations.
#pragma once

#include "framework/src_rdr.h"
#include "sources/bridges/qt_export_records.h"

#include <cstdint>

class maml;
class space_frame;

class qt_src_rdr : public src_rdr {
public:
    // Media types of the counting operations.
    enum : uint8_t { media_sound = 0, media_video = 1, media_annotation = 2, media_all = 4 };

    explicit qt_src_rdr(kx_source* source) : src_rdr(source), owner(source) {}

    virtual int32_t get_num_tracks(uint8_t media_type) = 0;
    virtual int32_t get_num_subtype_tracks(uint8_t media_type, uint32_t subtype) = 0;
    virtual void get_video_info(int32_t track, QTExportVideoInfo& info) = 0;
    // The picture at the frame's time, with the frame's time and duration set from the answer.
    virtual void get_video_frame(int32_t track, space_frame& frame) = 0;
    virtual void get_audio_info(int32_t track, QTExportAudioInfo& info) = 0;
    // `count` sample frames from `start` (negative before the track), one 16-bit sample per
    // frame into each channel's buffer of `samples`; silence where the track has none.
    virtual void get_audio_samples(int32_t track, int32_t start, int32_t count, int16_t** samples) = 0;
    // Adds the track's annotations to `list`.
    virtual void get_annotations(int32_t track, maml& list) = 0;

protected:
    kx_source* owner;
};
