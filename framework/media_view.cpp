/*
 * Holds the base view's shared state; init resets the ratio, so set_aspect_ratio belongs after it.
 */
#include "framework/media_view.h"

void media_view::init(port w, int32_t size)
{
    window = w;
    view_size = size;
    ratio.type = ASPECT_SQUARE_PIXELS;
    attached = true;
}

void media_view::set_aspect_ratio(const aspect_ratio& r)
{
    ratio = r;
}
