/*
 * Presents the reader's pictures and sound as two tracks counted from the source's in point. Each
 * call fetches the reader from the owning source, adds the in point to the requested position and
 * works in absolute stream time. Video moves the reader to a picture and copies it into the
 * caller's frame; sound is collected from the reader's window into a cache of one buffer per
 * channel. Both tracks share that reader, so its position can change between calls, and neither
 * track relies on finding it where it was left.
 */
#include "mpeg/pixeltools_tracks.h"

#include "base/audio_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/frame_time.h"
#include "framework/kx_alloc.h"
#include "framework/kx_source.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/yuv21_frame.h"
#include "framework/yuv22_frame.h"
#include "mpeg/pixeltools_rdr.h"

#include <algorithm>
#include <new>

namespace {

const char* video_name(uint8_t kind)
{
    switch (kind) {
    case 0: return "None";
    case 1: return "MPEG1";
    case 2: return "MPEG2";
    default: return "Unknown";
    }
}

const char* audio_name(uint8_t kind)
{
    switch (kind) {
    case 0: return "None";
    case 1: return "PCM";
    case 2: return "MPEG2 Layer 1";
    case 3: return "MPEG2 Layer 2";
    case 4: return "MPEG2 Layer 3";
    case 5: return "AC3";
    default: return "Unknown";
    }
}

pixeltools_rdr& reader_of(kx_source* owner)
{
    // The cast yields null for a reader of another type, so that case and a missing owner end in
    // the same exception.
    auto* r = owner ? dynamic_cast<pixeltools_rdr*>(owner->get_reader()) : nullptr;
    if (!r)
        throw kx_exception(-50, 0, "pixeltools: the track's source has no MPEG reader", kx_string(__FILE__), __LINE__);
    return *r;
}

// The in point of the owner's range (0 without a range).
int32_t in_point(kx_source* owner)
{
    const kx_source::user_config& user = owner->get_user_config();
    return user.range_enabled ? std::max(0, user.range_start) : 0;
}

// The length of the owner's range, or of the whole stream while the source is only analysed
// or has no range.
int32_t range_length(kx_source* owner, const pixeltools_rdr& r)
{
    const kx_source::user_config& user = owner->get_user_config();
    // Outside the initialized state the range is ignored and the length comes from last_time; its
    // -1 for an empty stream becomes 0.
    if (owner->get_state() != kx_source::initialized || !user.range_enabled)
        return std::max(0, r.last_time);
    // Both ends are held to the stream: a range from -50 to 400 with last_time 300 gives 300 - 0 =
    // 300. A reversed range gives 0.
    return std::max(0, std::min(user.range_end, r.last_time) - std::max(0, user.range_start));
}

}  // namespace

pixeltools_space_video::pixeltools_space_video(kx_source* owner)
{
    // The owner must be set first, because reader() finds the reader through it.
    set_owner(owner);
    const pixeltools_rdr& r = reader();
    // The formats are registered before get_info looks one of them up by type.
    yuv21_frame::register_format();
    yuv22_frame::register_format();
    const uint32_t type = r.info.chroma_format == 2 ? yuv21_frame::get_type() : yuv22_frame::get_type();
    out_info = frame_format::get_info(type, r.info.width, r.info.height, frame_insets(0));
}

pixeltools_space_video::~pixeltools_space_video() { uninit(); }

pixeltools_rdr& pixeltools_space_video::reader() { return reader_of(get_owner()); }

int32_t pixeltools_space_video::range_in() { return in_point(get_owner()); }

const char* pixeltools_space_video::get_compression_name() { return video_name(reader().info.video_kind); }

int32_t pixeltools_space_video::get_timescale() { return reader().time_scale; }

int32_t pixeltools_space_video::get_duration() { return range_length(get_owner(), reader()); }

int32_t pixeltools_space_video::get_frame_count() { return reader().time_to_frame(get_duration(), 0); }

video_config* pixeltools_space_video::get_config() { return new vid_rdr_cfg(0, 0); }

int32_t pixeltools_space_video::get_frame_duration() { return reader().get_frame_duration(0); }

void pixeltools_space_video::prepare_frame(space_frame& frame) { frame.allocate(kx_alloc::get_current(), nullptr); }

void pixeltools_space_video::get_frame(space_frame& frame)
{
    pixeltools_rdr& r = reader();
    const int32_t in = range_in();
    const int32_t first = r.time_to_frame(in, 0);
    // The requested time is read here, before set_frame_time replaces it. At 25 fps and scale
    // 2500, with in point 250 and time 130: first is 2 and n is 3 (380 / 100), so the frame is
    // labelled number 1, time 300 - 250 = 50, duration 100.
    const int32_t n = r.time_to_frame(std::max(0, frame.get_time_value()) + in, 0);
    frame.set_frame_time(frame_time(n - first, r.frame_to_time(n, 0) - in, r.get_frame_duration(0), r.time_scale));
    // Exact positioning makes decoder errors throw, so a failed decode is not passed off as the
    // requested picture.
    r.vgoto(r.frame_to_time(n, 0), true);
    // fill_frame writes through the frame's rows, so they are allocated first.
    prepare_frame(frame);
    r.fill_frame(frame);
}

void pixeltools_space_video::init(const video_config* configuration)
{
    const auto* settings = dynamic_cast<const vid_rdr_cfg*>(configuration);
    // A null or foreign configuration leaves the track as it was.
    if (!settings)
        return;
    uninit();
    base_video::init(settings);
    out_info.set_flags(int16_t(settings->option1));
    initialised = true;
}

pixeltools_time_audio::pixeltools_time_audio(kx_source* owner) { set_owner(owner); }

pixeltools_time_audio::~pixeltools_time_audio() { release(); }

pixeltools_rdr& pixeltools_time_audio::reader() { return reader_of(get_owner()); }

int32_t pixeltools_time_audio::range_in() { return in_point(get_owner()); }

const char* pixeltools_time_audio::get_compression_name() { return audio_name(reader().info.audio_kind); }

int16_t pixeltools_time_audio::get_num_channels() { return reader().info.channels; }

int32_t pixeltools_time_audio::get_rate(int16_t) { return reader().info.sample_rate; }

int32_t pixeltools_time_audio::get_num_samples(int16_t)
{
    pixeltools_rdr& r = reader();
    // The range's length is converted from time units to sample frames, so the number is the same
    // for every channel.
    return r.time_to_sample(range_length(get_owner(), r), 0);
}

void pixeltools_time_audio::init()
{
    release();
    try {
        // At least one buffer is made even for a channel count of 0, which keeps the channel clamp
        // in get_data valid.
        channel_buffers.assign(size_t(std::max<int16_t>(1, get_num_channels())), std::vector<int16_t>(size_t(limit)));
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "pixeltools_time_audio::init: out of memory", kx_string(__FILE__), __LINE__);
    }
}

void pixeltools_time_audio::release()
{
    std::vector<std::vector<int16_t>>().swap(channel_buffers);
    // Emptying the cache range together with the buffers stops get_data from answering out of
    // memory that is gone.
    cache_first = cache_count = 0;
}

const int16_t* pixeltools_time_audio::get_data(int32_t start, int32_t count, int16_t channel)
{
    pixeltools_rdr& r = reader();
    if (channel_buffers.empty())
        init();
    // A longer request is cut to the limit, the size of each buffer; the caller must not read more
    // than that from the result.
    count = std::clamp(count, 0, limit);
    channel = int16_t(std::clamp<int32_t>(channel, 0, int32_t(channel_buffers.size()) - 1));
    // 64 bits keep the sum of start and in point from overflowing.
    const int64_t s = int64_t(start) + r.time_to_sample(range_in(), 0);
    // With samples 1000 to 1999 cached, a request for 500 from 1500 returns the buffer at offset
    // 500 without touching the reader.
    if (cache_first <= s && s + count <= int64_t(cache_first) + cache_count)
        return channel_buffers[size_t(channel)].data() + (s - cache_first);
    cache_first = int32_t(s);
    // The count grows only as samples are written, so a throw below leaves the cache describing
    // just what it holds.
    cache_count = 0;
    // Positions before the stream are silent: for s = -300 and count 1000, 300 zeros are written
    // and reading goes on from sample 0.
    if (s < 0) {
        cache_count = int32_t(std::min<int64_t>(-s, count));
        for (std::vector<int16_t>& b : channel_buffers)
            std::fill_n(b.begin(), cache_count, 0);
    }
    if (cache_count < count) {
        const int32_t p = int32_t(s + cache_count);
        // A position inside the window, or directly at its end, needs no repositioning, so
        // successive runs continue decoding.
        if (p < r.audio_first || p > r.audio_first + r.audio_count)
            r.seekaud(p);
    }
    std::vector<int16_t*> out(channel_buffers.size());
    for (size_t c = 0; c < out.size(); ++c)
        out[c] = channel_buffers[c].data();
    while (cache_count < count) {
        // The window grows by at least one sample a step (sound, or silence at its end).
        while (s + cache_count >= int64_t(r.audio_first) + r.audio_count) {
            const int32_t before = r.audio_first + r.audio_count;
            r.nxt(2);
            // Without growth this loop would never end, for example after a decoder error that was
            // already stored.
            if (r.audio_first + r.audio_count <= before)
                throw audio_exception(-50, 0, "pixeltools_time_audio::get_data: the sound cannot be read", kx_string(__FILE__), __LINE__);
        }
        // Takes what the window still offers from this position, up to what is missing; a run that
        // crosses the window's end is gathered in several rounds.
        const int32_t n = int32_t(std::min<int64_t>(int64_t(r.audio_first) + r.audio_count - (s + cache_count), count - cache_count));
        r.copy_samples(out.data(), cache_count, int32_t(s + cache_count), n);
        cache_count += n;
    }
    // The pointer leads into the cache, so the samples last only until a call that misses the
    // cache, init or release.
    return channel_buffers[size_t(channel)].data();
}
