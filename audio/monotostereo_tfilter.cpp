/*
 * Has read_upstream fill this filter's own buffer from the channel source_channel picks, so both
 * sides of a one-channel upstream are separate reads of channel 0. The configuration has no fields
 * and takes no bytes in a stream; setting one only rebuilds the buffer.
 */
#include "audio/monotostereo_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"

#include <new>

int32_t monotostereo_tfilter::config::write(std::ostream& stream) const
{
    if (!stream)
        KX_THROW(audio_exception, -36, "monotostereo_tfilter", "monotostereo_tfilter::config::write: write error");
    return 0;
}

int32_t monotostereo_tfilter::config::read(std::istream& stream)
{
    if (!stream)
        KX_THROW(audio_exception, -36, "monotostereo_tfilter", "monotostereo_tfilter::config::read: read error");
    return 0;
}

audio_config* monotostereo_tfilter::get_config()
{
    return audio_copy_config(config(), "monotostereo_tfilter::get_config: out of memory", "monotostereo_tfilter");
}

// The argument is not looked at, so null works too; the call still empties and resizes the buffer.
void monotostereo_tfilter::set_config(const audio_config* /*configuration*/)
{
    release();
    init();
}

int32_t monotostereo_tfilter::read_config(std::istream& stream)
{
    config fresh;
    fresh.read(stream);
    set_config(&fresh);
    return 0;
}

void monotostereo_tfilter::init()
{
    limit = standard_limit();
    try {
        output.assign(static_cast<size_t>(limit), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "monotostereo_tfilter::init(): out of memory", "monotostereo_tfilter", __LINE__);
    }
}

const int16_t* monotostereo_tfilter::get_data(int32_t start, int32_t count, int16_t channel)
{
    // The check comes first because output holds exactly limit samples.
    audio_check_request("monotostereo_tfilter", count, limit);
    read_upstream(output.data(), start, count, source_channel(channel));
    return output.data();
}
