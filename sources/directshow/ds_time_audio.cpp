/*
 * Serves 16-bit samples out of a window that slides over the file's audio stream. prepare opens
 * the stream and allocates the buffers; after that get_data finds a request in the window, pulls
 * blocks through read_block until the window reaches it, or starts the stream over. The window is
 * cache_length samples from stream position cache_start on, and positions below zero stand for
 * silence. extend_cache moves both channels together, so one pair of numbers describes them.
 * Failures are thrown, and a half-finished prepare is undone by release_streams.
 */
#include "sources/directshow/ds_time_audio.h"

#include "base/audio_exception.h"
#include "base/error_hook.h"
#include "framework/kx_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int64_t stream_units = 10000000;
// Rates beyond any sound file's: a header claiming more is damaged, and the cache (six
// seconds a channel) is never sized from it.
constexpr int32_t highest_rate = 768000;
// A slide leaves cache_seconds minus slide_seconds, three seconds, in use, and a request spans at
// most one, so a block of up to two seconds cannot push the request's first sample out of the
// window.
constexpr int32_t cache_seconds = 6;
constexpr int32_t slide_seconds = 3;

int32_t clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

ds_time_audio::ds_time_audio(const char* path) : file_name(path) {}

ds_time_audio::~ds_time_audio() { release_streams(); }

int32_t ds_time_audio::samples_of_duration(int64_t duration, int32_t rate)
{
    if (duration <= 0 || rate <= 0) return 0;
    // Quotient and remainder by 10,000,000 keep every product inside 64 bits.
    const int64_t whole = duration / stream_units, part = duration % stream_units;
    // At 44100 Hz 15,000,000 units split into one whole second and 5,000,000 left over: 44100 +
    // 22050 = 66150 samples.
    return clamp32(whole * rate + (part * rate + stream_units / 2) / stream_units);
}

int64_t ds_time_audio::samples_of_time(int64_t t, int64_t scale, int64_t rate)
{
    if (scale <= 0) return 0;
    // 900 at scale 600 and 48000 Hz gives 48000 + (300 * 48000 + 300) / 600 = 72000.
    return (t / scale) * rate + ((t % scale) * rate + scale / 2) / scale;
}

int16_t ds_time_audio::get_sample_size()
{
    // Until a stream has been opened block_align is 0 and the answer is 16. Afterwards it is the
    // stored size: a mono frame of 1 byte gives 8, although get_data hands out 16 bits.
    if (channels == 0 || block_align == 0) return 16;
    return int16_t(block_align * 8 / channels);
}

bool ds_time_audio::open_streams()
{
    ds_wave_format format;
    int64_t duration = 0;
    const bool opened = ds_mms_create(ds_primary_audio, &multimedia_stream) == ds_ok &&
                        ds_mms_open_file(multimedia_stream, file_name.c_str()) == ds_ok &&
                        ds_mms_get_duration(multimedia_stream, &duration) == ds_ok &&
                        ds_audio_get_format(multimedia_stream, &format) == ds_ok;
    if (!opened || format.samples_per_sec <= 0 || format.samples_per_sec > highest_rate || format.block_align <= 0) {
        ds_mms_release(multimedia_stream);
        multimedia_stream = nullptr;
        return false;
    }
    // The members are set only after the checks, so a failed open leaves earlier values alone, and
    // read_block can divide by block_align.
    channels = format.channels;
    block_align = format.block_align;
    sample_rate = format.samples_per_sec;
    limit = format.samples_per_sec;
    total_samples = available_samples = samples_of_duration(duration, sample_rate);
    // The cache starts out holding the silence before the first sample.
    cache_length = cache_seconds * sample_rate;
    cache_start = -cache_length;
    return true;
}

bool ds_time_audio::probe()
{
    // open_streams overwrites multimedia_stream, so a stream that is still open has to go first.
    release_streams();
    const bool ok = open_streams();
    release_streams();
    return ok;
}

void ds_time_audio::prepare()
{
    if (sample) return;
    if (!open_streams())
        KX_THROW(audio_exception, -1, "ds_time_audio", "ds_time_audio::prepare: the sound of %s cannot be opened",
                 file_name.c_str());
    try {
        cache_capacity = cache_length;
        channel_buffers[0].assign(size_t(cache_capacity), 0);
        // The second buffer stays empty unless the sound is stereo, and extend_cache skips empty
        // buffers.
        if (channels == 2) channel_buffers[1].assign(size_t(cache_capacity), 0);
    } catch (const std::bad_alloc&) {
        release_streams();
        throw;
    }
    if (ds_audio_allocate_sample(multimedia_stream, &sample) != ds_ok) {
        release_streams();
        KX_THROW(audio_exception, -108, "ds_time_audio", "ds_time_audio::prepare: no sample for the sound of %s",
                 file_name.c_str());
    }
    apply_range();
    ds_mms_seek(multimedia_stream, 0);
}

void ds_time_audio::release_streams()
{
    // Swapping with a fresh vector gives the memory back, which clear() need not do.
    for (std::vector<int16_t>& buffer : channel_buffers) std::vector<int16_t>().swap(buffer);
    ds_audio_release_sample(sample);
    sample = nullptr;
    ds_mms_release(multimedia_stream);
    multimedia_stream = nullptr;
}

void ds_time_audio::apply_range()
{
    available_samples = total_samples;
    range_offset = 0;
    kx_source* source = get_owner();
    if (!source || !source->get_user_config().range_enabled) return;
    const kx_source::user_config& user = source->get_user_config();
    const int64_t scale = source->get_timescale();
    if (scale <= 0) return;
    const int64_t in = std::max<int64_t>(samples_of_time(user.range_start, scale, sample_rate), 0);
    // The end is held between the in point and the stream's length, so a range starting past the
    // sound is empty, not negative. Start 300 and end 900 at scale 600 and 48000 Hz give an offset
    // of 24000 and 48000 samples.
    const int64_t end = std::max(std::min<int64_t>(samples_of_time(user.range_end, scale, sample_rate), total_samples), in);
    available_samples = clamp32(end - in);
    range_offset = clamp32(in);
}

void ds_time_audio::restart_stream()
{
    // Slides shorten the window, so it is set back to its full length, which the buffers still
    // hold.
    cache_length = cache_seconds * sample_rate;
    cache_start = -cache_length;
    for (std::vector<int16_t>& buffer : channel_buffers) std::fill(buffer.begin(), buffer.end(), int16_t(0));
    ds_mms_seek(multimedia_stream, 0);
}

// The returned pointer leads into the cache, so its samples hold only until a later call moves,
// refills or releases the window.
const int16_t* ds_time_audio::get_data(int32_t start, int32_t count, int16_t channel)
{
    if (!sample)
        KX_THROW(audio_exception, -50, "ds_time_audio", "ds_time_audio::get_data: the sound of %s is not open",
                 file_name.c_str());
    if (count < 0 || count > limit)
        KX_THROW(audio_exception, -50, "ds_time_audio", "ds_time_audio::get_data: %ld samples asked, the limit is %ld",
                 static_cast<long>(count), static_cast<long>(limit));
    const int64_t p = int64_t(start) + range_offset;
    const int64_t end = p + count;
    if (!(cache_start <= p && end <= int64_t(cache_start) + cache_length)) {
        if (p < cache_start) restart_stream();
        while (int64_t(cache_start) + cache_length < end) {
            if (!read_block()) break;
        }
    }
    // The stream has ended short of the request: zeros stand in for the rest.
    if (int64_t(cache_start) + cache_length < end) extend_cache(int32_t(end - cache_start - cache_length), true);
    const std::vector<int16_t>& buffer = channel_buffers[channel != 0 && channels == 2 ? 1 : 0];
    if (p < cache_start) {
        // Only a request wholly before the cache's silence gets here.
        static const std::vector<int16_t> silence(size_t(highest_rate), 0);
        // Long enough for any request, because limit never exceeds highest_rate.
        return silence.data();
    }
    return buffer.data() + (p - cache_start);
}

bool ds_time_audio::read_block()
{
    const int32_t result = ds_audio_update(sample);
    if (result == ds_end_of_stream) return false;
    if (result < 0) read_failed(result);
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    ds_audio_get_info(sample, &data, &bytes);
    const int32_t n = int32_t(bytes / uint32_t(block_align));
    // The block's position in the stream is fixed before extend_cache shifts cache_start;
    // afterwards the difference of the two is its index in the buffers.
    const int32_t q = std::max(cache_start + cache_length, 0);
    extend_cache(n, false);
    copy_block(data, n, q - cache_start);
    return true;
}

// Sample frames of the block go to the cache from index `first_index` on; frames that fall
// outside the window (a block longer than the window keeps) are dropped.
void ds_time_audio::copy_block(const uint8_t* data, int32_t frames, int32_t first_index)
{
    int16_t* left = channel_buffers[0].data();
    int16_t* right = channels == 2 ? channel_buffers[1].data() : nullptr;
    const int32_t from = std::max(0, -first_index);
    const int32_t to = std::min(frames, cache_length - first_index);
    // Unsigned bytes centre on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    auto from_byte = [](uint8_t b) { return int16_t((int32_t(b) - 128) * 256); };
    auto from_word = [](const uint8_t* p) {
        int16_t v;
        // A sample's address need not be aligned for int16_t, so its bytes are copied out.
        std::memcpy(&v, p, 2);
        return v;
    };
    for (int32_t i = from; i < to; ++i) {
        const uint8_t* frame = data + size_t(i) * size_t(block_align);
        const int32_t at = first_index + i;
        if (channels == 1 && block_align == 1) {
            left[at] = from_byte(frame[0]);
        } else if (channels == 1 && block_align == 2) {
            left[at] = from_word(frame);
        } else if (channels == 2 && block_align == 2) {
            left[at] = from_byte(frame[0]);
            right[at] = from_byte(frame[1]);
        } else if (channels == 2 && block_align == 4) {
            left[at] = from_word(frame);
            right[at] = from_word(frame + 2);
        }
    }
}

void ds_time_audio::extend_cache(int32_t n, bool zero_fill)
{
    // After a slide there is spare capacity at the end; it is used up before anything moves.
    while (cache_length < cache_capacity && n > 0) {
        const int32_t k = std::min(n, cache_capacity - cache_length);
        if (zero_fill)
            for (std::vector<int16_t>& buffer : channel_buffers)
                if (!buffer.empty()) std::fill_n(buffer.begin() + cache_length, k, int16_t(0));
        cache_length += k;
        n -= k;
    }
    if (n == 0) return;
    // The window slides on by the missing samples and three seconds more, so that the next
    // three seconds of blocks fit without another move.
    const int32_t h = slide_seconds * sample_rate;
    for (std::vector<int16_t>& buffer : channel_buffers) {
        if (buffer.empty()) continue;
        // At 48000 Hz the first block of 48000 samples finds a full window of 288000 starting at
        // -288000. Of it 96000 samples are kept, cache_start becomes -96000 and cache_length
        // 144000, so the block lands at index 96000 and the window ends at 48000.
        if (int64_t(n) + h < cache_length) {
            const int32_t keep = cache_length - n - h;
            std::memmove(buffer.data(), buffer.data() + (cache_length - keep), size_t(keep) * sizeof(int16_t));
            if (zero_fill) std::fill_n(buffer.begin() + keep, n + h, int16_t(0));
        } else if (zero_fill) {
            std::fill_n(buffer.begin(), cache_length - h, int16_t(0));
        }
    }
    cache_start = clamp32(int64_t(cache_start) + n + h);
    cache_length -= h;
}

// A block that cannot be read is reported once, naming the file and the place, and ends the
// job: silence in its place would leave a gap in an output reported done.
void ds_time_audio::read_failed(int32_t result)
{
    // The end of the window is where the unread block would have begun.
    const double seconds = sample_rate > 0 ? double(int64_t(cache_start) + cache_length) / sample_rate : 0.0;
    char text[600];
    std::snprintf(text, sizeof text, "The sound of \"%s\" cannot be read at %.2f seconds: the file is damaged.",
                  file_name.c_str(), seconds);
    error_report_text(int16_t(result), text);
    KX_THROW(audio_exception, -999, "ds_time_audio", "ds_time_audio::get_data: %s", text);
}
