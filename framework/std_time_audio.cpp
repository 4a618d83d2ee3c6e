/*
 * Gives time-domain filters their buffer rebuild, request limit and upstream reads.
 */
#include "framework/std_time_audio.h"

#include "framework/audio_request.h"

void std_time_audio::reset()
{
    release();
    init();
}

int32_t std_time_audio::standard_limit() const
{
    int32_t n = upstream->get_limit();
    // The result may exceed the upstream's own limit, because read_upstream splits requests into
    // pieces.
    return n < audio_min_request ? audio_max_request : n;
}

void std_time_audio::read_upstream(int16_t* buffer, int32_t start, int32_t count, int16_t channel)
{
    time_audio::read_upstream(*upstream, buffer, start, count, channel);
}
