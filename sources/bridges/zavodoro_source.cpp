/*
 * Connects to the editing application's plug-in once, then builds and tears down the tracks over
 * that one connection. analyze creates the bridge if there is none, takes the timing from it and
 * has add_tracks make a track for each kind of media the info records announce. init and uninit
 * then give the tracks their buffers and take them back, and do nothing until an analysis has
 * succeeded. unanalyze deletes the tracks but leaves the bridge pointer alone, which is why the
 * next analysis can skip the connection.
 */
#include "sources/bridges/zavodoro_source.h"

#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgb_frame.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "sources/bridges/zavodoro_ano_track.h"
#include "sources/bridges/zavodoro_media_view.h"
#include "sources/bridges/zavodoro_rdr.h"
#include "sources/bridges/zavodoro_space_video.h"
#include "sources/bridges/zavodoro_time_audio.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Indexed by layer, the value is an offset into the 4-byte bridge pixel: layer 0 reads byte 2,
// which is red, and layer 2 reads byte 0, which is blue.
constexpr int32_t zavodoro_preview_byte[4] = {2, 1, 0, 3};

}  // namespace

zavodoro_source::~zavodoro_source()
{
    unanalyze();
}

int16_t zavodoro_source::analyze(uint8_t mode)
{
    // Tracks of an earlier analysis go first, or add_tracks would put a second set beside them.
    if (state != unanalyzed)
        unanalyze();
    kx_source::analyze(mode);
    if (!bridge) {
        try {
            bridge = new zavodoro_rdr();
        } catch (const std::bad_alloc&) {
            bridge = nullptr;
            reader = nullptr;
            unanalyze();
            return -108;
        }
        // This must be set before add_tracks, because the track constructors find the bridge
        // through the source's get_reader and throw without it.
        reader = bridge;
    }
    time_scale = bridge->get_timescale();
    duration = bridge->get_duration();
    user.range_end = duration;
    source.mode[kx_track::audio] = mixdown_mode;
    source.mode[kx_track::video] = mixdown_mode;
    // A failure halfway may leave some tracks already added. Both handlers remove them; only
    // running out of memory becomes a return code, and everything else goes on to the caller.
    try {
        add_tracks();
    } catch (const std::bad_alloc&) {
        unanalyze();
        return -108;
    } catch (...) {
        unanalyze();
        throw;
    }
    analyze_called = true;
    return 0;
}

void zavodoro_source::add_tracks()
{
    if (bridge->get_aud_info().has_audio) {
        // The track is handed to the source before read_info runs, so if read_info throws, the
        // unanalyze call in analyze finds the track and deletes it. The plain pointer is taken
        // first because release empties the unique_ptr.
        auto audio = std::make_unique<zavodoro_time_audio>(this);
        zavodoro_time_audio* track = audio.get();
        add_track(audio.release());
        track->read_info();
    }
    if (bridge->get_vid_info().has_video) {
        auto video = std::make_unique<zavodoro_space_video>(this);
        zavodoro_space_video* track = video.get();
        add_track(video.release());
        track->read_info();
    }
    if (bridge->get_evt_info().has_events) {
        auto events = std::make_unique<zavodoro_ano_track>(this);
        zavodoro_ano_track* track = events.get();
        add_track(events.release());
        track->read_events();
    }
}

void zavodoro_source::init()
{
    if (!analyze_called)
        return;
    for (const track_entry& entry : source.tracks[kx_track::audio])
        if (auto* audio = dynamic_cast<zavodoro_time_audio*>(get_track(entry.id)))
            audio->init();
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        auto* settings = dynamic_cast<vid_rdr_cfg*>(get_source_track_config(entry.id));
        if (auto* video = dynamic_cast<zavodoro_space_video*>(get_source_track(entry.id))) {
            // A track without settings of this type gets default ones, since the video track's
            // init returns without doing anything when it is given none.
            vid_rdr_cfg none;
            video->init(settings ? settings : &none);
        }
    }
    for (const track_entry& entry : source.tracks[kx_track::annotation])
        if (auto* events = dynamic_cast<zavodoro_ano_track*>(get_track(entry.id)))
            events->init();
    kx_source::init();
    init_called = true;
}

void zavodoro_source::uninit()
{
    if (!analyze_called)
        return;
    set_analyzed();
    for (const track_entry& entry : source.tracks[kx_track::audio])
        if (auto* audio = dynamic_cast<zavodoro_time_audio*>(get_track(entry.id)))
            audio->release();
    for (const track_entry& entry : source.tracks[kx_track::video])
        if (auto* video = dynamic_cast<zavodoro_space_video*>(get_source_track(entry.id)))
            video->release_frame_buffer();
    init_called = false;
}

void zavodoro_source::unanalyze()
{
    for (uint8_t type = 0; type < kx_track::num_media_types; ++type) {
        // The loop runs over a copy of the list, so that taking tracks out of the source cannot
        // disturb it. remove_track hands the track back and it is deleted here.
        const std::vector<track_entry> ids = source.tracks[type];
        for (const track_entry& entry : ids)
            delete remove_track(entry.id);
    }
    kx_source::unanalyze();
    init_called = false;
    analyze_called = false;
}

media_view* zavodoro_source::make_media_view()
{
    return new zavodoro_media_view(this);
}

void zavodoro_source::make_preview_frame()
{
    if (preview_frame || !bridge || (bridge->get_vid_info().has_video & 0xFF) == 0)
        return;
    // The reply points into the shared data block, so no other request may be made on the bridge
    // until the copy below is finished.
    const zavodoro_rdr::reply& reply = bridge->request_frame(0);
    const int32_t width = bridge->get_vid_info().width;
    const int32_t height = bridge->get_vid_info().height;
    std::unique_ptr<space_frame> frame(frame_format::create_frame(
        rgb_frame::get_type(), static_cast<int16_t>(width), static_cast<int16_t>(height), frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    const space_frame_info& info = frame->get_info();
    const int32_t layers = std::min<int32_t>(static_cast<int32_t>(info.layers.size()), 4);
    for (int32_t layer = 0; layer < layers; ++layer) {
        const auto& geometry = info.layers[static_cast<size_t>(layer)];
        const int32_t rows = std::min(space_frame::get_adj_height(info.height, geometry), height);
        const int32_t bytes = space_frame::get_skip_adj_width(info.width, geometry);
        uint8_t** dst = frame->get_rows(layer);
        for (int32_t r = 0; r < rows; ++r) {
            // The bridge's rows run bottom-up.
            const uint8_t* src = reply.data + zavodoro_preview_byte[layer] +
                                 static_cast<size_t>(rows - 1 - r) * static_cast<size_t>(reply.record.row_bytes);
            // x / skip is the pixel number, which keeps the reads inside a stored row. With a skip
            // of 3 and a width of 720 the last pixel read is 719, written at x = 2157.
            for (int32_t x = 0; x < bytes && x / geometry.skip < width; x += geometry.skip, src += 4)
                dst[r][x] = *src;
        }
    }
    // The frame is published only once it is filled, so an exception above leaves no preview and a
    // later call tries again.
    preview_frame = frame.release();
}

void zavodoro_source::get_name(char* name)
{
    std::strcpy(name, "Zavodoro");
}
