// The base of the views that show a source in the project window. The view draws into a port
// of the window layer, which this layer holds as an opaque pointer; the concrete views come
// with their sources.
#pragma once

#include "framework/kx_rect.h"

#include <cstdint>

class kx_source;

class media_view {
public:
    // The pixel aspect ratio; `type` 7 stands for square pixels.
    struct aspect_ratio {
        int32_t type;
        int32_t x_fd;
        int32_t y_fd;
    };
    static constexpr int32_t ASPECT_SQUARE_PIXELS = 7;

    // The window layer's port, event and callbacks, opaque at this layer.
    using port = void*;
    using event = const void*;
    using click_handler = void (*)(port where, event what);
    using change_handler = void (*)();

    explicit media_view(kx_source* source) : source(source) {}
    media_view(const media_view&) = delete;
    media_view& operator=(const media_view&) = delete;
    virtual ~media_view() = default;

    // Stores the window and the available width; square pixels; attached.
    virtual void init(port window, int32_t view_size);
    virtual bool is_attached() const { return attached; }
    virtual int32_t get_current_time() = 0;
    virtual void set_current_time(int32_t time) = 0;
    virtual int32_t get_time_scale() = 0;
    // Whether the view shows a time line the user can move (a movie); no in the base.
    virtual bool has_time_line() { return false; }
    virtual int32_t get_current_frame() { return -1; }
    virtual void set_current_frame(int32_t /*frame*/) {}
    virtual int32_t get_frame_count() { return -1; }
    virtual void set_click_handler(click_handler handler) = 0;
    virtual void set_change_handler(change_handler handler) = 0;
    virtual void set_horizontal_scale(double factor) = 0;
    // Stores the record as given.
    virtual void set_aspect_ratio(const aspect_ratio& ratio);
    virtual void set_range(int32_t start, int32_t duration) = 0;
    virtual void set_play_selection(bool flag) = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void draw() = 0;
    virtual bool handle_event(event what) = 0;
    virtual void idle() {}
    virtual void set_rect(const kx_rect& rect) = 0;
    virtual kx_rect get_rect() = 0;
    virtual kx_rect get_slider_rect() = 0;
    virtual kx_rect get_bar_rect() = 0;
    virtual kx_rect get_picture_rect(port* window) = 0;
    virtual void set_window(port window) { this->window = window; }
    virtual port get_window() const { return window; }
    virtual kx_source* get_source() const { return source; }

    const aspect_ratio& get_aspect_ratio() const { return ratio; }
    int32_t get_view_size() const { return view_size; }

protected:
    bool attached = false;
    kx_source* source;
    port window = nullptr;
    int32_t view_size = 0;
    aspect_ratio ratio{0, 0, 0};
};
