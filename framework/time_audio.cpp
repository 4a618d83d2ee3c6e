/*
 * Serves a request of any length from an upstream that limits each call.
 */
#include "framework/time_audio.h"

#include "base/audio_exception.h"

#include <algorithm>
#include <cstring>

// A limit below 1 would never finish: it is refused instead.
void time_audio::read_upstream(time_audio& upstream, int16_t* buffer, int32_t start, int32_t count, int16_t channel)
{
    int32_t done = 0;
    while (done < count) {
        // The limit is asked again for each piece. With a limit of 4096, a count of 10000 is read
        // as 4096, 4096 and 1808.
        int32_t n = upstream.get_limit();
        if (n < 1)
            KX_THROW(audio_exception, -50, "time_audio",
                     "time_audio::read_upstream: upstream limit %ld cannot serve a request", static_cast<long>(n));
        n = std::min(n, count - done);
        const int16_t* samples = upstream.get_data(static_cast<int32_t>(static_cast<int64_t>(start) + done), n, channel);
        // Copied at once, because the next get_data may overwrite these samples.
        std::memcpy(buffer + done, samples, static_cast<size_t>(n) * sizeof(int16_t));
        done += n;
    }
}
