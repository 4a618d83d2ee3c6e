/*
 * Turns pictures and image files into pixels: one function loads a picture by id into a new 32-bit
 * buffer, the other scales an image file into a rectangle of an existing one. Both answer 0 on
 * success and an error code otherwise.
 */
#include "video/gdi_pictures.h"

#include "framework/video_gworld.h"

#include <vector>

int16_t gworld_from_picture(qt_gworld* world, int16_t picture_id)
{
    if (!world)
        return picture_damaged;
    // A buffer that already exists counts as success and is not reloaded.
    if (*world)
        return 0;
    std::vector<uint8_t> picture;
    if (int16_t error = picture_load(picture_id, &picture))
        return error;
    qt_rect frame{};
    picture_frame(picture, &frame);
    // The frame is moved to the origin: top 10, left 20, bottom 110, right 220 gives 100 rows of
    // 200 pixels.
    const qt_rect bounds{0, 0, static_cast<int16_t>(frame.bottom - frame.top),
                         static_cast<int16_t>(frame.right - frame.left)};
    if (bounds.bottom <= 0 || bounds.right <= 0)
        return picture_damaged;
    // The caller's handle is set only after drawing, so it stays null on every error.
    qt_gworld image = nullptr;
    if (int16_t error = video_new_gworld(&image, bounds, 32, nullptr))
        return error;
    if (!qt_gworld_base(image)) {
        video_dispose_gworld(&image);
        return picture_missing;
    }
    picture_draw(picture, image, 0, 0);
    *world = image;
    return 0;
}

int16_t gdi_draw_image_file(const char* path, const qt_rect& rect, qt_gworld dest)
{
    const qt_gworld saved = qt_get_gworld();
    if (!path) {
        qt_set_gworld(dest);
        qt_erase_rect(rect);
        qt_set_gworld(saved);
        return 0;
    }
    qt_gworld image = nullptr;
    if (int16_t error = video_draw_file(path, &image)) {
        video_dispose_gworld(&image);
        return error;
    }
    qt_set_gworld(dest);
    const qt_rgb_color fore = qt_get_fore_color();
    const qt_rgb_color back = qt_get_back_color();
    // Copying tints the image with the current colours; black on white leaves it unchanged.
    qt_rgb_fore_color(qt_rgb_color{0, 0, 0});
    qt_rgb_back_color(qt_rgb_color{0xFFFF, 0xFFFF, 0xFFFF});
    const int16_t error = qt_copy_bits(image, dest, qt_gworld_bounds(image), rect, qt_dither_copy);
    // The colours are restored while dest is still current, because they were read from it.
    qt_rgb_fore_color(fore);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
    video_dispose_gworld(&image);
    return error;
}
