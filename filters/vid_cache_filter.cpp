#include "filters/vid_cache_filter.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/space_frame.h"

#include <algorithm>

void vid_cache_filter::clear()
{
    entries.clear();
}

void vid_cache_filter::init(const video_config* configuration)
{
    clear();
    space_source_filter::init(configuration);
    if (!config)
        config = get_config();
    cache_config = dynamic_cast<vid_cache_config*>(config);
    if (!cache_config)
        KX_THROW(video_exception, -50, "vid_cache_filter",
                 "vid_cache_filter::init: the configuration is not a cache configuration");
    if (cache_config->cache_frames < 1)
        throw video_exception(-50, -1,
                              kx_exception_message("vid_cache_filter::init: cache of %ld frames",
                                                   static_cast<long>(cache_config->cache_frames)),
                              "vid_cache_filter", __LINE__);
    entries.resize(static_cast<size_t>(cache_config->cache_frames));
    for (entry& e : entries) {
        e.frame.reset(frame_format::create_frame_for_info(upstream->get_frame_info()));
        e.frame->allocate(nullptr, nullptr);
    }
}

// The entry that serves time t: a filled entry whose frame contains it (a hit), else the
// first empty entry, else the entry unused longest. Every other filled entry ages by one.
size_t vid_cache_filter::choose(int32_t t)
{
    size_t chosen = entries.size();
    for (size_t i = 0; i < entries.size() && chosen == entries.size(); ++i)
        if (entries[i].age >= 0 && entries[i].frame->get_time().contains(t))
            chosen = i;
    if (chosen == entries.size()) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].age < 0) {
                chosen = i;
                break;
            }
            if (chosen == entries.size() || entries[i].age >= entries[chosen].age)
                chosen = i;
        }
        entries[chosen].age = -1;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (i != chosen && entries[i].age >= 0)
            ++entries[i].age;
    return chosen;
}

// Filled entries from the latest frame to the earliest, empty entries after them.
void vid_cache_filter::sort_filled()
{
    std::stable_sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
        if ((a.age < 0) != (b.age < 0))
            return b.age < 0;
        return a.age >= 0 && a.frame->get_time_value() > b.frame->get_time_value();
    });
}

void vid_cache_filter::get_frame(space_frame& frame)
{
    const int32_t t = frame.get_time_value();
    size_t chosen = choose(t);
    entry* e = &entries[chosen];
    if (e->age < 0) {
        // An upstream failure leaves the entry empty and passes on.
        e->frame->set_time(t);
        upstream->get_frame(*e->frame);
        e->age = 0;
        const space_frame* filled = e->frame.get();
        sort_filled();
        for (entry& x : entries)
            if (x.frame.get() == filled)
                e = &x;
    }
    frame.set_frame_time(e->frame->get_time());
    frame.allocate(kx_alloc::get_current(), nullptr);
    space_frame::copy_from(frame, *e->frame, true);
}

// The upstream works into an entry's own memory; only the caller's frame comes from the
// current allocator, as in get_frame.
void vid_cache_filter::prepare_frame(space_frame& frame)
{
    if (!entries.empty())
        upstream->prepare_frame(*entries.front().frame);
    frame.allocate(kx_alloc::get_current(), nullptr);
}
