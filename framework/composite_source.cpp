/*
 * Presents several child sources as one by putting tracks that belong to the children into its own
 * track lists. analyze runs the children first, then picks the tracks and works out the common
 * time scale and duration, which apply_crop later uses to convert the in and out points for each
 * child. Because the tracks stay the children's, the composite's entries must be dropped before a
 * child is wound back or deleted.
 */
#include "framework/composite_source.h"

#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgb_frame.h"
#include "framework/source_chain.h"
#include "framework/space_frame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool has_type(kx_source* child, uint8_t media_type) { return !child->get_source_config().tracks[media_type].empty(); }

kx_track* first_of(kx_source* child, uint8_t media_type)
{
    return child->get_track(child->get_source_config().tracks[media_type].front().id);
}

// The function-local static exists from the first call, so a maker can be installed even during
// another unit's static initialisation.
composite_source::view_maker& composite_view_maker()
{
    static composite_source::view_maker maker = nullptr;
    return maker;
}

}  // namespace

composite_source::composite_source(const std::vector<kx_source*>& children) : children(children) {}

composite_source::~composite_source()
{
    // The composite's chains hold the children's tracks, which the children delete: the
    // chains go first, and each child is wound back as it goes.
    forget_tracks();
    for (kx_source* child : children) {
        try {
            if (child->get_state() == initialized) child->uninit();
        } catch (...) {
            // The child goes all the same; a destructor has nobody to tell.
        }
        delete child;
    }
}

int64_t composite_source::convert_time(int64_t v, int64_t a, int64_t b)
{
    if (a <= 0) return v;
    // Splitting v into whole units of a and a remainder keeps the rounded product below a * b,
    // however long the time is. For v = 1001, a = 600, b = 1000: (401 * 1000 + 300) / 600 = 668,
    // plus 1 * 1000, gives 1668.
    return ((v % a) * b + a / 2) / a + (v / a) * b;
}

void composite_source::pick_children(kx_source** video, kx_source** sound)
{
    *video = *sound = nullptr;
    for (kx_source* child : children) {
        // The child taken for video is not asked for sound as well: a single child with both gives
        // a null sound. A second child with video and sound can still supply the sound.
        if (!*video && has_type(child, kx_track::video))
            *video = child;
        else if (!*sound && has_type(child, kx_track::audio))
            *sound = child;
    }
}

int16_t composite_source::analyze(uint8_t mode)
{
    kx_source::analyze(mode);
    // The children are analysed in mixdown mode whatever mode the composite was given, and the
    // first nonzero code ends the analysis before any track is added.
    for (kx_source* child : children)
        if (int16_t code = child->analyze(mixdown_mode)) return code;
    if (mode == mixdown_mode) {
        source.mode[kx_track::audio] = source.mode[kx_track::video] = mixdown_mode;
        kx_source *video = nullptr, *sound = nullptr;
        pick_children(&video, &sound);
        if (video) add_track(first_of(video, kx_track::video));
        if (sound) add_track(first_of(sound, kx_track::audio));
    }
    // The base version is named because the override here only returns the field being set.
    time_scale = kx_source::get_timescale();
    // The longest track in the composite's scale, compared in 64 bits (a 90 kHz video beside
    // 48 kHz sound overflows 32); a track of unknown (negative) length does not count.
    int64_t longest = 0;
    for (const auto& list : source.tracks)
        for (const track_entry& entry : list)
            if (kx_track* track = get_track(entry.id); track && track->get_duration() >= 0)
                longest = std::max(longest, convert_time(track->get_duration(), track->get_timescale(), time_scale));
    duration = int32_t(std::min<int64_t>(longest, INT32_MAX));
    user.range_end = duration;
    return 0;
}

void composite_source::init()
{
    for (kx_source* child : children) child->init();
    kx_source::init();
}

void composite_source::uninit()
{
    set_analyzed();
    for (kx_source* child : children) child->uninit();
}

void composite_source::forget_tracks()
{
    for (auto& list : source.tracks) {
        // The ids are collected first because remove_track changes the list they come from.
        std::vector<int32_t> ids;
        for (const track_entry& entry : list) ids.push_back(entry.id);
        // The reader at the bottom of each chain is a child's track: it is not deleted here.
        for (int32_t id : ids) remove_track(id);
    }
}

void composite_source::unanalyze()
{
    // Same order as in the destructor: the composite lets go of the tracks before their owners are
    // wound back.
    forget_tracks();
    for (kx_source* child : children) child->unanalyze();
    kx_source::unanalyze();
}

void composite_source::apply_crop(const user_config& config)
{
    kx_source::apply_crop(config);
    for (kx_source* child : children) {
        user_config copy = config;
        const int32_t child_scale = child->get_timescale();
        // An out point of 450000 at 90000 units a second becomes 3000 for a child at 600. The
        // clamp stops a large time from wrapping: 2000000000 at 600 would be 300000000000 at 90000
        // and is held at INT32_MAX. Before analyze, time_scale is 0 and the values pass
        // unconverted.
        copy.range_start = int32_t(std::clamp<int64_t>(convert_time(config.range_start, time_scale, child_scale), INT32_MIN, INT32_MAX));
        copy.range_end = int32_t(std::clamp<int64_t>(convert_time(config.range_end, time_scale, child_scale), INT32_MIN, INT32_MAX));
        child->apply_crop(copy);
    }
}

void composite_source::make_preview_frame()
{
    if (preview_frame) return;
    for (kx_source* child : children) {
        if (!has_type(child, kx_track::video)) continue;
        kx_rect bounds;
        child->get_bounds(bounds);
        std::unique_ptr<space_frame> frame(
            frame_format::create_frame(rgb_frame::get_type(), bounds.right, bounds.bottom, frame_insets(0)));
        child->make_poster_frame(*frame);
        // The field is set only once the poster frame is drawn, so an exception frees the frame
        // and leaves the field null for another try.
        preview_frame = frame.release();
        return;
    }
}

void composite_source::set_view_maker(view_maker maker) { composite_view_maker() = maker; }

media_view* composite_source::make_media_view()
{
    for (kx_source* child : children) {
        if (!has_type(child, kx_track::video))
            continue;
        if (composite_view_maker())
            if (media_view* whole = composite_view_maker()(child, this))
                return whole;
        return child->make_media_view();
    }
    return nullptr;
}

void composite_source::get_name(char* name)
{
    kx_source *video = nullptr, *sound = nullptr;
    pick_children(&video, &sound);
    name[0] = 0;
    if (children.empty()) return;
    char part[256];
    // Without a video and sound pair there is nothing to join, and the first child's name stands
    // alone.
    if (!(video && sound)) {
        children.front()->get_name(name);
        return;
    }
    video->get_name(part);
    std::string text = part;
    sound->get_name(part);
    // For "/a/clip.mov" and "/b/sound.wav" the result is "/a/clip.mov + sound.wav".
    const char* slash = std::strrchr(part, '/');
    text += " + ";
    text += slash ? slash + 1 : part;
    // The caller's buffer must hold 256 bytes, the same size as the one the children write into
    // here.
    const size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(name, text.data(), n);
    name[n] = 0;
}
