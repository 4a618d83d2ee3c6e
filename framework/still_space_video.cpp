/*
 * Loads one picture into an off-screen buffer and copies it into each frame requested.
 * setup_from_picture fixes the name and geometry and can run alone, before any buffer exists; init
 * repeats it, then creates and fills the buffer. get_frame depends on that buffer, which lasts
 * until release.
 */
#include "framework/still_space_video.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_alloc.h"
#include "framework/qt_image_util.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/quicktime/qt_movie.h"

#include <memory>

still_space_video::still_space_video(kx_source* source, const std::string& path) : path(path) { set_owner(source); }

still_space_video::~still_space_video() { release(); }

video_config* still_space_video::get_config()
{
    // Either branch gives the caller a separate object, so editing it does not alter the
    // configuration in use.
    if (auto* stored = dynamic_cast<const vid_rdr_cfg*>(config)) return stored->clone();
    return new vid_rdr_cfg(0, 0);
}

void still_space_video::setup_from_picture(qt_image_importer importer)
{
    qt_image_description description{};
    const std::vector<uint8_t>& bytes = qt_image_import_description(importer);
    if (qt_parse_image_description(bytes, &description))
        compression_name = kx_string(reinterpret_cast<const char*>(description.name + 1), description.name[0]);
    picture_rect = qt_image_import_bounds(importer);
    // The subtraction is done in 32 bits: edges at -20000 and 20000 give 40000, which the check
    // below refuses, where 16 bits would have wrapped.
    const int32_t width = int32_t(picture_rect.right) - picture_rect.left;
    const int32_t height = int32_t(picture_rect.bottom) - picture_rect.top;
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX)
        KX_THROW(video_exception, -108, "still_space_video",
                 "still_space_video::setup_from_picture: a picture of %ld x %ld pixels", static_cast<long>(width),
                 static_cast<long>(height));
    out_info = frame_format::get_info(rgba_frame::get_type(), int16_t(width), int16_t(height), frame_insets(0));
}

void still_space_video::init(const video_config* configuration)
{
    auto* settings = dynamic_cast<const vid_rdr_cfg*>(configuration);
    // A configuration of another kind is ignored before release, so a picture already loaded stays
    // usable.
    if (!settings) return;
    // Drops the buffer of an earlier init before gworld is filled again.
    release();
    still_importer_guard picture;
    if (int16_t error = qt_image_import_open(path.c_str(), &picture.importer))
        KX_THROW(video_exception, error, "still_space_video", "still_space_video::init: %s cannot be read", path.c_str());
    // The file is measured afresh, as it may have changed since it was analysed; the buffer below
    // takes its size from this geometry.
    setup_from_picture(picture.importer);
    base_video::init(settings);
    qt_image_make_gworld(&gworld, out_info);
    if (int16_t error = qt_image_import_draw(picture.importer, gworld))
        KX_THROW(video_exception, error, "still_space_video", "still_space_video::init: %s cannot be drawn", path.c_str());
    // The flags must come after setup_from_picture, which replaces out_info as a whole.
    out_info.set_flags(int16_t(settings->option1));
    initialised = true;
}

void still_space_video::release()
{
    qt_image_dispose_gworld(&gworld);
    initialised = false;
}

void still_space_video::prepare_frame(space_frame& frame) { frame.allocate(kx_alloc::get_current(), nullptr); }

void still_space_video::get_frame(space_frame& frame)
{
    // Before init there is no buffer to copy from, so the request fails instead of returning an
    // unfilled frame.
    if (!gworld)
        KX_THROW(video_exception, -50, "still_space_video", "still_space_video::get_frame: %s is not open", path.c_str());
    prepare_frame(frame);
    // The time value already in the frame is passed on, so the one picture answers for whatever
    // time was asked.
    frame.set_frame_time(frame_time(0, frame.get_time_value(), 1, time_scale));
    qt_image_copy_gworld_to_frame(frame, gworld);
}
