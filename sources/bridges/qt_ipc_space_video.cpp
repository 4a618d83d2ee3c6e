/*
 * Delivers a picture track's frames as RGBA, asking the source's reader for each one. analyze must
 * run first, as it fetches the time scale the other methods convert with; init then works out
 * where the exported range starts. get_frame moves the caller's time by that offset, has do_filter
 * fetch the picture and moves the time back, so callers count from the start of the range.
 */
#include "sources/bridges/qt_ipc_space_video.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_alloc.h"
#include "framework/kx_source.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "sources/bridges/qt_ipc_time_scale.h"
#include "sources/bridges/qt_src_rdr.h"

qt_ipc_space_video::qt_ipc_space_video(kx_source* source, int32_t track) : track_index(track)
{
    reader = source ? dynamic_cast<qt_src_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        KX_THROW(video_exception, -50, "qt_ipc_space_video", "qt_ipc_space_video: the source has no export reader");
    set_owner(source);
}

qt_ipc_space_video::~qt_ipc_space_video()
{
    unanalyze();
}

video_config* qt_ipc_space_video::get_config()
{
    return new vid_rdr_cfg(0, 0);
}

void qt_ipc_space_video::analyze()
{
    unanalyze();
    reader->get_video_info(track_index, info);
    // The highest byte comes first: 0x6A706567 gives the text jpeg.
    for (int i = 0; i < 4; ++i)
        compression_name[i] = static_cast<char>((info.codecType >> (24 - 8 * i)) & 0xFF);
    compression_name[4] = 0;
    out_info = frame_format::get_info(rgba_frame::get_type(), info.right, info.bottom, frame_insets(0));
    analyzed = true;
}

void qt_ipc_space_video::init(const video_config* configuration)
{
    base_video::init(configuration);
    if (const auto* settings = dynamic_cast<const vid_rdr_cfg*>(configuration))
        out_info.set_flags(static_cast<int16_t>(settings->option1 & 0xFFFF));
    kx_source* source = get_owner();
    // The range start is in the source's scale: 1,200 at 600 a second becomes 60 in a track of 30.
    start_offset = source ? qt_ipc_convert_time(source->get_user_config().range_start, source->get_timescale(),
                                                info.timeScale)
                          : 0;
}

int32_t qt_ipc_space_video::get_duration()
{
    kx_source* source = get_owner();
    // The range counts just while the source is initialised with it enabled; otherwise the whole
    // movie's length is returned.
    if (source && source->get_state() == kx_source::initialized && source->get_user_config().range_enabled) {
        const kx_source::user_config& user = source->get_user_config();
        // A range whose end lies before its start is empty, not four billion units long.
        const int32_t span = user.range_end > user.range_start ? user.range_end - user.range_start : 0;
        return qt_ipc_convert_time(span, source->get_timescale(), info.timeScale);
    }
    return info.duration;
}

void qt_ipc_space_video::prepare_frame(space_frame& frame)
{
    // A frame that already has its layer table keeps its memory.
    if (!frame.get_layer_table())
        frame.allocate(kx_alloc::get_current(), nullptr);
}

void qt_ipc_space_video::get_frame(space_frame& frame)
{
    prepare_frame(frame);
    // With an offset of 60, time 5 asks the reader for 65, and an answer stamped 65 goes back as
    // 5. The unsigned casts make an overflow wrap, where signed addition would be undefined.
    frame.set_time(static_cast<int32_t>(static_cast<uint32_t>(frame.get_time_value()) + static_cast<uint32_t>(start_offset)));
    do_filter(frame, frame);
    frame_time stamp = frame.get_time();
    stamp.set_scale(info.timeScale);
    stamp.set_time(static_cast<int32_t>(static_cast<uint32_t>(stamp.get_time()) - static_cast<uint32_t>(start_offset)));
    frame.set_frame_time(stamp);
}

void qt_ipc_space_video::do_filter(space_frame& dst, space_frame& /*src*/)
{
    // dst must already have its memory and the wanted time, as get_frame arranges.
    reader->get_video_frame(track_index, dst);
}
