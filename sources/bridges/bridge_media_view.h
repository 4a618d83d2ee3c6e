// What the preview views of the two bridge sources share: the picture of another process at
// the current time, with a movie controller's bar below it. The source is not a movie, so the
// controller runs over a small placeholder movie of the source's length (1 x 1 samples, kept in
// this run's private temporary folder only while the view lives) that draws into a 1 x 1
// buffer nobody sees; whenever the controller's time moves, the concrete view asks the other
// process for the frame at that time (once per new frame), and the view copies it into the
// window above the bar. Clicks in the picture go to the window's click handler; the option key
// (Alt) hands them to the controller. A source without pictures shows the bar alone.
//
// Every frame request waits for the other process within the channel's limit; a request that
// fails leaves the last picture shown and is reported once, never thrown to the window.
#pragma once

#include "framework/placeholder_media_view.h"

#include <cstdint>
#include <functional>

class bridge_media_view : public placeholder_media_view {
public:
    explicit bridge_media_view(kx_source* source);
    ~bridge_media_view() override;

    // Builds the placeholder movie, the controller and the buffers, then shows time 0.
    // `window` is the window's port (a 32-bit qt_gworld).
    void init(port window, int32_t width) override;
    // The selection, held to the source's duration (a stored range may be longer than the
    // timeline the other process offers now).
    void set_range(int32_t start, int32_t duration) override;

    // How many frame requests failed since the view was made.
    int32_t get_failed_requests() const { return failed_requests; }

protected:
    // The placeholder movie the concrete view wants (its `duration` left to the samples).
    virtual placeholder_shape shape() = 0;

    // Runs one frame request; false when it failed (reported once, the picture kept).
    bool request_guarded(const std::function<void()>& request);

private:
    void release_movie();

    qt_gworld null_world = nullptr;
    int32_t failed_requests = 0;
};
