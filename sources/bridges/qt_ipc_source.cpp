/*
 * Builds the tracks of a movie that another process exports, over one channel and one reader that
 * outlive the tracks. analyze opens the channel, creates the reader, hands it to the base and only
 * then makes the tracks; calc_duration measures them afterwards. init and uninit go through the
 * kept tracks, while unanalyze deletes them and leaves reader and channel for the next analysis.
 */
#include "sources/bridges/qt_ipc_source.h"

#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/toolbox/tb_types.h"
#include "sources/bridges/qt_ipc_ano_track.h"
#include "sources/bridges/qt_ipc_media_view.h"
#include "sources/bridges/qt_ipc_space_video.h"
#include "sources/bridges/qt_ipc_src_rdr.h"
#include "sources/bridges/qt_ipc_time_audio.h"
#include "sources/bridges/qt_ipc_time_scale.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

const char* const channel_name = "ZentrelQTExport";

}  // namespace

qt_ipc_source::~qt_ipc_source()
{
    // Picture and annotation tracks hold plain pointers to the reader, so the tracks are deleted
    // before the base deletes it.
    unanalyze();
    // The end request goes out (without waiting) as the channel closes.
    channel.close();
}

int16_t qt_ipc_source::analyze(uint8_t mode)
{
    if (state != unanalyzed)
        unanalyze();
    kx_source::analyze(mode);
    if (!channel.is_open() && channel.open(kx_ipc::ipc_open, 0, 0, channel_name) != kx_ipc::ipc_opened)
        return -108;
    // Made once and kept, so a later analysis works with the same reader. If the constructor
    // throws, export_reader stays null and the next call tries again on the channel that is
    // already open.
    if (!export_reader) {
        try {
            export_reader = new qt_ipc_src_rdr(this, &channel);
        } catch (const std::bad_alloc&) {
            return -108;
        }
        // The picture and annotation track constructors call get_reader on this source and throw
        // when it gives no export reader, so this must come before add_tracks.
        reader = export_reader;
    }
    source.mode[kx_track::audio] = mixdown_mode;
    source.mode[kx_track::video] = mixdown_mode;
    try {
        add_tracks();
    } catch (const std::bad_alloc&) {
        // Tracks added before the failure are deleted here, so no half-built set remains.
        unanalyze();
        return -108;
    } catch (...) {
        unanalyze();
        throw;
    }
    calc_duration();
    return 0;
}

// One track per kind, from the first description of that kind, in the component's order.
void qt_ipc_source::add_tracks()
{
    const uint32_t sound = tb_fourcc("soun"), video = tb_fourcc("vide"), annotation = tb_fourcc("MAML"),
                   overlay = tb_fourcc("GROL");
    // A list of 'soun', 'vide', 'soun', 'GROL' gives three tracks: the second sound finds
    // made_sound set and is passed over.
    bool made_sound = false, made_video = false, made_annotation = false, made_overlay = false;
    const int32_t count = export_reader->get_num_tracks(qt_src_rdr::media_all);
    for (int32_t i = 0; i < count; ++i) {
        QTExportTrackInfo description;
        export_reader->get_track_info(i, description);
        // Tracks address the reader by the description's own index, not by the position i in the
        // list.
        const int32_t index = description.trackIndex;
        if (description.type == sound && !made_sound) {
            auto track = std::make_unique<qt_ipc_time_audio>(this, index);
            qt_ipc_time_audio* audio = track.get();
            // The source owns the track before its analysis runs; if that throws, the unanalyze
            // call in analyze finds the track in the lists and deletes it.
            add_track(track.release());
            audio->analyze();
            made_sound = true;
        } else if ((description.type == video && !made_video) || (description.type == overlay && !made_overlay)) {
            const bool is_overlay = description.type == overlay;
            auto track = std::make_unique<qt_ipc_space_video>(this, index);
            qt_ipc_space_video* picture = track.get();
            // The subtype sets the overlay apart: make_media_view and make_preview_frame pass over
            // picture entries that have subtypes.
            const std::vector<uint32_t> subtypes{overlay};
            add_track(track.release(), is_overlay ? &subtypes : nullptr);
            picture->analyze();
            (is_overlay ? made_overlay : made_video) = true;
        } else if (description.type == annotation && !made_annotation) {
            auto track = std::make_unique<qt_ipc_ano_track>(this, index);
            qt_ipc_ano_track* events = track.get();
            add_track(track.release());
            events->analyze();
            made_annotation = true;
        }
    }
}

void qt_ipc_source::init()
{
    for (const track_entry& entry : source.tracks[kx_track::audio])
        if (auto* audio = dynamic_cast<qt_ipc_time_audio*>(get_source_track(entry.id)))
            audio->init();
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        if (auto* video = dynamic_cast<qt_ipc_space_video*>(get_source_track(entry.id))) {
            const auto* settings = dynamic_cast<const vid_rdr_cfg*>(get_source_track_config(entry.id));
            // Default settings stand in when the track's configuration is missing or of another
            // type, so video->init gets a settings object either way.
            const vid_rdr_cfg none;
            video->init(settings ? settings : &none);
        }
    }
    for (const track_entry& entry : source.tracks[kx_track::annotation])
        if (auto* events = dynamic_cast<qt_ipc_ano_track*>(get_source_track(entry.id)))
            events->init();
    kx_source::init();
}

// The tracks stay in the lists, so another init can follow without a new analysis.
void qt_ipc_source::uninit()
{
    set_analyzed();
    for (const track_entry& entry : source.tracks[kx_track::audio])
        if (auto* audio = dynamic_cast<qt_ipc_time_audio*>(get_source_track(entry.id)))
            audio->uninit();
    for (const track_entry& entry : source.tracks[kx_track::video])
        if (auto* video = dynamic_cast<qt_ipc_space_video*>(get_source_track(entry.id)))
            video->uninit();
    for (const track_entry& entry : source.tracks[kx_track::annotation])
        if (auto* events = dynamic_cast<qt_ipc_ano_track*>(get_source_track(entry.id)))
            events->uninit();
}

void qt_ipc_source::unanalyze()
{
    for (uint8_t type = 0; type < kx_track::num_media_types; ++type) {
        // A copy, because remove_track takes entries out of the list this loop would otherwise be
        // walking.
        const std::vector<track_entry> ids = source.tracks[type];
        for (const track_entry& entry : ids)
            delete remove_track(entry.id);
    }
    kx_source::unanalyze();
    source_duration = 0;
}

void qt_ipc_source::calc_duration()
{
    const int64_t ts = get_timescale();
    uint32_t longest = 0;
    // Sound goes from samples to the source's scale: 96,000 samples at a rate of 48,000 and a
    // scale of 600 give 96,000 x 600 / 48,000 = 1,200. The product is formed in 64 bits, as
    // 10,000,000 samples would already take it past 32.
    for (const track_entry& entry : source.tracks[kx_track::audio]) {
        auto* audio = dynamic_cast<qt_ipc_time_audio*>(get_source_track(entry.id));
        const int32_t rate = audio ? audio->get_rate(0) : 0;
        // A sound track of no rate counts nothing (the reader refuses such a rate anyway).
        if (rate > 0)
            longest = std::max(longest, static_cast<uint32_t>(int64_t{audio->get_num_samples(0)} * ts / rate));
    }
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        auto* video = dynamic_cast<qt_ipc_space_video*>(get_source_track(entry.id));
        if (!video)
            continue;
        const QTExportVideoInfo& info = video->get_info();
        // Picture lengths come in the track's own scale: 300 units at 30 a second become 6,000 at
        // 600.
        longest = std::max(longest, static_cast<uint32_t>(qt_ipc_convert_time(info.duration, info.timeScale,
                                                                              static_cast<int32_t>(ts))));
    }
    source_duration = longest;
}

media_view* qt_ipc_source::make_media_view()
{
    // -1 stays for a kind the movie lacks, and the view takes a negative index as no picture or no
    // sound.
    int32_t video = -1, audio = -1;
    for (const track_entry& entry : source.tracks[kx_track::video])
        if (auto* track = dynamic_cast<qt_ipc_space_video*>(get_source_track(entry.id)); track && entry.subtypes.empty()) {
            video = track->get_track_index();
            break;
        }
    for (const track_entry& entry : source.tracks[kx_track::audio])
        if (auto* track = dynamic_cast<qt_ipc_time_audio*>(get_source_track(entry.id))) {
            audio = track->get_track_index();
            break;
        }
    return new qt_ipc_media_view(this, video, audio);
}

void qt_ipc_source::make_preview_frame()
{
    // A preview already made is kept, and no second request goes out.
    if (preview_frame || !export_reader)
        return;
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        auto* video = dynamic_cast<qt_ipc_space_video*>(get_source_track(entry.id));
        if (!video || !entry.subtypes.empty())
            continue;
        const QTExportVideoInfo& info = video->get_info();
        // The unique_ptr holds the frame until the reader has filled it: if the request throws,
        // the frame is freed and preview_frame stays null.
        std::unique_ptr<space_frame> frame(
            frame_format::create_frame(rgba_frame::get_type(), info.right, info.bottom, frame_insets(0)));
        frame->allocate(nullptr, nullptr);
        frame->get_time().set_scale(get_timescale());
        frame->set_time(0);
        export_reader->get_video_frame(video->get_track_index(), *frame);
        preview_frame = frame.release();
        return;
    }
}

void qt_ipc_source::get_name(char* name)
{
    // The buffer's size is not passed in, so the caller must provide at least 23 bytes: 22
    // characters and the closing zero.
    std::strcpy(name, "Quicktime Movie Export");
}
