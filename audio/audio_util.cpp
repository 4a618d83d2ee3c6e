/*
 * Throws error -50 naming the filter when a count falls outside 0 to limit, both ends allowed.
 */
#include "audio/audio_util.h"

#include "base/audio_exception.h"

void audio_check_request(const char* filter, int32_t count, int32_t limit)
{
    if (count < 0 || count > limit)
        KX_THROW(audio_exception, -50, filter, "%s::get_data: %ld samples asked, the limit is %ld", filter,
                 static_cast<long>(count), static_cast<long>(limit));
}
