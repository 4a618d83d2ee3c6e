/*
 * Scales samples by a gain that is stored as a percentage. get_data has read_upstream fill the
 * output buffer and then scales it in place, so no second buffer is needed. A new percentage comes
 * through set_config, directly or from read_config, and the buffer is then rebuilt by release and
 * init.
 */
#include "audio/volume_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"

#include <cmath>
#include <new>

int32_t volume_tfilter::config::write(std::ostream& stream) const
{
    put_f32(stream, percent);
    if (!stream)
        KX_THROW(audio_exception, -36, "volume_tfilter", "volume_tfilter::config::write: write error");
    return 4;
}

int32_t volume_tfilter::config::read(std::istream& stream)
{
    // Held apart until the stream is checked, so a failed read leaves percent as it was.
    float value = get_f32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "volume_tfilter", "volume_tfilter::config::read: read error");
    percent = value;
    return 4;
}

audio_config* volume_tfilter::get_config()
{
    return audio_copy_config(settings, "volume_tfilter::get_config: out of memory", "volume_tfilter");
}

void volume_tfilter::set_config(const audio_config* configuration)
{
    // A null pointer also gives null here, so it is refused like a foreign type, before anything
    // changes.
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "volume_tfilter", "volume_tfilter::set_config: not a volume configuration");
    settings.percent = given->percent;
    release();
    init();
}

int32_t volume_tfilter::read_config(std::istream& stream)
{
    config fresh;
    fresh.read(stream);
    set_config(&fresh);
    return 4;
}

void volume_tfilter::init()
{
    limit = standard_limit();
    try {
        output.assign(static_cast<size_t>(limit), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "volume_tfilter::init(): out of memory", "volume_tfilter", __LINE__);
    }
}

const int16_t* volume_tfilter::get_data(int32_t start, int32_t count, int16_t channel)
{
    audio_check_request("volume_tfilter", count, limit);
    // Rounds to exactly 1 at 100 percent, which passes samples unchanged. At 50 percent -3 becomes
    // -1.5, then -1; at 200 percent 20000 becomes 40000 and needs the limiter.
    const float gain = settings.percent * 0.01f;
    read_upstream(output.data(), start, count, channel);
    for (int32_t i = 0; i < count; ++i)
        output[static_cast<size_t>(i)] = audio_limit16(std::trunc(static_cast<double>(output[static_cast<size_t>(i)]) * gain));
    return output.data();
}
