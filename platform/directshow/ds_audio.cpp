#include "platform/directshow/ds_internal.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

struct ds_audio_sample_rec {
    ds_mms stream = nullptr;
    // The block's bytes, kept in 16-bit storage so that 16-bit samples are aligned.
    std::vector<int16_t> block;
    uint32_t valid_bytes = 0;
};

namespace {

bool is_audio(ds_mms s) { return s && s->track && s->purpose == ds_primary_audio && s->sound; }

// Sound the decoder skipped shows as a stretch that stands later, counted from where the first
// one stood, than the samples handed out so far; a few samples of slack cover time stamps
// rounded to the millisecond.
bool skipped_sound(ds_mms s, int64_t position)
{
    if (position < 0) return false;
    if (s->first_position < 0) s->first_position = position;
    const int64_t slack = std::max<int64_t>(2, s->rate / 250);
    return position - s->first_position > s->delivered + s->dropped + slack;
}

// Drops the pending sample frames that come before the track's presentation start, counted
// from the first one decoded.
void drop_before_start(ds_mms s)
{
    const int64_t start = av_rescale(ds_presentation_shift(s->track), s->rate, s->track->media_scale);
    const int64_t frames = int64_t(s->pending.size()) / s->channels;
    const int64_t drop = std::clamp<int64_t>(start - s->delivered - s->dropped, 0, frames);
    s->pending_at = size_t(drop) * size_t(s->channels);
    s->dropped += drop;
}

// Decodes on until samples are pending; false at the end of the sound.
int32_t fill_pending(ds_mms s, bool* more)
{
    *more = true;
    while (s->pending_at >= s->pending.size()) {
        if (s->sound_ended) {
            if (ds_cut_short(s->track) && s->delivered < s->track->stated_length)
                return ds_fail(qt_err_codec_bad_data, "the sound ends before the length the file's header gives");
            *more = false;
            return ds_ok;
        }
        int64_t position = -1;
        bool at_end = false;
        s->pending_at = 0;
        if (int16_t error = qt_sound_converter_next(s->sound, s->movie, &s->pending, &position, &at_end)) return error;
        s->sound_ended = at_end;
        if (!s->pending.empty() && skipped_sound(s, position)) {
            const std::string detail = "sound is missing from sample " + std::to_string(s->delivered) + " to " +
                                       std::to_string(position) + ": the file is damaged";
            return ds_fail(qt_err_codec_bad_data, detail.c_str());
        }
        drop_before_start(s);
    }
    return ds_ok;
}

}  // namespace

int32_t ds_audio_get_format(ds_mms s, ds_wave_format* format)
{
    *format = ds_wave_format{};
    if (!is_audio(s)) return ds_fail(tb_err_param, "the sound stream is not open");
    format->channels = s->channels;
    format->samples_per_sec = s->rate;
    format->bits_per_sample = s->bits;
    format->block_align = int16_t(s->channels * s->bits / 8);
    return ds_ok;
}

int32_t ds_audio_allocate_sample(ds_mms s, ds_audio_sample* out)
{
    *out = nullptr;
    if (!is_audio(s)) return ds_fail(tb_err_param, "the sound stream is not open");
    *out = new (std::nothrow) ds_audio_sample_rec;
    if (!*out) return ds_fail(tb_err_memfull, "out of memory");
    (*out)->stream = s;
    return ds_ok;
}

int32_t ds_audio_update(ds_audio_sample a)
{
    const ds_mms s = a->stream;
    a->valid_bytes = 0;
    bool more = true;
    if (int32_t error = fill_pending(s, &more)) return error;
    if (!more) return ds_end_of_stream;
    // At most a second a block.
    const size_t frames = std::min<size_t>((s->pending.size() - s->pending_at) / size_t(s->channels), size_t(s->rate));
    const size_t values = frames * size_t(s->channels);
    const int16_t* from = s->pending.data() + s->pending_at;
    try {
        a->block.resize(values);
    } catch (const std::bad_alloc&) {
        return ds_fail(tb_err_memfull, "out of memory");
    }
    if (s->bits == 8) {
        // 8-bit files come as they are stored: offset binary, which the 16-bit decode holds
        // exactly in its high byte.
        auto* bytes = reinterpret_cast<uint8_t*>(a->block.data());
        for (size_t i = 0; i < values; ++i) bytes[i] = uint8_t((from[i] >> 8) + 128);
        a->valid_bytes = uint32_t(values);
    } else {
        std::memcpy(a->block.data(), from, values * sizeof(int16_t));
        a->valid_bytes = uint32_t(values * sizeof(int16_t));
    }
    s->pending_at += values;
    s->delivered += int64_t(frames);
    return ds_ok;
}

int32_t ds_audio_get_info(ds_audio_sample a, const uint8_t** data, uint32_t* valid_bytes)
{
    *data = reinterpret_cast<const uint8_t*>(a->block.data());
    *valid_bytes = a->valid_bytes;
    return ds_ok;
}

void ds_audio_release_sample(ds_audio_sample a) { delete a; }
