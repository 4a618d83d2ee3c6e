// The base of the time-domain filters that read their block widened by margins: it puts an
// owned sample cache between itself and the track it was built on, so the margins cost the
// upstream nothing after the first read.
#pragma once

#include "audio/aud_cache_filter.h"

#include <cstdint>

class buf_time_audio : public std_time_audio {
public:
    // Installs the cache over `upstream`; the cache becomes this filter's upstream.
    explicit buf_time_audio(time_audio* upstream);
    ~buf_time_audio() override;

    // Gives the cache a new length in samples per channel; it drops its contents.
    void set_cache_size(int32_t length);
    aud_cache_filter* get_cache() const { return cache; }

private:
    aud_cache_filter* cache = nullptr;
};
