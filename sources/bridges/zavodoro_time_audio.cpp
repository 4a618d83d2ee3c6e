/*
 * Serves blocks of samples by translating a position in the user's range into a position on the
 * timeline and asking the bridge for it. A block that starts on the timeline is returned as a
 * pointer into the shared data block, without a copy; silence, and a block that straddles the
 * timeline's start, are built in the track's own buffer. read_info must run before init, which
 * sizes that buffer from limit.
 */
#include "sources/bridges/zavodoro_time_audio.h"

#include "base/audio_exception.h"
#include "framework/kx_source.h"
#include "sources/bridges/zavodoro_rdr.h"

#include <algorithm>
#include <cstring>
#include <new>

zavodoro_time_audio::zavodoro_time_audio(kx_source* source)
{
    reader = source ? dynamic_cast<zavodoro_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        KX_THROW(audio_exception, -50, "zavodoro_time_audio", "zavodoro_time_audio: the source has no bridge reader");
    set_owner(source);
}

zavodoro_time_audio::~zavodoro_time_audio()
{
    release();
}

void zavodoro_time_audio::read_info()
{
    // The largest request is what fits in the data block at two bytes a sample: 1,048,576 bytes
    // would allow 524,288 samples.
    limit = static_cast<int32_t>(reader->get_data_size() >> 1);
    sample_rate = static_cast<int32_t>(reader->get_aud_info().sample_rate);
    total_samples = num_samples = reader->get_num_samples();
    bit_depth = static_cast<int16_t>(reader->get_aud_info().bits_per_sample & 0xFFFF);
    per_channel = reader->get_aud_info().stereo != 0;
    num_channels = per_channel ? 2 : 1;
    // The reader refuses a timeline whose sound is not 16-bit; this keeps the track honest.
    if (bit_depth != 16)
        KX_THROW(audio_exception, -36, "zavodoro_time_audio", "zavodoro_time_audio::read_info: %d-bit sound",
                 static_cast<int>(bit_depth));
}

void zavodoro_time_audio::init()
{
    try {
        // get_data refuses counts above limit, so a buffer of this size holds any block of silence
        // without growing.
        buffer.assign(static_cast<size_t>(limit), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "zavodoro_time_audio::init: out of memory", "zavodoro_time_audio", __LINE__);
    }
    apply_range();
}

void zavodoro_time_audio::release()
{
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<int16_t>().swap(buffer);
}

void zavodoro_time_audio::reset()
{
    release();
    init();
}

// The user's range as sample positions of the bridge's sound.
void zavodoro_time_audio::sample_range(int32_t* in, int32_t* out) const
{
    kx_source* source = const_cast<zavodoro_time_audio*>(this)->get_owner();
    const bool ranged = source && source->get_user_config().range_enabled;
    *in = ranged ? reader->time_to_sample(source->get_user_config().range_start, 0) : 0;
    *out = ranged ? reader->time_to_sample(source->get_user_config().range_end, 0) : total_samples;
}

void zavodoro_time_audio::apply_range()
{
    int32_t in = 0, out = 0;
    // With 48,000 samples in total and a range from 12,000 to 60,000, the end is cut to 48,000 and
    // 36,000 samples remain.
    sample_range(&in, &out);
    // An in point past the end leaves nothing, never a negative length.
    num_samples = std::max(std::min(out, total_samples) - in, 0);
}

const int16_t* zavodoro_time_audio::silence(int32_t count)
{
    // After release the buffer is empty, so it is made again here on demand.
    if (buffer.size() < static_cast<size_t>(count))
        buffer.assign(static_cast<size_t>(count), 0);
    // The zeros are written at each call, because a block that straddled the timeline's start may
    // have left real samples in the buffer.
    std::fill_n(buffer.begin(), count, int16_t{0});
    return buffer.data();
}

const int16_t* zavodoro_time_audio::get_data(int32_t start, int32_t count, int16_t channel)
{
    if (channel < 0 || channel >= num_channels || count < 0 || count > limit)
        KX_THROW(audio_exception, -50, "zavodoro_time_audio",
                 "zavodoro_time_audio::get_data: %d samples of channel %d asked (limit %d, %d channels)", count,
                 static_cast<int>(channel), limit, num_channels);
    const int32_t ch = per_channel ? channel : 0;
    int32_t in = 0, out = 0;
    sample_range(&in, &out);
    if (start >= out - in)
        return silence(count);
    // The sum is made in 64 bits so that a large start plus the in point cannot overflow. It is
    // negative when start reaches back further than the in point.
    const int64_t p = int64_t{start} + in;
    if (p >= 0)
        return reinterpret_cast<const int16_t*>(reader->request_audio(static_cast<int32_t>(p), count, ch).data);
    if (p + count <= 0)
        return silence(count);
    // The block begins before the timeline's first sample: silence, then its first samples.
    const auto k = static_cast<int32_t>(p + count);
    // With p = -100 and a count of 256, k is 156: the result is 100 zeros followed by the
    // timeline's first 156 samples.
    const zavodoro_rdr::reply& reply = reader->request_audio(0, k, ch);
    // silence works only on the track's own buffer, so the reply stays valid, and writing through
    // the cast is allowed because that buffer is not const.
    int16_t* out_samples = const_cast<int16_t*>(silence(count));
    std::memcpy(out_samples + (count - k), reply.data, static_cast<size_t>(k) * 2);
    return out_samples;
}
