// What the views share whose source is not a movie the controller could play: a movie
// controller's bar over a placeholder movie of the source's length (1 x 1 samples, kept in a
// temporary file only while the view lives), with the picture the concrete view makes for the
// controller's time drawn above the bar. Clicks in the picture go to the window's click handler;
// the option key (Alt) hands them to the controller. A source without pictures shows the bar
// alone.
//
// The view draws into the window's port as it is now: the window layer makes a new port when the
// window changes size and frees the old one, and set_window hands the new one to the controller
// as well.
#pragma once

#include "framework/kx_rect.h"
#include "framework/media_view.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>
#include <memory>
#include <string>

class placeholder_media_view : public media_view {
public:
    ~placeholder_media_view() override;

    int32_t get_current_time() override;
    bool has_time_line() override { return true; }
    void set_click_handler(click_handler handler) override { click_proc = handler; }
    void set_change_handler(change_handler handler) override { time_proc = handler; }
    // The view has no horizontal scaling: ignored.
    void set_horizontal_scale(double) override {}
    void set_aspect_ratio(const aspect_ratio& ratio) override;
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

protected:
    // Where the concrete views differ.
    struct placeholder_rules {
        // False: the controller never plays (play is swallowed).
        bool plays = true;
        // A click in the picture is taken even when no click handler is set (false: it goes to
        // the controller then).
        bool takes_clicks_without_handler = true;
        // Without pictures the controller starts from a 1 x 1 box (false: an empty one).
        bool unit_box_without_picture = true;
    };
    // The placeholder movie: its time scale, `samples` samples of `sample_duration` each, the
    // controller's length (negative: the samples' length) and the picture's size (none: no
    // pictures).
    struct placeholder_shape {
        int32_t time_scale = 600;
        int32_t sample_duration = 0;
        int32_t samples = 0;
        int32_t duration = -1;
        int16_t width = 0;
        int16_t height = 0;
    };

    placeholder_media_view(kx_source* source, const placeholder_rules& rules);

    // Makes the placeholder movie in the file `path` (none: the view works without the file),
    // the controller and the picture buffer, then shows time 0. Once per view.
    void start_placeholder(const placeholder_shape& wanted, const std::string& path, int32_t width);
    bool has_picture() const { return with_picture; }
    bool ready() const { return controller != nullptr; }
    const placeholder_shape& get_shape() const { return made; }
    // The controller goes to `time` (in the placeholder's scale) and the view draws itself.
    void show_time(int32_t time);
    // The controller's selection, as given.
    void select(int32_t start, int32_t duration);
    // The window in front is this view's (true when nobody says).
    virtual bool in_front() const;
    // Stops the controller, closes the placeholder and removes its file.
    void release_placeholder();

    qt_gworld picture_world = nullptr;

private:
    void make_placeholder(const placeholder_shape& wanted);
    qt_mc_movie axis() const;
    void draw_picture();
    static bool action_filter(qt_movie_controller* controller, int16_t action, void* parameter, void* ref);
    static void drawing_complete(void* ref);

    placeholder_rules rules;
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
    std::unique_ptr<qt_movie_controller> controller;
    std::string temp_path;
    double natural_aspect = 1.0;
};
