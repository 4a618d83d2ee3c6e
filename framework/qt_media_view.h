// The view through which the project window shows a movie file: the movie opened a second
// time, its picture at the controller's time drawn into the window's port (a 32-bit graphics
// world) and a movie controller's bar, 16 pixels high, below it. The view keeps the movie's
// box itself (natural, or as the pixel aspect and the horizontal scale make it) and draws the
// decoded picture scaled into it. Clicks in the picture go to the window's click handler.
#pragma once

#include "framework/media_view.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <memory>

class qt_media_view : public media_view {
public:
    qt_media_view(kx_source* source, const tb_fsspec& file);
    ~qt_media_view() override;

    // Opens the movie and adds the controller; `window` is the window's port.
    void init(port window, int32_t view_size) override;
    int32_t get_current_time() override;
    void set_current_time(int32_t time) override;
    int32_t get_time_scale() override;
    bool has_time_line() override { return true; }
    // The 1-based video sample at the current time, never above the count; a movie error
    // (negative) when the movie has no video.
    int32_t get_current_frame() override;
    // Goes to the start of sample `frame`, clamped to 1 .. the sample count.
    void set_current_frame(int32_t frame) override;
    int32_t get_frame_count() override;
    void set_click_handler(click_handler handler) override { click_proc = handler; }
    void set_change_handler(change_handler handler) override { change_proc = handler; }
    // Widens or narrows the picture by `factor`; 0, a negative factor or NaN is ignored.
    void set_horizontal_scale(double factor) override;
    void set_aspect_ratio(const aspect_ratio& ratio) override;
    // Selects [start, start + duration) kept inside the source.
    void set_range(int32_t start, int32_t duration) override;
    void set_play_selection(bool flag) override;
    void activate() override;
    void deactivate() override;
    void draw() override;
    // `what` is a qt_event; true when the controller took it.
    bool handle_event(event what) override;
    void idle() override;
    void set_rect(const kx_rect& rect) override;
    kx_rect get_rect() override;
    kx_rect get_slider_rect() override { return slider_rect; }
    kx_rect get_bar_rect() override;
    kx_rect get_picture_rect(port* window) override;
    // The controller draws into the new port as well.
    void set_window(port window) override;

    // 0, the movie toolbox's error, or -1 when the controller refuses its set-up.
    int16_t add_qt_controller();
    qt_movie_controller* get_controller() const { return controller.get(); }
    qt_movie get_movie() const { return movie; }
    bool changed() const { return changed_flag; }

private:
    qt_mc_movie controller_movie() const;
    void render_picture();
    void close();
    static bool action_filter(qt_movie_controller* controller, int16_t action, void* parameter, void* ref);
    static void drawing_complete(void* ref);

    kx_rect controller_rect{};
    kx_rect picture_rect{};
    kx_rect bar_rect{};
    click_handler click_proc = nullptr;
    change_handler change_proc = nullptr;
    tb_fsspec file_spec;
    qt_movie movie = nullptr;
    std::unique_ptr<qt_movie_controller> controller;
    kx_rect slider_rect{};
    double natural_aspect = 1.0;
    bool changed_flag = false;
    bool had_port = false;
    // The movie's natural box and the box it is shown in.
    qt_rect natural_box{0, 0, 0, 0};
    qt_rect movie_box{0, 0, 0, 0};
    // The decoded picture at `shown_time`, at the natural size.
    qt_gworld picture_world = nullptr;
    int32_t shown_time = -1;
};
