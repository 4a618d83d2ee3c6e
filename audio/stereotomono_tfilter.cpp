/*
 * Averages every upstream channel into one. init reads the upstream's channel count and makes one
 * input buffer per channel plus the output; get_data fills each input through read_upstream, then
 * averages them sample by sample. There are no settings to keep, so set_config only rebuilds the
 * buffers.
 */
#include "audio/stereotomono_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"

#include <new>

int32_t stereotomono_tfilter::config::write(std::ostream& stream) const
{
    if (!stream)
        KX_THROW(audio_exception, -36, "stereotomono_tfilter", "stereotomono_tfilter::config::write: write error");
    return 0;
}

int32_t stereotomono_tfilter::config::read(std::istream& stream)
{
    if (!stream)
        KX_THROW(audio_exception, -36, "stereotomono_tfilter", "stereotomono_tfilter::config::read: read error");
    return 0;
}

audio_config* stereotomono_tfilter::get_config()
{
    return audio_copy_config(config(), "stereotomono_tfilter::get_config: out of memory", "stereotomono_tfilter");
}

// The argument is not looked at, so null passes too. Running release and init again sizes the
// inputs for the upstream's present channel count.
void stereotomono_tfilter::set_config(const audio_config* /*configuration*/)
{
    release();
    init();
}

int32_t stereotomono_tfilter::read_config(std::istream& stream)
{
    config fresh;
    // A failed stream throws here, before set_config empties the buffers.
    fresh.read(stream);
    set_config(&fresh);
    return 0;
}

// The mix divides by the channel count: an upstream without channels is refused.
void stereotomono_tfilter::init()
{
    limit = standard_limit();
    const int16_t tracks = upstream->get_num_channels();
    if (tracks < 1)
        KX_THROW(audio_exception, -50, "stereotomono_tfilter", "stereotomono_tfilter::init: the upstream has no channel");
    try {
        inputs.assign(static_cast<size_t>(tracks), std::vector<int16_t>(static_cast<size_t>(limit)));
        output.assign(static_cast<size_t>(limit), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "stereotomono_tfilter::init(): out of memory", "stereotomono_tfilter", __LINE__);
    }
}

void stereotomono_tfilter::release()
{
    output = {};
    inputs = {};
}

const int16_t* stereotomono_tfilter::get_data(int32_t start, int32_t count, int16_t /*channel*/)
{
    audio_check_request("stereotomono_tfilter", count, limit);
    const auto tracks = static_cast<int32_t>(inputs.size());
    for (int32_t t = 0; t < tracks; ++t)
        read_upstream(inputs[static_cast<size_t>(t)].data(), start, count, static_cast<int16_t>(t));
    for (int32_t i = 0; i < count; ++i) {
        // The sum cannot overflow: at most 32767 channels of -32768 give -1,073,709,056. An
        // average of 16-bit samples fits 16 bits, so no limiting is needed; -3 and 0 give -3 / 2 =
        // -1.
        int32_t sum = 0;
        for (int32_t t = 0; t < tracks; ++t)
            sum += inputs[static_cast<size_t>(t)][static_cast<size_t>(i)];
        output[static_cast<size_t>(i)] = static_cast<int16_t>(sum / tracks);
    }
    return output.data();
}
