/*
 * Copies each decoded frame of the output size into one picture that the sink owns, and decides
 * whether a pass gets such a sink at all.
 */
#include "engine/real/real_preview_sink.h"

#include "framework/video_gworld.h"

namespace {

bool g_limit_drawing = true;

}  // namespace

real_preview_sink::real_preview_sink(int32_t width, int32_t height) : width_(width), height_(height)
{
    const qt_rect bounds{0, 0, int16_t(height), int16_t(width)};
    // Without a picture the sink still exists, but preview refuses each frame.
    if (qt_new_gworld(&picture_, 32, &bounds, nullptr, 0) != 0)
        picture_ = nullptr;
}

real_preview_sink::~real_preview_sink()
{
    if (picture_)
        qt_dispose_gworld(picture_);
}

int32_t real_preview_sink::preview(const uint8_t* bgr_bottom_up, int32_t width, int32_t height)
{
    // A frame of another size than the picture is not drawn.
    if (!picture_ || !bgr_bottom_up || width != width_ || height != height_)
        return rm_fail;
    if (vid_packed24_to_gworld(picture_, bgr_bottom_up) != 0)
        return rm_fail;
    ++frames_;
    return rm_ok;
}

// The limit starts on, so no sink is made until real_preview_set_limit(false) has been called.
bool real_preview_wanted(int8_t compatibility, bool multi_rate)
{
    return !g_limit_drawing && (compatibility == 6 || (compatibility == 5 && multi_rate));
}

void real_preview_set_limit(bool on) { g_limit_drawing = on; }
