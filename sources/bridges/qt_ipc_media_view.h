// The preview view of a movie a movie-export component hands over (qt_ipc_source): the
// component's frame at the controller's time, under a movie controller whose placeholder has
// 30 samples a second over the exported movie's length (a sound-only movie: one sample as
// long as its sound, and the bar alone). A time inside the frame shown last asks nothing; any
// other is one frame request to the component.
#pragma once

#include "sources/bridges/bridge_media_view.h"
#include "sources/bridges/qt_export_records.h"

#include <cstdint>
#include <memory>

class qt_src_rdr;
class space_frame;

class qt_ipc_media_view : public bridge_media_view {
public:
    // `video_index` and `audio_index` are the track indexes of the source's first picture and
    // sound tracks, -1 for a kind it lacks.
    qt_ipc_media_view(kx_source* source, int32_t video_index, int32_t audio_index);
    ~qt_ipc_media_view() override;

    // Shows the frame at `time` (the view's scale), held to 0 … the movie's duration - 1 (for
    // sound only, its sound's length - 1); an empty track shows time 0 and asks for nothing.
    void set_current_time(int32_t time) override;
    // The picture track's time scale; 600 without pictures.
    int32_t get_time_scale() override;

    // The last time the component was asked for, -1 before the first request.
    int32_t get_requested_time() const { return requested_time; }

    // The placeholder's step: 30 samples a second of `time_scale` (the scale itself when that
    // gives 0), and the sound-only length in 1/600 s, floor(count x 600 / rate) - 1 (-1 for
    // an empty or rateless track).
    static int32_t step_of(int32_t time_scale);
    static int32_t sound_length(const QTExportAudioInfo& info);

protected:
    placeholder_shape shape() override;

private:
    bool has_video();
    bool has_audio();
    // The time's upper end: the last time the placeholder covers; -1 for an empty track.
    int32_t last_time();

    qt_src_rdr* reader = nullptr;
    int32_t video_index = -1;
    int32_t audio_index = -1;
    std::unique_ptr<space_frame> frame_buf;
    // The frame the component answered last: its start and duration in the view's scale.
    int32_t shown_time = -1;
    int32_t shown_duration = 0;
    int32_t requested_time = -1;
};
