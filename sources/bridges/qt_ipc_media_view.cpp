#include "sources/bridges/qt_ipc_media_view.h"

#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_source.h"
#include "framework/qt_image_util.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "sources/bridges/qt_src_rdr.h"

#include <algorithm>

qt_ipc_media_view::qt_ipc_media_view(kx_source* source, int32_t video, int32_t audio)
    : bridge_media_view(source),
      reader(source ? dynamic_cast<qt_src_rdr*>(source->get_reader()) : nullptr),
      video_index(video),
      audio_index(audio)
{
}

qt_ipc_media_view::~qt_ipc_media_view() = default;

bool qt_ipc_media_view::has_video()
{
    return reader && video_index >= 0 && reader->get_num_tracks(qt_src_rdr::media_video) > 0;
}

bool qt_ipc_media_view::has_audio()
{
    return reader && audio_index >= 0 && reader->get_num_tracks(qt_src_rdr::media_sound) > 0;
}

int32_t qt_ipc_media_view::get_time_scale()
{
    if (!has_video())
        return 600;
    QTExportVideoInfo info;
    reader->get_video_info(video_index, info);
    return info.timeScale > 0 ? info.timeScale : 600;
}

int32_t qt_ipc_media_view::step_of(int32_t time_scale)
{
    const auto step = int32_t(float(time_scale) * (1.0f / 30.0f));
    return step > 0 ? step : time_scale;
}

int32_t qt_ipc_media_view::sound_length(const QTExportAudioInfo& info)
{
    // The reader refuses a rate of 0; held here too, so that nothing divides by it.
    if (info.sampleRate <= 0 || info.sampleCount <= 0)
        return -1;
    const uint64_t count = uint64_t(info.sampleCount), rate = uint64_t(info.sampleRate);
    const uint64_t units = (count / rate) * 600 + (count % rate) * 600 / rate;
    return int32_t(std::min<uint64_t>(units, INT32_MAX)) - 1;
}

bridge_media_view::placeholder_shape qt_ipc_media_view::shape()
{
    placeholder_shape s;
    s.time_scale = get_time_scale();
    if (has_video()) {
        QTExportVideoInfo info;
        reader->get_video_info(video_index, info);
        s.sample_duration = step_of(s.time_scale);
        s.samples = info.duration > 0 ? int32_t(uint32_t(info.duration) / uint32_t(s.sample_duration)) : 0;
        s.width = int16_t(info.right - info.left);
        s.height = int16_t(info.bottom - info.top);
        if (s.width > 0 && s.height > 0) {
            frame_buf.reset(frame_format::create_frame(rgba_frame::get_type(), s.width, s.height, frame_insets(0)));
            frame_buf->allocate(nullptr, nullptr);
        }
    } else if (has_audio()) {
        QTExportAudioInfo info;
        reader->get_audio_info(audio_index, info);
        const int32_t length = sound_length(info);
        s.sample_duration = std::max(length, 0);
        s.samples = length > 0 ? 1 : 0;
    }
    return s;
}

int32_t qt_ipc_media_view::last_time()
{
    if (has_video()) {
        QTExportVideoInfo info;
        reader->get_video_info(video_index, info);
        return info.duration - 1;
    }
    if (has_audio()) {
        QTExportAudioInfo info;
        reader->get_audio_info(audio_index, info);
        return sound_length(info);
    }
    return -1;
}

void qt_ipc_media_view::set_current_time(int32_t time)
{
    // While the source is initialised for encoding, its reader belongs to the encoder.
    if (!reader || !ready() || !source || source->get_state() == kx_source::initialized)
        return;
    const int32_t last = last_time();
    // An empty track (or no track at all): time 0, nothing asked.
    if (last < 0) {
        show_time(0);
        return;
    }
    // The component is asked for a time inside the movie; the controller keeps its own time,
    // which may be the movie's end (a play that reached it stops there).
    const int32_t at = std::clamp(time, 0, last);
    const bool inside_shown = shown_time >= 0 && at >= shown_time && at - shown_time < shown_duration;
    if (has_picture() && frame_buf && picture_world && !inside_shown) {
        frame_buf->get_time().set_scale(get_time_scale());
        frame_buf->set_time(at);
        requested_time = at;
        if (request_guarded([&] { reader->get_video_frame(video_index, *frame_buf); })) {
            qt_image_copy_frame_to_gworld(picture_world, *frame_buf);
            shown_time = frame_buf->get_time_value();
            shown_duration = frame_buf->get_time().get_duration();
            // An answer that does not cover the time asked counts for that time alone.
            if (!(at >= shown_time && at - shown_time < shown_duration)) {
                shown_time = at;
                shown_duration = 1;
            }
        }
    }
    show_time(std::max(time, 0));
}
