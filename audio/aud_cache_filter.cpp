/*
 * Serves overlapping sample windows from one sliding run per channel, asking upstream only for
 * what the run lacks. Both set_config and read_config end in init, which gives each upstream
 * channel a buffer of cache_size samples and marks it empty; get_data then refills, reuses or
 * slides that buffer. Calling release drops the buffers, after which get_data refuses every
 * channel until init has run again.
 */
#include "audio/aud_cache_filter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"

#include <cstring>
#include <new>

int32_t aud_cache_filter::config::write(std::ostream& stream) const
{
    put_i32(stream, cache_size);
    if (!stream)
        KX_THROW(audio_exception, -36, "aud_cache_filter", "aud_cache_filter::config::write: write error");
    return 4;
}

int32_t aud_cache_filter::config::read(std::istream& stream)
{
    int32_t size = get_i32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "aud_cache_filter", "aud_cache_filter::config::read: read error");
    cache_size = size;
    return 4;
}

audio_config* aud_cache_filter::get_config()
{
    return audio_copy_config(settings, "aud_cache_filter::get_config: out of memory", "aud_cache_filter");
}

void aud_cache_filter::set_config(const audio_config* configuration)
{
    // The cast gives null for a null pointer as well as for another stage's configuration, so both
    // throw before the running cache is touched.
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "aud_cache_filter", "aud_cache_filter::set_config: not a cache configuration");
    release();
    settings.cache_size = given->cache_size;
    init();
}

int32_t aud_cache_filter::read_config(std::istream& stream)
{
    // Parsing into a temporary keeps the current settings and cached runs when the stream fails.
    config fresh;
    int32_t bytes = fresh.read(stream);
    set_config(&fresh);
    return bytes;
}

void aud_cache_filter::init()
{
    if (settings.cache_size < 0)
        KX_THROW(audio_exception, -50, "aud_cache_filter", "aud_cache_filter::init: negative cache size %ld",
                 static_cast<long>(settings.cache_size));
    limit = settings.cache_size;
    int16_t channels = upstream->get_num_channels();
    try {
        // Fresh runs have first equal to end, which get_data takes as empty, so nothing cached
        // under earlier settings survives.
        runs.assign(static_cast<size_t>(channels < 0 ? 0 : channels), channel_run{});
        for (channel_run& run : runs)
            run.samples.assign(static_cast<size_t>(settings.cache_size), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "aud_cache_filter::init(): out of memory", "aud_cache_filter", __LINE__);
    }
}

void aud_cache_filter::release()
{
    runs.clear();
    runs.shrink_to_fit();
}

// A refill when the run is empty, the request does not start after its first sample, or the
// run lies wholly before the window ending at the request's end; else extend the run.
const int16_t* aud_cache_filter::get_data(int32_t start, int32_t count, int16_t channel)
{
    if (channel < 0 || static_cast<size_t>(channel) >= runs.size())
        KX_THROW(audio_exception, -50, "aud_cache_filter", "aud_cache_filter::get_data: no channel %d", channel);
    if (count < 0 || count > settings.cache_size)
        KX_THROW(audio_exception, -50, "aud_cache_filter",
                 "aud_cache_filter::get_data: %ld samples exceed the cache of %ld", static_cast<long>(count),
                 static_cast<long>(settings.cache_size));
    channel_run& run = runs[static_cast<size_t>(channel)];
    int16_t* buffer = run.samples.data();
    const int64_t size = settings.cache_size;
    const int64_t stop = static_cast<int64_t>(start) + count;
    if (run.first == run.end || start <= run.first || stop - size >= run.end) {
        read_upstream(buffer, start, count, channel);
        run.first = start;
        run.end = static_cast<int32_t>(stop);
        return buffer;
    }
    if (stop < run.end)
        return buffer + (start - run.first);
    // With size 100, a run of 0 to 80 and a request for 70 samples from 50, stop is 120 and
    // new_first 20: samples 20 to 79 move to the front, 40 are read from position 80, and the
    // result starts at buffer + 30.
    if (stop - size >= run.first) {
        int32_t new_first = static_cast<int32_t>(stop - size);
        std::memmove(buffer, buffer + (new_first - run.first),
                     static_cast<size_t>(run.end - new_first) * sizeof(int16_t));
        // Until the read succeeds, the run names only what the buffer holds.
        run.first = new_first;
    }
    // Reading starts at run.end, not at start, so a request that begins past the run also fetches
    // the gap and the run stays contiguous.
    read_upstream(buffer + (run.end - run.first), run.end, static_cast<int32_t>(stop - run.end), channel);
    run.end = static_cast<int32_t>(stop);
    return buffer + (start - run.first);
}
