/*
 * Registers media tracks under ids, stacks crop filters on their chains and leads the source from
 * unanalyzed to analyzed to initialized and back. A subclass adds tracks after analyze; apply_crop
 * then stores the user crop as the configuration at position 1, and init hands that configuration
 * to the filter there, so the filter has to be in place before init. The lists in source and the
 * chains in track_map share the ids: a search by media type walks a list and ends in the map. A
 * poster frame needs the analyzed state, so making one takes an initialized source back first.
 */
#include "framework/kx_source.h"

#include "framework/still_filter.h"

#include "framework/aud_trk_cfg.h"
#include "base/kx_exception.h"
#include "framework/source_chain.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/src_rdr.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/vid_trk_cfg.h"
#include "framework/video_config.h"

#include <algorithm>

// The mode array has no initialiser of its own, so its entries are filled here, one for each media
// type.
kx_source::source_config::source_config()
{
    for (uint8_t& m : mode)
        m = mixdown_mode;
}

kx_source::kx_source() = default;

kx_source::~kx_source()
{
    delete reader;
    delete preview_frame;
}

// Counts up from 0. The id of a removed track is not handed out again until unanalyze starts the
// count over.
int32_t kx_source::next_track_id()
{
    return next_id++;
}

// Uses find because operator[] would add a null chain under an unknown id.
source_chain* kx_source::get_chain(int32_t id)
{
    auto it = track_map.find(id);
    return it == track_map.end() ? nullptr : it->second;
}

// Ids come from the source's own lists; an unknown one is a programming error, reported
// instead of followed.
source_chain& kx_source::require_chain(int32_t id, const char* what)
{
    source_chain* chain = get_chain(id);
    if (!chain)
        KX_THROW(kx_exception, -50, "kx_source", "kx_source::%s: no track with id %ld", what,
                 static_cast<long>(id));
    return *chain;
}

kx_track* kx_source::get_track(int32_t id)
{
    source_chain* chain = get_chain(id);
    return chain ? chain->top_track() : nullptr;
}

// Reads position 0 instead of the top, so the result is the reader even while filters are stacked
// above it.
kx_track* kx_source::get_source_track(int32_t id)
{
    source_chain* chain = get_chain(id);
    if (!chain)
        return nullptr;
    kx_track* track;
    kx_track_config* config;
    chain->find(0, &track, &config);
    return track;
}

kx_track_config* kx_source::get_source_track_config(int32_t id)
{
    source_chain* chain = get_chain(id);
    if (!chain)
        return nullptr;
    kx_track* track;
    kx_track_config* config;
    chain->find(0, &track, &config);
    return config;
}

kx_track* kx_source::get_track_of_type(uint8_t media_type, bool any, int32_t n)
{
    return find_track(media_type, {}, !any, n);
}

// Counts matches from 0 in the order the tracks were added. With no codes given, exact accepts
// just the tracks without subtypes and non-exact accepts all of them, which is how
// get_track_of_type expresses its any flag. With n = 1 and two matches, the first raises the count
// to 1 and the second is returned.
kx_track* kx_source::find_track(uint8_t media_type, const std::vector<uint32_t>& subtypes, bool exact, int32_t n)
{
    if (media_type >= kx_track::num_media_types)
        return nullptr;
    int32_t matches = 0;
    for (const track_entry& entry : source.tracks[media_type]) {
        if (exact && entry.subtypes.size() != subtypes.size())
            continue;
        bool all = std::all_of(subtypes.begin(), subtypes.end(), [&](uint32_t code) {
            return std::find(entry.subtypes.begin(), entry.subtypes.end(), code) != entry.subtypes.end();
        });
        if (!all)
            continue;
        if (matches == n)
            return get_track(entry.id);
        ++matches;
    }
    return nullptr;
}

int16_t kx_source::analyze(uint8_t /*mode*/)
{
    // Old tracks must be gone before a subclass adds new ones, whose ids start again at 0.
    if (state != unanalyzed)
        unanalyze();
    state = analyzed;
    return 0;
}

void kx_source::init()
{
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        source_chain* chain = get_chain(entry.id);
        if (!chain)
            continue;
        kx_track* track;
        kx_track_config* config;
        chain->find(1, &track, &config);
        // dynamic_cast gives null for a null pointer as well as for another type, so the one test
        // below skips a chain whose position 1 holds no video filter with a video configuration.
        auto* video = dynamic_cast<space_video*>(track);
        auto* video_cfg = dynamic_cast<video_config*>(config);
        if (video && video_cfg)
            video->init(video_cfg);
    }
    state = initialized;
}

void kx_source::unanalyze()
{
    for (auto& list : source.tracks) {
        // remove_track erases from this same list, which would invalidate the iterators of a walk
        // over it, so the ids are copied first.
        std::vector<int32_t> ids;
        for (const track_entry& entry : list)
            ids.push_back(entry.id);
        for (int32_t id : ids)
            delete remove_track(id);
    }
    delete preview_frame;
    preview_frame = nullptr;
    next_id = 0;
    state = unanalyzed;
}

int32_t kx_source::add_track(kx_track* track, const std::vector<uint32_t>* subtypes)
{
    auto* chain = new source_chain(nullptr);
    uint8_t type = track->get_media_type();
    source_chain_cfg* chain_config = nullptr;
    if (type == kx_track::video)
        chain_config = new vid_trk_cfg(0, 0);
    else if (type == kx_track::audio)
        chain_config = new aud_trk_cfg;
    int32_t id = next_track_id();
    track_map[id] = chain;
    if (chain_config)
        chain->set_chain_config(chain_config);
    chain->push(0, track, track->get_default_config());
    // A type beyond the lists still gets a chain and an id, but find_track cannot reach it.
    if (type < kx_track::num_media_types)
        source.tracks[type].push_back({id, subtypes ? *subtypes : std::vector<uint32_t>()});
    return id;
}

kx_track* kx_source::remove_track(int32_t id)
{
    for (auto& list : source.tracks) {
        auto it = std::find_if(list.begin(), list.end(), [id](const track_entry& e) { return e.id == id; });
        if (it != list.end()) {
            list.erase(it);
            break;
        }
    }
    auto found = track_map.find(id);
    if (found == track_map.end())
        return nullptr;
    source_chain* chain = found->second;
    track_map.erase(found);
    kx_track* reader_track = nullptr;
    for (;;) {
        int32_t position;
        kx_track* track;
        kx_track_config* config;
        // Pops work down from the top, so a filter is deleted before the track below it. A
        // negative position means the chain is empty.
        chain->pop(&position, &track, &config);
        if (position < 0)
            break;
        delete config;
        // The reader belongs to the caller from here on, so the loop ends before the delete below;
        // its configuration is already gone.
        if (position == 0) {
            reader_track = track;
            break;
        }
        delete track;
    }
    delete chain;
    return reader_track;
}

void kx_source::set_chain_config(int32_t id, const source_chain_cfg* config)
{
    source_chain& chain = require_chain(id, "set_chain_config");
    // A caller may pass back the very pointer get_chain_config returned; that and null change
    // nothing.
    if (!config || config == chain.get_chain_config())
        return;
    chain.set_chain_config(config->clone());
    // The cast looks at the stored clone. For a video configuration the reader's settings at
    // position 0 are rebuilt, so both carry the same two options.
    if (auto* video = dynamic_cast<vid_trk_cfg*>(chain.get_chain_config()))
        chain.replace_config(0, new vid_rdr_cfg(video->option1, video->option2));
}

source_chain_cfg* kx_source::get_chain_config(int32_t id)
{
    return require_chain(id, "get_chain_config").get_chain_config();
}

// Pops every filter (deleting it with its configuration) and pushes the reader back.
void kx_source::strip_chain(source_chain& chain)
{
    for (;;) {
        int32_t position;
        kx_track* track;
        kx_track_config* config;
        chain.pop(&position, &track, &config);
        if (position < 0)
            return;
        // The pop took the reader off as well, so it goes back with the configuration it had.
        if (position == 0) {
            chain.push(0, track, config);
            return;
        }
        delete track;
        delete config;
    }
}

void kx_source::apply_crop(const user_config& config)
{
    user = config;
    for (int32_t type = 0; type < kx_track::num_media_types; ++type) {
        for (const track_entry& entry : source.tracks[type]) {
            source_chain* chain = get_chain(entry.id);
            if (!chain)
                continue;
            // Chains are stripped whatever their type and even with the crop off, so a repeated
            // call replaces the earlier filter instead of stacking another.
            strip_chain(*chain);
            if (type == kx_track::video && user.crop_enabled)
                insert_crop(*chain);
        }
    }
}

// The user crop (top, left, bottom, right) as top, left, height, width. A reader that crops
// by itself takes it; otherwise a crop filter at position 1 starts on the whole frame and
// keeps the user crop in the chain for init.
void kx_source::insert_crop(source_chain& chain)
{
    const kx_rect& r = user.crop_rect;
    // Edges 10, 20, 110, 220 become top 10, left 20, height 100, width 200.
    auto* crop = new crop_filter::crop_config(r.top, r.left, static_cast<int16_t>(r.bottom - r.top),
                                               static_cast<int16_t>(r.right - r.left));
    if (crops_natively(kx_track::video)) {
        set_native_crop(kx_track::video, *crop);
        // The native path puts nothing in the chain, so the configuration is released here.
        delete crop;
        return;
    }
    auto* reader = dynamic_cast<space_video*>(chain.top_track());
    if (!reader) {
        delete crop;
        return;
    }
    crop_filter* filter = nullptr;
    try {
        filter = new crop_filter(reader);
        // A reader that learns its geometry only when it is initialised leaves the filter to
        // kx_source::init, which gives it the user crop.
        const space_frame_info& info = reader->get_frame_info();
        if (info.type != space_frame_info::no_type) {
            crop_filter::crop_config whole(0, 0, info.height, info.width);
            filter->init(&whole);
        }
    } catch (...) {
        // Neither object is in the chain yet, so a failure has to free both before it goes on.
        delete filter;
        delete crop;
        throw;
    }
    chain.push(1, filter, crop);
}

namespace {
// One pointer for the whole process, shared by the sources; while it is null, scale_preview
// returns false.
kx_source::poster_scaler installed_scaler = nullptr;
}

void kx_source::set_poster_scaler(poster_scaler scaler)
{
    installed_scaler = scaler;
}

bool kx_source::poster_scaler_installed()
{
    return installed_scaler != nullptr;
}

int16_t kx_source::make_poster_frame(space_frame& frame)
{
    int16_t code = 0;
    // uninit brings an initialized source back to analyzed and an unanalyzed one is analyzed next,
    // so both can pass the state test below.
    if (state == initialized)
        uninit();
    if (state == unanalyzed)
        code = analyze(mixdown_mode);
    if (state != analyzed || code != 0)
        return 3;
    if (!preview_frame)
        make_preview_frame();
    int16_t result;
    if (preview_frame) {
        result = scale_preview(frame) ? 0 : 3;
    } else {
        // Code 2 is kept for a source with audio tracks and no video tracks; one with neither, or
        // with video that gave no preview, gets 3.
        result = source.tracks[kx_track::video].empty() && !source.tracks[kx_track::audio].empty() ? 2 : 3;
    }
    // Dropped whether scale_preview returned true or false, so the next call makes a new preview.
    delete preview_frame;
    preview_frame = nullptr;
    return result;
}

// Still frame, then the installed resampler at the frame's exact size (aspect not kept).
bool kx_source::scale_preview(space_frame& frame)
{
    if (!installed_scaler)
        return false;
    const space_frame_info& info = frame.get_info();
    rescale_filter::rescale_config config(info.width, info.height, false, 4);
    still_filter still(preview_frame);
    still.init(nullptr);
    // The scaler reads from still, a local object, so it must be deleted before this function
    // ends; the catch block does that when allocating or scaling throws.
    space_video* scaler = installed_scaler(&still, config);
    if (!scaler)
        return false;
    try {
        frame.allocate(nullptr, nullptr);
        scaler->get_frame(frame);
    } catch (...) {
        delete scaler;
        throw;
    }
    delete scaler;
    return true;
}

int32_t kx_source::get_timescale()
{
    const auto& videos = source.tracks[kx_track::video];
    if (videos.empty())
        return 600;
    // The top of the first video chain answers, filters included; 600 also covers an id without a
    // track.
    kx_track* track = get_track(videos.front().id);
    return track ? track->get_timescale() : 600;
}

void kx_source::get_bounds(kx_rect& bounds)
{
    // Cleared first, so that a missing video track, or a top track that is not a space_video,
    // leaves zeros. A picture 1920 wide and 1080 high gives bottom 1080 and right 1920.
    bounds = kx_rect{};
    const auto& videos = source.tracks[kx_track::video];
    if (videos.empty())
        return;
    if (auto* video = dynamic_cast<space_video*>(get_track(videos.front().id))) {
        const space_frame_info& info = video->get_frame_info();
        bounds.bottom = info.height;
        bounds.right = info.width;
    }
}
