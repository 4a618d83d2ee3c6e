#include "sources/bridges/qt_ipc_time_audio.h"

#include "base/audio_exception.h"
#include "framework/kx_source.h"
#include "sources/bridges/qt_ipc_time_scale.h"
#include "sources/bridges/qt_src_rdr.h"

#include <algorithm>
#include <cstring>
#include <new>

qt_ipc_time_audio::qt_ipc_time_audio(kx_source* source, int32_t track) : track_index(track)
{
    reader = source ? dynamic_cast<qt_src_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        KX_THROW(audio_exception, -50, "qt_ipc_time_audio", "qt_ipc_time_audio: the source has no export reader");
    set_owner(source);
}

qt_ipc_time_audio::~qt_ipc_time_audio()
{
    release();
}

void qt_ipc_time_audio::analyze()
{
    release();
    reader->get_audio_info(track_index, info);
    for (int i = 0; i < 4; ++i)
        compression_name[i] = static_cast<char>((info.dataFormat >> (24 - 8 * i)) & 0xFF);
    compression_name[4] = 0;
}

void qt_ipc_time_audio::init()
{
    first_sample = 0;
    count_held = 0;
    // Six seconds, but never less than the most one call may ask for: below 7,350 Hz six
    // seconds would not hold one call's samples.
    capacity = std::max(6 * get_rate(0), limit);
    try {
        for (int16_t c = 0; c < 2; ++c)
            buffers[c].clear();
        for (int16_t c = 0; c < get_num_channels() && c < 2; ++c)
            buffers[c].assign(static_cast<size_t>(capacity), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "qt_ipc_time_audio::init: out of memory", "qt_ipc_time_audio", __LINE__);
    }
    kx_source* source = get_owner();
    start_offset = source ? qt_ipc_scale_to_samples(static_cast<uint32_t>(source->get_user_config().range_start),
                                                    static_cast<uint32_t>(source->get_timescale()), get_rate(0))
                          : 0;
}

void qt_ipc_time_audio::release()
{
    for (auto& buffer : buffers)
        std::vector<int16_t>().swap(buffer);
    first_sample = 0;
    count_held = 0;
}

void qt_ipc_time_audio::reset()
{
    limit = default_limit;
    release();
    init();
}

int32_t qt_ipc_time_audio::get_num_samples(int16_t /*channel*/)
{
    kx_source* source = get_owner();
    if (source && source->get_state() == kx_source::initialized && source->get_user_config().range_enabled) {
        const kx_source::user_config& user = source->get_user_config();
        // A range whose end lies before its start is empty, not four billion samples long.
        const uint32_t span = user.range_end > user.range_start
                                  ? static_cast<uint32_t>(user.range_end) - static_cast<uint32_t>(user.range_start)
                                  : 0;
        return qt_ipc_scale_to_samples(span, static_cast<uint32_t>(source->get_timescale()), get_rate(0));
    }
    return info.sampleCount;
}

int16_t* qt_ipc_time_audio::buffer_at(int16_t channel, int32_t offset)
{
    return buffers[channel].data() + offset;
}

// Makes room for n more samples at the window's end: grows the window while it is not full,
// then drops samples from the front, sliding the kept ones down. Returns the position from which
// the new samples are to be written.
int32_t qt_ipc_time_audio::make_room(int64_t n)
{
    const int32_t old = count_held;
    if (count_held < capacity) {
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(n, capacity - count_held));
        count_held += take;
        n -= take;
    }
    if (n == 0)
        return old;
    int32_t result = 0;
    if (n < old) {
        const size_t kept = static_cast<size_t>(count_held - n);
        for (int16_t c = 0; c < get_num_channels() && c < 2; ++c)
            std::memmove(buffers[c].data(), buffers[c].data() + (count_held - kept), kept * sizeof(int16_t));
        result = old - n;
    }
    first_sample = static_cast<int32_t>(first_sample + n);
    return result;
}

const int16_t* qt_ipc_time_audio::get_data(int32_t start, int32_t count, int16_t channel)
{
    if (count < 0 || count > capacity || channel < 0 || channel >= get_num_channels() || buffers[channel].empty())
        KX_THROW(audio_exception, -50, "qt_ipc_time_audio",
                 "qt_ipc_time_audio::get_data: %d samples of channel %d asked of a window of %d", count, channel,
                 capacity);
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(start_offset));
    if (s < first_sample) {
        first_sample = s;
        count_held = 0;
    }
    const int64_t need = int64_t{s} + count - (int64_t{first_sample} + count_held);
    if (need > 0) {
        // Read at least a second ahead.
        const int32_t k = make_room(std::max<int64_t>(need, get_rate(0)));
        int16_t* targets[2] = {buffer_at(0, k), get_num_channels() > 1 ? buffer_at(1, k) : nullptr};
        try {
            reader->get_audio_samples(track_index, first_sample + k, count_held - k, targets);
        } catch (...) {
            // The window must not count samples that were never filled.
            count_held = 0;
            throw;
        }
    }
    return buffers[channel].data() + (s - first_sample);
}

void qt_ipc_time_audio::read_samples(int32_t first, int32_t count)
{
    if (count < 0 || count > capacity || buffers[0].empty())
        return;
    int16_t* targets[2] = {buffer_at(0, 0), get_num_channels() > 1 ? buffer_at(1, 0) : nullptr};
    reader->get_audio_samples(track_index, first, count, targets);
}
