// The view through which the input window shows a source read by the DirectShow streams (an
// AVI, WAVE or ASF file, or an "AVI + WAV" composite whose video is such a file): the picture
// at the current time under a movie controller's bar (slider, keys, selection). The source is
// not a movie, so the controller runs over a placeholder of the source's length held in memory:
// one sample a picture but the last, each a picture long, so that the controller's time never
// passes the start of the last picture. Each new picture under the controller's time is read
// through the source's own video track, opened for that read only (a track left open would
// be taken as prepared when encoding starts); the same picture again reads nothing. A source
// without video shows the bar alone, over one sample a second. Play steps the controller through
// the pictures at the source's pace, without sound.
// Pictures are counted from 1 by the frame operations.
#pragma once

#include "framework/placeholder_media_view.h"

#include <cstdint>

class ds_space_video;

class ds_media_view : public placeholder_media_view {
public:
    explicit ds_media_view(kx_source* source);
    ~ds_media_view() override;

    // Builds the controller and the picture buffer, then shows time 0. `window` is the
    // window's port (a 32-bit qt_gworld).
    void init(port window, int32_t width) override;
    // Shows the picture at `time` (view units), held to the first … the last picture; nothing
    // while the source is initialised for encoding. A picture that cannot be read leaves the
    // last one shown.
    void set_current_time(int32_t time) override;
    // The video track's scale (about a hundred units a picture), the source's without video.
    int32_t get_time_scale() override;
    int32_t get_current_frame() override;
    // `frame` is held to 1 … the number of pictures.
    void set_current_frame(int32_t frame) override;
    int32_t get_frame_count() override;
    // The selection, held to the source's duration.
    void set_range(int32_t start, int32_t duration) override;

    // The picture drawn last (0 is the first), -1 before the first.
    int32_t get_shown_frame() const { return shown_frame; }
    // How many picture reads failed since the view was made.
    int32_t get_failed_reads() const { return failed_reads; }

    // The pictures on the view's time line: each `frame_duration` units long, `frames` of them.
    struct frame_axis {
        int32_t frame_duration = 0;
        int32_t frames = 0;
    };
    // The axis of a track `total` units long of pictures `frame_duration` long: the nearest
    // whole number of pictures, at least one.
    static frame_axis axis_of(int32_t total, int32_t frame_duration);
    // The picture (from 0) that shows at `time`: before the first, the first; past the last,
    // the last; -1 on an axis without pictures.
    static int32_t frame_at(int32_t time, const frame_axis& axis);
    // Where picture `frame` (from 0, held to the axis) starts.
    static int32_t start_of(int32_t frame, const frame_axis& axis);

private:
    placeholder_shape shape() const;
    bool read_frame(int32_t frame);

    ds_space_video* video = nullptr;
    int32_t video_id = -1;
    frame_axis axis;
    int32_t shown_frame = -1;
    int32_t failed_reads = 0;
};
