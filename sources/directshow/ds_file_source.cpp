/*
 * Opens one media file as a source by offering its path to a sound track and a video track and
 * keeping those whose probe succeeds. Analysis finds the tracks, init opens them for reading, and
 * uninit closes their streams but keeps the tracks, so init can follow again. The time scale and
 * duration are worked out from the held tracks after analysis and again in init, since init may
 * drop a track. The preview opens the video only for its one read.
 */
#include "sources/directshow/ds_file_source.h"

#include "base/fsspec.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgb_frame.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "sources/directshow/ds_media_view.h"
#include "sources/directshow/ds_space_video.h"
#include "sources/directshow/ds_time_audio.h"

#include <memory>
#include <new>
#include <string>

namespace {

std::string path_of(const tb_fsspec& spec)
{
    char path[256];
    fsspec_name_to_cstr(&spec, path);
    return path;
}

}  // namespace

ds_file_source::ds_file_source(const tb_fsspec& file) : file_spec(file) {}

ds_file_source::~ds_file_source() { kx_source::unanalyze(); }

// Whole multiples of b are converted apart from the remainder, so the full product d * c is never
// formed. For 5 units at scale 2 into scale 3: 2 * 3 + (1 * 3 + 1) / 2 = 8, from an exact 7.5.
int64_t ds_file_source::convert_length(int64_t d, int64_t b, int64_t c)
{
    if (b <= 0) return 0;
    return (d / b) * c + ((d % b) * c + b / 2) / b;
}

int16_t ds_file_source::analyze(uint8_t mode)
{
    if (state != unanalyzed) return 0;
    kx_source::analyze(mode);
    const std::string path = path_of(file_spec);
    std::unique_ptr<ds_time_audio> audio;
    std::unique_ptr<ds_space_video> video;
    // Both tracks are made before either is added, so running out of memory leaves no half-filled
    // source.
    try {
        audio = std::make_unique<ds_time_audio>(path.c_str());
        video = std::make_unique<ds_space_video>(kx_string(path.c_str()));
    } catch (const std::bad_alloc&) {
        unanalyze();
        return -108;
    }
    source.mode[kx_track::audio] = mode;
    audio->set_owner(this);
    // Ownership passes on only after a successful probe; a track that fails is deleted by its
    // unique_ptr on return.
    if (audio->probe()) add_track(audio.release());
    source.mode[kx_track::video] = mixdown_mode;
    video->set_owner(this);
    if (video->probe()) add_track(video.release());
    update_timing();
    return source.tracks[kx_track::audio].empty() && source.tracks[kx_track::video].empty() ? int16_t(-1) : int16_t(0);
}

void ds_file_source::init()
{
    for (size_t i = 0; i < source.tracks[kx_track::audio].size();) {
        const int32_t id = source.tracks[kx_track::audio][i].id;
        try {
            if (auto* audio = dynamic_cast<ds_time_audio*>(get_source_track(id))) audio->prepare();
            ++i;
        } catch (...) {
            // The index stays put here, because the removal moves the next entry into this
            // position.
            delete remove_track(id);
        }
    }
    for (size_t i = 0; i < source.tracks[kx_track::video].size();) {
        const int32_t id = source.tracks[kx_track::video][i].id;
        try {
            auto* settings = dynamic_cast<vid_rdr_cfg*>(get_source_track_config(id));
            if (auto* video = dynamic_cast<ds_space_video*>(get_source_track(id))) video->init(settings);
            ++i;
        } catch (...) {
            delete remove_track(id);
        }
    }
    // A removed track may have supplied the time scale or the longest length.
    update_timing();
    kx_source::init();
}

void ds_file_source::uninit()
{
    set_analyzed();
    for (const track_entry& entry : source.tracks[kx_track::audio])
        if (auto* audio = dynamic_cast<ds_time_audio*>(get_source_track(entry.id))) audio->release_streams();
    for (const track_entry& entry : source.tracks[kx_track::video])
        if (auto* video = dynamic_cast<ds_space_video*>(get_source_track(entry.id))) video->release_streams();
}

// With 25 pictures a second the video's scale is 2500; 480000 samples at 48000 then give 25000
// units, which outlasts a video of 22500.
void ds_file_source::update_timing()
{
    time_scale = 1;
    duration = 0;
    const auto& videos = source.tracks[kx_track::video];
    const auto& sounds = source.tracks[kx_track::audio];
    if (!videos.empty()) {
        time_scale = get_track(videos.front().id)->get_timescale();
    } else if (!sounds.empty()) {
        time_scale = dynamic_cast<time_audio&>(*get_track(sounds.front().id)).get_rate(0);
    } else {
        time_scale = 600;
        return;
    }
    // Lengths of the whole streams, before any in/out range, in 64 bits; the longest wins.
    int64_t longest = 0;
    for (const track_entry& entry : sounds)
        if (auto* audio = dynamic_cast<ds_time_audio*>(get_source_track(entry.id)))
            longest = std::max(longest, convert_length(audio->get_total_samples(), audio->get_rate(0), time_scale));
    for (const track_entry& entry : videos)
        if (auto* video = dynamic_cast<ds_space_video*>(get_source_track(entry.id)))
            longest = std::max(longest, convert_length(video->get_total_duration(), video->get_timescale(), time_scale));
    duration = int32_t(std::min<int64_t>(longest, INT32_MAX));
}

void ds_file_source::make_preview_frame()
{
    if (preview_frame || source.tracks[kx_track::video].empty()) return;
    const int32_t id = source.tracks[kx_track::video].front().id;
    auto* video = dynamic_cast<ds_space_video*>(get_track(id));
    if (!video) return;
    const space_frame_info& info = video->get_frame_info();
    std::unique_ptr<space_frame> frame(
        frame_format::create_frame(rgb_frame::get_type(), info.width, info.height, frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    // The video's get_frame adds the in point to this time, so 0 asks for the first picture of the
    // range.
    frame->set_frame_time(frame_time(0, -1, 0, 0));
    frame->set_time(0);
    // get_config makes a new object owned here; the stored settings are copied into it and stay
    // unchanged.
    std::unique_ptr<vid_rdr_cfg> settings(dynamic_cast<vid_rdr_cfg*>(video->get_config()));
    if (auto* stored = dynamic_cast<vid_rdr_cfg*>(get_source_track_config(id))) *settings = *stored;
    try {
        video->init(settings.get());
        video->get_frame(*frame);
    } catch (...) {
        // No picture: the poster frame reports it.
        video->release_streams();
        return;
    }
    // The video's init does nothing while a sample is held, so a stream left open would make a
    // later init skip its settings and range.
    video->release_streams();
    // Set only after a successful read, so a failed attempt is tried again on the next call.
    preview_frame = frame.release();
}

media_view* ds_file_source::make_media_view() { return new ds_media_view(this); }

void ds_file_source::get_name(char* name) { fsspec_name_to_cstr(&file_spec, name); }
