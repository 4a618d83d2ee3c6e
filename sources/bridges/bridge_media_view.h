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

#include "framework/kx_rect.h"
#include "framework/media_view.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class bridge_media_view : public media_view {
public:
    explicit bridge_media_view(kx_source* source);
    ~bridge_media_view() override;

    // Builds the placeholder movie, the controller and the buffers, then shows time 0.
    // `window` is the window's port (a 32-bit qt_gworld).
    void init(port window, int32_t width) override;
    int32_t get_current_time() override;
    bool has_time_line() override { return true; }
    void set_click_handler(click_handler handler) override { click_proc = handler; }
    void set_change_handler(change_handler handler) override { time_proc = handler; }
    // The view has no horizontal scaling: ignored.
    void set_horizontal_scale(double) override {}
    void set_aspect_ratio(const aspect_ratio& ratio) override;
    // The selection, held to the source's duration (a stored range may be longer than the
    // timeline the other process offers now).
    void set_range(int32_t start, int32_t duration) override;
    void set_play_selection(bool flag) override;
    void activate() override;
    void deactivate() override;
    void draw() override;
    // `what` is a qt_event; true when the controller took it.
    bool handle_event(event what) override;
    void idle() override;
    void set_rect(const kx_rect& rect) override;
    kx_rect get_rect() override { return view_rect; }
    kx_rect get_slider_rect() override { return slider_rect; }
    kx_rect get_bar_rect() override;
    kx_rect get_picture_rect(port* window) override;
    // The controller draws into the new port too.
    void set_window(port window) override;

    // What tests and the window look at.
    qt_movie_controller* get_controller() const { return controller.get(); }
    qt_out_movie get_placeholder() const { return movie; }
    const std::string& get_placeholder_path() const { return temp_path; }
    qt_gworld get_picture_world() const { return picture_world; }
    kx_rect get_picture_area() const { return picture_area; }
    // How many frame requests failed since the view was made.
    int32_t get_failed_requests() const { return failed_requests; }

protected:
    // The placeholder movie the concrete view wants: its time scale, `samples` samples of
    // `sample_duration` each, and the picture's size (none: no pictures).
    struct placeholder_shape {
        int32_t time_scale = 600;
        int32_t sample_duration = 0;
        int32_t samples = 0;
        int16_t width = 0;
        int16_t height = 0;
    };
    virtual placeholder_shape shape() = 0;

    bool has_picture() const { return with_picture; }
    bool ready() const { return controller != nullptr; }
    // Runs one frame request; false when it failed (reported once, the picture kept).
    bool request_guarded(const std::function<void()>& request);
    // The controller goes to `time` (in the view's scale) and the view draws itself.
    void show_time(int32_t time);
    qt_gworld picture_world = nullptr;

private:
    void make_placeholder(const placeholder_shape& wanted);
    qt_mc_movie axis() const;
    void draw_picture();
    void release_movie();
    static bool action_filter(qt_movie_controller* controller, int16_t action, void* parameter, void* ref);
    static void drawing_complete(void* ref);

    kx_rect view_rect;
    kx_rect picture_rect;
    kx_rect bar_rect;
    click_handler click_proc = nullptr;
    change_handler time_proc = nullptr;
    kx_rect slider_rect;
    kx_rect picture_area;
    qt_out_movie movie = nullptr;
    qt_out_track movie_track = nullptr;
    qt_out_media movie_media = nullptr;
    placeholder_shape made;
    bool with_picture = false;
    // The movie's box: its natural box, or the box the pixel aspect gives it.
    qt_rect movie_box{0, 0, 0, 0};
    qt_rect natural_box{0, 0, 0, 0};
    qt_gworld null_world = nullptr;
    std::unique_ptr<qt_movie_controller> controller;
    std::string temp_path;
    double natural_aspect = 1.0;
    int32_t failed_requests = 0;
};
