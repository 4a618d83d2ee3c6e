// The preview view of an editing application's timeline (zavodoro_source): frame by frame under
// a movie controller whose placeholder holds one sample a timeline frame but the last, each a
// frame long, so that the controller's time never passes the start of the last frame. Each new
// frame under the controller's time is one frame request to the plug-in; the same frame again
// asks nothing. Frames are counted from 1 by the frame operations.
//
// While the view steps forward one frame at a time (three steps running), it asks for the next
// frame as soon as the current one is copied, and the plug-in renders it while the view draws;
// the next step takes that reply. Two steps ask for nothing ahead, so single key presses ask
// only for what they show.
#pragma once

#include "sources/bridges/bridge_media_view.h"
#include "sources/bridges/zavodoro_rdr.h"

#include <cstdint>

class zavodoro_media_view : public bridge_media_view {
public:
    explicit zavodoro_media_view(kx_source* source);

    // Shows the frame at `time` (timeline units), held to frame 0 … the last frame; a timeline
    // without frames shows no picture and asks for nothing.
    void set_current_time(int32_t time) override;
    int32_t get_time_scale() override;
    int32_t get_current_frame() override;
    // `frame` is held to 1 … the number of frames.
    void set_current_frame(int32_t frame) override;
    int32_t get_frame_count() override;

    // How many single steps forward in a row start asking for the next frame ahead.
    static constexpr int32_t steps_before_asking_ahead = 3;

    // The frame drawn last (0 is the first of the range), -1 before the first.
    int32_t get_shown_frame() const { return current_frame; }

    // Copies a frame reply (bottom-up rows of blue, green, red, alpha) into a 32-bit buffer.
    static void copy_frame(const zavodoro_rdr::reply& reply, qt_gworld world);

protected:
    placeholder_shape shape() override;

private:
    // Whether stepping on could show `frame`: inside the timeline and, while only the selection
    // plays, not after its end.
    bool may_come_next(int32_t frame);

    zavodoro_rdr* reader = nullptr;
    int32_t current_frame = -1;
    int32_t forward_steps = 0;  // single steps forward in a row up to the frame shown
};
