// The view through which the project window shows an MPEG file source: the decoded picture at
// the current time with a movie controller's bar below it. The controller moves along a
// timeline movie whose time axis matches the source's (one tiny sample per source picture),
// kept in this run's temporary folder until the view closes; whenever its time changes the
// view decodes the source's picture at that time and draws it into the window's port (a
// 32-bit graphics world). The controller never plays. Clicks in the picture go to the
// window's click handler.
#pragma once

#include "framework/media_view.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>
#include <memory>
#include <string>

class pixeltools_rdr;
class space_frame;

class pixeltools_media_view : public media_view {
public:
    explicit pixeltools_media_view(kx_source* source);
    ~pixeltools_media_view() override;

    // `window` is the window's port (a 32-bit qt_gworld), `min_width` the narrowest view.
    void init(port window, int32_t min_width) override;
    int32_t get_current_time() override;
    // Shows the picture at `time` (source units, clamped to the source); nothing while the
    // source is initialised for encoding.
    void set_current_time(int32_t time) override;
    int32_t get_time_scale() override;
    bool has_time_line() override { return true; }
    void set_click_handler(click_handler handler) override { click_proc = handler; }
    void set_change_handler(change_handler handler) override { time_proc = handler; }
    void set_horizontal_scale(double) override {}
    void set_aspect_ratio(const aspect_ratio& ratio) override;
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
    qt_out_movie get_timeline() const { return movie; }
    const std::string& get_timeline_path() const { return temp_path; }
    qt_gworld get_picture_world() const { return picture_world; }
    kx_rect get_picture_area() const { return picture_area; }

private:
    bool has_video() const;
    void make_temp_movie(const std::string& path, qt_rect* natural);
    void add_timeline_samples(qt_out_media media, qt_out_track track);
    qt_mc_movie timeline() const;
    void decode_to_world(qt_gworld world);
    void draw_picture();
    void close_movie();
    static bool action_filter(qt_movie_controller* controller, int16_t action, void* parameter, void* ref);
    static void drawing_complete(void* ref);

    kx_rect view_rect;
    kx_rect picture_rect;
    kx_rect bar_rect;
    click_handler click_proc = nullptr;
    change_handler time_proc = nullptr;
    pixeltools_rdr* reader = nullptr;
    kx_rect slider_rect;
    kx_rect picture_area;
    qt_out_movie movie = nullptr;
    qt_out_track movie_track = nullptr;
    qt_out_media movie_media = nullptr;
    // The movie's box: its natural box, or the box the pixel aspect gives it.
    qt_rect movie_box{0, 0, 0, 0};
    qt_rect natural_box{0, 0, 0, 0};
    qt_gworld picture_world = nullptr;
    std::unique_ptr<qt_movie_controller> controller;
    std::string temp_path;
    double natural_aspect = 1.0;
};
