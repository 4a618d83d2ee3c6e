// The view of a still picture: the engine's open picture copied into the window's port. It has
// no time line and takes no events.
#pragma once

#include "framework/media_view.h"

class still_media_view : public media_view {
public:
    explicit still_media_view(kx_source* source) : media_view(source) {}

    // The base, then the view and picture rectangles take the port's bounds.
    void init(port window, int32_t view_size) override;
    int32_t get_current_time() override { return -1; }
    void set_current_time(int32_t) override {}
    int32_t get_time_scale() override { return 600; }
    void set_click_handler(click_handler) override {}
    void set_change_handler(change_handler) override {}
    void set_horizontal_scale(double) override {}
    void set_range(int32_t, int32_t) override {}
    void set_play_selection(bool) override {}
    void activate() override {}
    void deactivate() override {}
    // Copies the whole picture onto the picture rectangle of the project window's view.
    void draw() override;
    bool handle_event(event) override { return false; }
    void set_rect(const kx_rect& rect) override;
    kx_rect get_rect() override { return view_rect; }
    kx_rect get_slider_rect() override { return slider_rect; }
    kx_rect get_bar_rect() override { return bar_rect; }
    kx_rect get_picture_rect(port* window) override;

private:
    kx_rect view_rect{};
    kx_rect slider_rect{};
    kx_rect picture_rect{};
    kx_rect bar_rect{};
};
