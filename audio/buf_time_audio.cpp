/*
 * Builds the sample cache, puts it in the upstream's place, and resizes or deletes it on request.
 */
#include "audio/buf_time_audio.h"

#include "base/audio_exception.h"

#include <memory>
#include <new>

buf_time_audio::buf_time_audio(time_audio* upstream) : std_time_audio(upstream)
{
    // Holds the cache until init() succeeds: if that throws, this object's destructor never runs.
    std::unique_ptr<aud_cache_filter> made;
    try {
        made = std::make_unique<aud_cache_filter>(upstream);
    } catch (const std::bad_alloc&) {
        throw audio_exception(-108, -1, "buf_time_audio::buf_time_audio(): out of memory", "buf_time_audio", __LINE__);
    }
    made->init();
    cache = made.release();
    this->upstream = cache;
}

buf_time_audio::~buf_time_audio()
{
    delete cache;
}

void buf_time_audio::set_cache_size(int32_t length)
{
    aud_cache_filter::config sized(length);
    cache->set_config(&sized);
}
