#include "sources/directshow/ds_media_view.h"

#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_source.h"
#include "framework/qt_image_util.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "sources/directshow/ds_space_video.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace {

int32_t dsv_rescale(int64_t value, int32_t from, int32_t to)
{
    if (from <= 0 || to <= 0 || from == to)
        return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    return int32_t(std::clamp<int64_t>(value * to / from, INT32_MIN, INT32_MAX));
}

// Closes the track however the read ends: the encoder opens it afresh.
struct dsv_track_closer {
    ds_space_video* video;
    ~dsv_track_closer() { video->release_streams(); }
};

}  // namespace

ds_media_view::ds_media_view(kx_source* source)
    : placeholder_media_view(source, placeholder_rules{.plays = true,
                                                       .takes_clicks_without_handler = true,
                                                       .unit_box_without_picture = true})
{
    if (!source)
        return;
    // The reader at the bottom of the first video chain: the source's own track, or the video
    // child's track in a composite.
    const auto& videos = source->get_source_config().tracks[kx_track::video];
    if (videos.empty())
        return;
    video = dynamic_cast<ds_space_video*>(source->get_source_track(videos.front().id));
    if (!video)
        return;
    video_id = videos.front().id;
    axis = axis_of(video->get_total_duration(), video->get_frame_duration());
}

ds_media_view::~ds_media_view() { release_placeholder(); }

ds_media_view::frame_axis ds_media_view::axis_of(int32_t total, int32_t frame_duration)
{
    frame_axis a;
    a.frame_duration = std::max(frame_duration, 0);
    if (a.frame_duration == 0) {
        a.frames = 1;
        return a;
    }
    a.frames = int32_t(std::clamp<int64_t>((int64_t(std::max(total, 0)) + a.frame_duration / 2) / a.frame_duration, 1,
                                           INT32_MAX));
    return a;
}

int32_t ds_media_view::frame_at(int32_t time, const frame_axis& a)
{
    if (a.frames < 1)
        return -1;
    if (time <= 0 || a.frame_duration <= 0)
        return 0;
    return std::min(time / a.frame_duration, a.frames - 1);
}

int32_t ds_media_view::start_of(int32_t frame, const frame_axis& a)
{
    if (a.frames < 1)
        return 0;
    frame = std::clamp(frame, 0, a.frames - 1);
    return int32_t(std::min<int64_t>(int64_t(frame) * a.frame_duration, INT32_MAX));
}

// With pictures: one sample a picture but the last. Without: one a second over the source's
// length.
placeholder_media_view::placeholder_shape ds_media_view::shape() const
{
    placeholder_shape s;
    if (video) {
        const space_frame_info& info = video->get_frame_info();
        s.time_scale = video->get_timescale();
        s.sample_duration = axis.frame_duration;
        s.samples = axis.frame_duration > 0 ? axis.frames - 1 : 0;
        s.width = info.width;
        s.height = info.height;
        return s;
    }
    if (!source)
        return s;
    s.time_scale = std::max(source->get_timescale(), 1);
    s.sample_duration = s.time_scale;
    s.duration = std::max(source->get_duration(), 0);
    s.samples = s.duration / s.time_scale;
    return s;
}

void ds_media_view::init(port window, int32_t width)
{
    media_view::init(window, width);
    if (ready())
        return;
    // The controller's axis alone: the placeholder is never written out, so it needs no file.
    start_placeholder(shape(), std::string(), width);
}

int32_t ds_media_view::get_time_scale()
{
    if (video)
        return video->get_timescale();
    return source ? source->get_timescale() : 600;
}

int32_t ds_media_view::get_frame_count() { return video ? axis.frames : -1; }

int32_t ds_media_view::get_current_frame() { return video ? frame_at(get_current_time(), axis) + 1 : -1; }

void ds_media_view::set_current_frame(int32_t frame)
{
    if (!video)
        return;
    set_current_time(start_of(std::clamp(frame, 1, axis.frames) - 1, axis));
}

void ds_media_view::set_current_time(int32_t time)
{
    // While the source is initialised for encoding, its track belongs to the encoder.
    if (!ready() || !source || source->get_state() == kx_source::initialized)
        return;
    if (!video || !has_picture()) {
        const placeholder_shape& s = get_shape();
        show_time(std::clamp(time, 0, std::max(s.duration, 0)));
        return;
    }
    time = std::clamp(time, 0, start_of(axis.frames - 1, axis));
    const int32_t frame = frame_at(time, axis);
    // The same picture again reads nothing (this also ends the loop of going to a time, the
    // controller drawing and its drawing-complete call); the controller still takes the time.
    if (frame != shown_frame && picture_world && read_frame(frame))
        shown_frame = frame;
    show_time(time);
}

// Reads the picture in the middle of its time, so that a start rounded a unit early never
// lands on the picture before, and copies it into the picture buffer.
bool ds_media_view::read_frame(int32_t frame)
{
    const space_frame_info& info = video->get_frame_info();
    try {
        std::unique_ptr<space_frame> picture(
            frame_format::create_frame(rgba_frame::get_type(), info.width, info.height, frame_insets(0)));
        std::unique_ptr<vid_rdr_cfg> settings(dynamic_cast<vid_rdr_cfg*>(video->get_config()));
        if (auto* stored = dynamic_cast<vid_rdr_cfg*>(source->get_source_track_config(video_id)); stored && settings)
            *settings = *stored;
        dsv_track_closer closer{video};
        video->init(settings.get());
        video->get_picture_at(*picture, start_of(frame, axis) + axis.frame_duration / 2);
        qt_image_copy_frame_to_gworld(picture_world, *picture);
        return true;
    } catch (const kx_exception&) {
        // A damaged picture was reported by the track, naming the file and the place; the last
        // picture stays.
    } catch (const std::bad_alloc&) {
    }
    ++failed_reads;
    return false;
}

void ds_media_view::set_range(int32_t start, int32_t duration)
{
    if (!ready() || !source)
        return;
    const int32_t end = std::max(dsv_rescale(source->get_duration(), source->get_timescale(), get_time_scale()), 0);
    start = std::clamp(start, 0, end);
    duration = std::clamp(duration, 0, end - start);
    select(start, duration);
}
