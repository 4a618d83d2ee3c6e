/*
 * Serves runs of 16-bit samples from a window that slides forward over a movie's sound. analyze
 * must come first, since it learns the channels, rate and track end from the engine; init then
 * sizes the window and trims the lengths to the in and out points. get_data turns a caller's
 * offset into a movie position and, when the window does not cover it, has do_read append sound or
 * zeros at the window's end. Each append advances buf_offset_samples, the movie position of the
 * window's first sample.
 */
#include "framework/qt_time_audio.h"

#include "base/error_hook.h"
#include "base/tenk.h"
#include "base/audio_exception.h"
#include "framework/audio_prep.h"
#include "framework/audio_request.h"
#include "framework/kx_source.h"
#include "framework/qt_engine_input.h"
#include "platform/quicktime/qt_movie.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

qt_engine_input& audio_engine() { return qt_engine_input_services(); }

int32_t movie_time_scale() { return audio_engine().time_scale ? audio_engine().time_scale() : 600; }
int32_t movie_duration() { return audio_engine().duration ? audio_engine().duration() : 0; }

// scale_time: the nearest unit of another time scale, computed wide.
int32_t scale_time(int64_t t, int64_t a, int64_t b)
{
    if (a <= 0) return int32_t(t);
    // Whole multiples of a are scaled apart from the remainder, which keeps the products small,
    // and a / 2 rounds the remainder's share: 1 unit of 600 at 44100 gives (44100 + 300) / 600 =
    // 74.
    return int32_t((t / a) * b + ((t % a) * b + a / 2) / a);
}

[[noreturn]] void out_of_memory()
{
    throw audio_exception(-108, -1, kx_string("qt_time_audio::init: out of memory"), kx_string("qt_time_audio"), __LINE__);
}

}  // namespace

qt_time_audio::~qt_time_audio()
{
    release();
    if (audio_engine().audio_in_close) audio_engine().audio_in_close();
}

int32_t qt_time_audio::get_num_samples(int16_t channel)
{
    return channel >= 0 && size_t(channel) < lengths.size() ? lengths[size_t(channel)] : 0;
}

int32_t qt_time_audio::get_rate(int16_t channel)
{
    return channel >= 0 && size_t(channel) < rates.size() ? rates[size_t(channel)] : 0;
}

// analyze sets the limit to one second of samples; this replaces it with the general maximum.
void qt_time_audio::reset() { limit = audio_max_request; }

void qt_time_audio::analyze()
{
    // A missing setup hook counts as a failure, which leaves the track with no channels.
    int16_t err = audio_engine().audio_in_setup ? audio_engine().audio_in_setup() : -1;
    int16_t sound_tracks = audio_engine().sound_count ? audio_engine().sound_count() : 0;
    if (err != 0) {
        // A sound track the converter cannot take is said so, and the track stays silent
        // with no channels rather than reading rates it never got.
        if (sound_tracks > 0) {
            error_report_text(err, "qt_time_audio::analyze: the movie's sound cannot be converted to 16-bit samples.");
        }
        channels = 0;
        compression_name[0] = 0;
        return;
    }
    if (sound_tracks < 1) {
        channels = 0;
        return;
    }
    kx_source* source = get_owner();
    if (source && source->get_source_config().mode[kx_track::audio] != 1) return;
    qt_engine_track sound = audio_engine().first_sound();
    // The format code is unpacked from its high byte down, so 0x74776F73 becomes "twos".
    for (int i = 0; i < 4; ++i) compression_name[i] = char(sound.format >> (24 - 8 * i));
    compression_name[4] = 0;
    channels = sound.stereo ? 2 : 1;
    sample_size = sound.sample_size;
    try {
        int32_t rate = fixed_to_rate_hz(audio_in_get_sample_rate());
        // The rates must be stored before the track end is worked out, because in_point_samples
        // reads rates[0] and answers 0 while rates is empty.
        rates.assign(size_t(channels), rate);
        limit = rate;
        int32_t end = scale_time(movie_duration(), movie_time_scale(), rate);
        // The sound ends where its own track does, not with a longer picture track: reading on
        // would give silence the source does not hold.
        if (sound.track && end > 0) {
            const int64_t track_end = int64_t(scale_time(qt_track_duration(sound.track), movie_time_scale(), rate)) -
                                      in_point_samples();
            if (track_end >= 0 && track_end < end) end = int32_t(track_end);
        }
        lengths.assign(size_t(channels), end);
        // ends keeps the untrimmed end, so init can work out lengths afresh each time it runs.
        ends.assign(size_t(channels), end);
    } catch (const std::bad_alloc&) {
        release();
        out_of_memory();
    }
}

// The in point in samples at the track's rate: floor(in x r / u), computed exactly.
int64_t qt_time_audio::in_point_samples()
{
    kx_source* source = get_owner();
    if (!source || rates.empty() || !source->get_user_config().range_enabled) return 0;
    int64_t u = source->get_timescale();
    if (u <= 0) return 0;
    // The unsigned 64-bit product cannot overflow. A range start of 1001 at timescale 30000 and
    // 44100 Hz gives 1471.
    return int64_t(uint64_t(uint32_t(source->get_user_config().range_start)) * uint64_t(rates[0]) / uint64_t(u));
}

void qt_time_audio::init()
{
    if (channels == 0 || rates.empty()) return;
    buf_size_samples = 7 * rates[0];
    // This position lies so far down that the first ordinary request misses the window and goes to
    // do_read.
    buf_offset_samples = empty_window;
    // The window itself is made by the first read: a job that never asks for sound (a still,
    // a picture-only output) does not clear seven seconds of it.
    window_wanted = true;
    margin = 44100;
    for (size_t c = 0; c < lengths.size(); ++c) lengths[c] = ends[c];
    kx_source* source = get_owner();
    if (!source || !source->get_user_config().range_enabled) return;
    int64_t u = source->get_timescale();
    if (u <= 0) return;
    const kx_source::user_config& user = source->get_user_config();
    int64_t in = int64_t(uint64_t(uint32_t(user.range_start)) * uint64_t(rates[0]) / uint64_t(u));
    int64_t out = int64_t(uint64_t(uint32_t(user.range_end)) * uint64_t(rates[0]) / uint64_t(u));
    for (size_t c = 0; c < lengths.size(); ++c) {
        if (ends[c] < out) out = ends[c];
        // With in at 44100, out at 132300 and the sound ending at 441000, the length is 88200; an
        // in point past the out point gives 0.
        lengths[c] = int32_t(std::max<int64_t>(out - in, 0));
    }
}

void qt_time_audio::release()
{
    // Assigning {} would pick the initializer-list assignment, which empties a vector but keeps
    // its storage: a finished item's seven seconds of sound would stay held until the program ends.
    std::vector<int16_t>().swap(cache[0]);
    std::vector<int16_t>().swap(cache[1]);
    std::vector<int16_t>().swap(silence);
    // With the window empty and no longer wanted, get_data answers silence until init runs again.
    // Pointers it returned earlier are invalid from here on.
    buf_offset_samples = empty_window;
    window_wanted = false;
}

bool qt_time_audio::make_window()
{
    if (!cache[0].empty())
        return true;
    if (!window_wanted || buf_size_samples <= 0)
        return false;
    try {
        // If the second channel cannot be allocated, release also drops the first, so a filled
        // cache[0] is enough to show that the whole window exists.
        for (int32_t c = 0; c < channels && c < 2; ++c) cache[c].assign(size_t(buf_size_samples), 0);
    } catch (const std::bad_alloc&) {
        release();
        out_of_memory();
    }
    return true;
}

const int16_t* qt_time_audio::get_data(int32_t offset, int32_t count, int16_t channel)
{
    if (channels == 0 || !make_window()) {
        // A track without sound (or not initialised) answers silence.
        if (silence.size() < size_t(std::max(count, 0))) silence.assign(size_t(count), 0);
        return silence.data();
    }
    // The caller gets one contiguous pointer into the window, so a run longer than the window
    // cannot be answered.
    if (count < 0 || count > buf_size_samples || channel < 0 || channel >= channels) {
        throw audio_exception(-50, 0,
                              kx_exception_message("qt_time_audio::get_data: %d samples of channel %d asked for, "
                                                   "the window holds %d of %d channels",
                                                   count, channel, buf_size_samples, channels),
                              kx_string("qt_time_audio"), __LINE__);
    }
    int64_t s = int64_t(offset) + in_point_samples();
    // A run ending exactly at the window's end counts as a miss, but do_read then finds nothing to
    // append and the window stays as it is.
    bool hit = s >= buf_offset_samples && s + count < int64_t(buf_offset_samples) + buf_size_samples;
    if (!hit) {
        // The window only slides forward, so going back means dropping it and reading again from
        // an earlier position.
        if (s < buf_offset_samples) {
            buf_offset_samples = empty_window;
            for (auto& c : cache) std::fill(c.begin(), c.end(), int16_t(0));
        }
        do_read(s + count, channel);
    }
    if (channel > 1) return nullptr;
    return cache[channel].data() + (s - buf_offset_samples);
}

void qt_time_audio::do_read(int64_t e, int16_t c)
{
    const int64_t size = buf_size_samples;
    const int64_t rate = rates[size_t(c)];
    // A far jump skips the gap instead of reading through it. At 44100 Hz with e = 441000 the
    // window moves to -220500, so its end is 88200 and reading resumes there.
    if (e > int64_t(buf_offset_samples) + 2 * size + margin) buf_offset_samples = int32_t(e - 2 * size - margin);
    // Each pass appends at least one sample at p, the window's end, so the loop comes to a stop.
    while (int64_t(buf_offset_samples) + size < e) {
        int64_t p = int64_t(buf_offset_samples) + size;
        if (p < 0) {
            fill_zeros(std::min<int64_t>(e, 0) - p);
        } else if (p >= ends[size_t(c)]) {
            fill_zeros(e - p);
        } else {
            int64_t needed = e - p;
            // Short needs are read ahead: 1000 missing samples at 44100 Hz fetch 88200, so the
            // next sequential requests hit the window. Longer needs are taken in pieces of at most
            // the window less the margin.
            int64_t n = 2 * rate > needed ? 2 * rate : std::min(needed, size - margin);
            // At low rates seven seconds do not exceed the margin: still read a positive run
            // that the window can hold.
            if (n <= 0) n = std::min(needed, size);
            n = std::min(n, size);
            // The run stops at the end of the sound, and the next pass fills what remains with
            // zeros.
            if (p + n >= ends[size_t(c)]) n = ends[size_t(c)] - p;
            int32_t start = scale_time(p, rate, movie_time_scale());
            int32_t length = scale_time(n, rate, movie_time_scale());
            int16_t err = audio_engine().audio_in_read_chunk ? audio_engine().audio_in_read_chunk(start, length) : 0;
            int32_t k = audio_engine().audio_in_frame_count ? audio_engine().audio_in_frame_count() : 0;
            // Delivered frames are used even when an error came with them. Their number may differ
            // from n, and the window advances by what arrived.
            if (k > 0 && audio_in_get_sample_ptr()) {
                copy_data(int32_t(std::min<int64_t>(k, size)));
            } else if (err != 0) {
                // Sound that cannot be read is an error, never silence in its place.
                throw audio_exception(err, 0,
                                      kx_exception_message("qt_time_audio::do_read: the movie's sound could not be read "
                                                           "at %d for %d (movie time)", start, length),
                                      kx_string("qt_time_audio"), __LINE__);
            } else {
                // No frames and no error count as silence, which also keeps the loop moving.
                fill_zeros(n);
            }
        }
    }
}

void qt_time_audio::copy_data(int32_t k)
{
    // Shifting first frees the last k places of the window, where the new samples go; k must not
    // exceed the window size.
    shift_buffers(k);
    const int16_t* in = audio_in_get_sample_ptr();
    size_t at = size_t(buf_size_samples - k);
    if (channels == 2) {
        for (int32_t i = 0; i < k; ++i) {
            // Stereo input alternates the two channels, so frame i sits at 2 * i and 2 * i + 1.
            cache[0][at + i] = in[2 * i];
            cache[1][at + i] = in[2 * i + 1];
        }
    } else {
        std::memcpy(cache[0].data() + at, in, size_t(k) * sizeof(int16_t));
    }
}

void qt_time_audio::shift_buffers(int32_t k)
{
    for (int32_t c = 0; c < channels && c < 2; ++c) {
        std::vector<int16_t>& b = cache[c];
        // The ranges overlap whenever more than k samples are kept, hence memmove. The freed tail
        // is zeroed, which lets fill_zeros append silence by shifting alone.
        std::memmove(b.data(), b.data() + k, size_t(buf_size_samples - k) * sizeof(int16_t));
        std::fill(b.end() - k, b.end(), int16_t(0));
    }
    buf_offset_samples += k;
}

void qt_time_audio::fill_zeros(int64_t k)
{
    // From a full window length upwards no old sample survives, so the position jumps and the
    // buffers are cleared without moving anything.
    if (k < buf_size_samples) {
        shift_buffers(int32_t(k));
        return;
    }
    buf_offset_samples = int32_t(buf_offset_samples + k);
    for (auto& c : cache) std::fill(c.begin(), c.end(), int16_t(0));
}
