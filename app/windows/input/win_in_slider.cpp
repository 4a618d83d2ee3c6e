/*
 * Turns a mouse button held on the movie controller's slider into a series of clicks sent to the
 * view. win_in_slider_drag runs its own loop and returns only once the button is up, so its caller
 * waits for the whole drag. Each new column is clamped to the slider, handled by the view and
 * flushed to the window.
 */
#include "app/windows/input/win_in_slider.h"

#include "app/shell/app_cursor.h"
#include "app/shell/app_window_layer.h"
#include "framework/media_view.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/win/w32_menus.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

bool win_in_slider_start(const qt_movie_controller& controller, int16_t h, int16_t v)
{
    return qt_point_in_rect(qt_point{v, h}, controller.slider_rect());
}

int16_t win_in_slider_column(const qt_movie_controller& controller, int16_t h)
{
    const qt_rect slider = controller.slider_rect();
    // The right edge is outside: a slider from 20 to 120 allows 20 to 119. The max keeps the upper
    // bound from falling below the lower one on an empty slider, which std::clamp requires.
    return std::clamp<int16_t>(h, slider.left, int16_t(std::max<int>(slider.left, slider.right - 1)));
}

int32_t win_in_slider_drag(window_record* window, media_view& view, qt_movie_controller& controller, int16_t h,
                           int16_t v)
{
    if (!window || !window->port || !win_in_slider_start(controller, h, v))
        return -1;
    const qt_rect slider = controller.slider_rect();
    const qt_gworld saved = qt_get_gworld();
    // Starts at the click's own column, so a press without movement sends no event from here.
    int16_t last = win_in_slider_column(controller, h);
    for (;;) {
        // The mouse is read in the window's coordinates.
        qt_set_gworld(window->port);
        hi_point at{};
        if (!hi_button_down(&at))
            break;
        const int16_t column = win_in_slider_column(controller, at.h);
        if (column == last) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        last = column;
        // The controller takes each new place as a click there: the view shows that time's
        // picture and tells the window.
        qt_event e;
        e.what = qt_event_mouse_down;
        // The row is fixed at the slider's middle, so the mouse may stray above or below it during
        // the drag.
        e.where = {int16_t((slider.top + slider.bottom) / 2), column};
        view.handle_event(&e);
        win_flush(window);
    }
    qt_set_gworld(saved);
    const int32_t time = controller.get_current_time(nullptr);
    w32_trace_line(("input slider released at " + std::to_string(time)).c_str());
    return time;
}
