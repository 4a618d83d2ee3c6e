/*
 * Shows a still picture by copying the engine's open picture into the window's port. The services
 * supply both the picture and the view whose rectangle it fills, and each of them may be absent.
 * The view's own rectangles come from init or set_rect.
 */
#include "framework/still_media_view.h"

#include "framework/media_view_env.h"
#include "framework/qt_engine_input.h"
#include "platform/quicktime/qt_gworld.h"

void still_media_view::init(port w, int32_t size)
{
    media_view::init(w, size);
    const qt_rect bounds = w ? qt_gworld_bounds(static_cast<qt_gworld>(w)) : qt_rect{0, 0, 0, 0};
    // Without a port both rectangles are empty until set_rect gives them a size.
    view_rect = picture_rect = kx_rect{bounds.top, bounds.left, bounds.bottom, bounds.right};
}

void still_media_view::set_rect(const kx_rect& r) { view_rect = picture_rect = r; }

kx_rect still_media_view::get_picture_rect(port* w)
{
    if (w)
        *w = window;
    return picture_rect;
}

void still_media_view::draw()
{
    // The picture goes where the project window's current view shows its picture.
    media_view* shown = qt_engine_input_services().project_view ? qt_engine_input_services().project_view() : nullptr;
    // With no project view this view's own picture rectangle serves. Null is passed because only
    // the rectangle is wanted, not the port.
    const kx_rect target = (shown ? shown : this)->get_picture_rect(nullptr);
    qt_gworld picture = media_view_services().still_picture ? media_view_services().still_picture() : nullptr;
    if (!picture || !window)
        return;
    qt_gworld saved = qt_get_gworld();
    const qt_rgb_color fore = qt_get_fore_color(), back = qt_get_back_color();
    qt_rgb_fore_color({0, 0, 0});
    qt_rgb_back_color({0xFFFF, 0xFFFF, 0xFFFF});
    qt_set_gworld(static_cast<qt_gworld>(window));
    // The whole picture is scaled to the target, so its proportions follow that rectangle.
    qt_copy_bits(picture, static_cast<qt_gworld>(window), qt_gworld_bounds(picture),
                 {target.top, target.left, target.bottom, target.right}, qt_dither_copy);
    qt_rgb_fore_color(fore);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
}
