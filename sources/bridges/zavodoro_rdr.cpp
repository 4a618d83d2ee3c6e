/*
 * Asks an editing application's plug-in for records, sound, pictures and markers through two
 * shared memory blocks and two semaphores. A request is written as 32-bit words at the start of
 * the parameter block and announced on sem_a; sem_b signals the reply, which is read from the same
 * block and, for bulk data, gives an offset into the data block. The constructor fetches the
 * timeline's records and checks them before the conversions may divide by them. One request is
 * outstanding at a time, a frame asked for ahead included, and after a failed wait `broken`
 * refuses further ones.
 */
#include "sources/bridges/zavodoro_rdr.h"

#include "base/kx_exception.h"
#include "sources/bridges/kx_bridge_wait.h"
#include "platform/win/win.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace {

const char* const nle_data_name = "QVR_PRM_NLE_DATA_MEM";
const char* const nle_param_name = "QVR_PRM_NLE_PARAM_MEM";
const char* const nle_sem_a_name = "QVR_PRM_NLE_SEM_A";
const char* const nle_sem_b_name = "QVR_PRM_NLE_SEM_B";

// Request codes, sent as word 0 of a request.
enum : int32_t {
    nle_req_audio_data = 0,
    nle_req_aud_info = 1,
    nle_req_video_frame = 2,
    nle_req_vid_info = 3,
    nle_req_gen_info = 4,
    nle_req_event = 6,
    nle_req_evt_info = 7,
    nle_req_close = 9,
};

constexpr int64_t nle_max_31 = std::numeric_limits<int32_t>::max();

// Built byte by byte, lowest first, so neither alignment nor the host's byte order matters: 58 02
// 00 00 (hex) reads as 600.
int32_t nle_get(const uint8_t* block, size_t word)
{
    const uint8_t* p = block + 4 * word;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void nle_put(uint8_t* block, size_t word, int32_t value)
{
    uint8_t* p = block + 4 * word;
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The order of this list is the layout in the shared block. dat_req_from_block reads the reply by
// the same positions, so the two must change together.
void dat_req_to_words(const dat_req& r, int32_t* w)
{
    const int32_t words[dat_req_words] = {r.request,   r.unused_4,     r.data_offset, r.data_address, r.unused_16,
                                          r.first_sample, r.sample_count, r.channel,  r.frame,        r.row_bytes,
                                          r.unused_40, r.event_index,  r.unused_48,   r.unused_52};
    for (size_t i = 0; i < dat_req_words; ++i)
        w[i] = words[i];
}

dat_req dat_req_from_block(const uint8_t* b)
{
    dat_req r;
    r.request = nle_get(b, 0);
    r.unused_4 = nle_get(b, 1);
    r.data_offset = nle_get(b, 2);
    r.data_address = nle_get(b, 3);
    r.unused_16 = nle_get(b, 4);
    r.first_sample = nle_get(b, 5);
    r.sample_count = nle_get(b, 6);
    r.channel = nle_get(b, 7);
    r.frame = nle_get(b, 8);
    r.row_bytes = nle_get(b, 9);
    r.unused_40 = nle_get(b, 10);
    r.event_index = nle_get(b, 11);
    r.unused_48 = nle_get(b, 12);
    r.unused_52 = nle_get(b, 13);
    return r;
}

}  // namespace

// The 128-bit product cannot overflow; the quotient is cut towards zero, then to 32 bits. 1001 *
// 48000 / 30000 = 1601.6 gives 1601. A zero divisor gives 0.
int32_t zavodoro_rdr::muldiv(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return 0;
    const __int128 q = static_cast<__int128>(a) * b / c;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q)));
}

zavodoro_rdr::zavodoro_rdr() : src_rdr(nullptr)
{
    limit_ms = kx_bridge_reply_limit_ms();
    if (!open_shares())
        throw kx_exception(-36, -1, "zavodoro_source::zavodoro_source(): could not open shares", kx_string(__FILE__),
                           __LINE__);
    // The destructor does not run for a constructor that throws, so the shares are closed here.
    try {
        // Must come before the first exchange: nle_get and nle_put do not check bounds.
        if (src_prms.get_size() < max_struct_size())
            fail("zavodoro_source::zavodoro_source()", "the parameter block holds fewer than 1048 bytes");
        fetch_info();
        check_info();
    } catch (...) {
        close_shares();
        throw;
    }
}

zavodoro_rdr::~zavodoro_rdr()
{
    // A frame asked for ahead is answered into the parameter block: its reply is taken first
    // (a short while at most), so that the plug-in does not write it over the end request.
    if (ahead_frame >= 0 && !broken) {
        ahead_frame = -1;
        sem_b.wait(std::min(limit_ms, 1000));
    }
    // The end request needs no reply; it is written only once the plug-in has taken the last
    // request, so that it never overwrites one the plug-in has not read.
    if (src_prms.is_open() && previous_request_taken()) {
        nle_put(src_prms.get_data(), 0, nle_req_close);
        sem_a.release();
        // No reply comes, and the plug-in reads the request word only after it has taken the
        // count: give it that moment (it may serve a new connection right after), but never
        // wait long for a plug-in that has gone.
        if (end_request_taken())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close_shares();
}

// All four or none: the chain stops at the first that fails, and those already open are closed
// again.
bool zavodoro_rdr::open_shares()
{
    if (src_data.open(nle_data_name) && src_prms.open(nle_param_name) && sem_b.open(nle_sem_b_name) &&
        sem_a.open(nle_sem_a_name))
        return true;
    close_shares();
    return false;
}

void zavodoro_rdr::close_shares()
{
    src_data.close();
    src_prms.close();
    sem_b.close();
    sem_a.close();
}

// Does not return, so the code after a failed check can rely on the condition tested.
void zavodoro_rdr::fail(const char* what, const char* why) const
{
    throw kx_exception(-36, 0, kx_exception_message("%s: %s", what, why), kx_string(__FILE__), __LINE__);
}

bool zavodoro_rdr::previous_request_taken()
{
    return kx_bridge_requests_taken(sem_a, limit_ms);
}

// Waits one second at most, or limit_ms if that is shorter, so that closing is not held up for the
// full limit.
bool zavodoro_rdr::end_request_taken()
{
    return kx_bridge_requests_taken(sem_a, std::min(limit_ms, 1000));
}

void zavodoro_rdr::exchange(const int32_t* words, size_t count, const char* what)
{
    // A reply still due for a frame asked for ahead would otherwise be taken as the answer to this
    // request, and later replies would all be one behind.
    settle_ahead(what);
    send(words, count, what);
    take_reply(what);
}

// Writes a request without waiting for its reply. Whoever calls it must take that reply through
// take_reply before the next send.
void zavodoro_rdr::send(const int32_t* words, size_t count, const char* what)
{
    if (broken)
        fail(what, "the editing application stopped answering an earlier request");
    if (!previous_request_taken()) {
        // Stays set: after a missed deadline a late reply could be mistaken for the answer to a
        // newer request.
        broken = true;
        fail(what, "the editing application did not take the previous request");
    }
    uint8_t* block = src_prms.get_data();
    for (size_t i = 0; i < count; ++i)
        nle_put(block, i, words[i]);
    // Released only once all the words are in the block, since the plug-in may read them from this
    // moment.
    sem_a.release();
}

// Waits for one reply and leaves its contents in the block. Both ways of waiting are given the
// same limit; a termination request changes only the message.
void zavodoro_rdr::take_reply(const char* what, bool expected_soon)
{
    if (!(expected_soon ? kx_bridge_take_reply(sem_b, limit_ms) : sem_b.wait(limit_ms))) {
        broken = true;
        fail(what, w32_termination_requested() ? "interrupted while waiting for the editing application"
                                               : "the editing application did not answer in time");
    }
}

// Takes the reply of a frame asked for ahead and drops it; does nothing when none is due.
void zavodoro_rdr::settle_ahead(const char* what)
{
    if (ahead_frame < 0)
        return;
    // Cleared before the wait, so that an exception does not leave the frame marked as due.
    ahead_frame = -1;
    take_reply(what);
}

// Four exchanges, each answered into the same block: the fields of one reply must be copied out
// before the next request. Nothing is judged here; check_info does that afterwards.
void zavodoro_rdr::fetch_info()
{
    const char* what = "zavodoro_source::zavodoro_source()";
    const uint8_t* b = src_prms.get_data();
    int32_t code = nle_req_gen_info;
    exchange(&code, 1, what);
    gen.time_scale = nle_get(b, 0);
    gen.frame_duration = nle_get(b, 1);
    gen.unused_8 = nle_get(b, 2);
    gen.first_frame = nle_get(b, 3);
    gen.end_frame = nle_get(b, 4);
    gen.preset[0] = nle_get(b, 5);
    gen.preset[1] = nle_get(b, 6);
    code = nle_req_aud_info;
    exchange(&code, 1, what);
    aud.has_audio = nle_get(b, 0);
    aud.sample_rate = static_cast<uint32_t>(nle_get(b, 1));
    aud.bits_per_sample = nle_get(b, 2);
    aud.unused_12 = nle_get(b, 3);
    aud.unused_16 = nle_get(b, 4);
    aud.stereo = nle_get(b, 5);
    aud.unused_24 = nle_get(b, 6);
    code = nle_req_vid_info;
    exchange(&code, 1, what);
    vid.has_video = nle_get(b, 0);
    vid.unused_4 = nle_get(b, 1);
    vid.width = nle_get(b, 2);
    vid.height = nle_get(b, 3);
    vid.unused_16 = nle_get(b, 4);
    code = nle_req_evt_info;
    exchange(&code, 1, what);
    evt.has_events = nle_get(b, 0);
    evt.unused_4 = nle_get(b, 1);
}

// Every conversion divides by the time scale, the frame duration or the sample rate, and the
// tracks size their buffers from the picture size: a record outside these bounds is refused
// rather than divided by zero, wrapped or allocated from.
void zavodoro_rdr::check_info() const
{
    const char* what = "zavodoro_source::zavodoro_source()";
    if (gen.time_scale <= 0)
        fail(what, "time_scale is not above 0");
    if (gen.frame_duration <= 0)
        fail(what, "frame_duration is not above 0");
    if (gen.end_frame < gen.first_frame)
        fail(what, "end_frame is before first_frame");
    // Taken in 64 bits, as the difference of two 32-bit values may not fit in 32. end_frame itself
    // is not counted: 100 to 250 is 150 frames.
    const int64_t frames = int64_t{gen.end_frame} - gen.first_frame;
    if (frames * gen.frame_duration > nle_max_31)
        fail(what, "the duration passes 2^31 - 1 time units");
    if (vid.has_video != 0 && vid.has_video != 1)
        fail(what, "has_video is neither 0 nor 1");
    const uint64_t data = src_data.get_size();
    if (vid.has_video) {
        if (vid.width < 1 || vid.width > 32767)
            fail(what, "width is outside 1 to 32767");
        if (vid.height < 1 || vid.height > 32767)
            fail(what, "height is outside 1 to 32767");
        // Four bytes a pixel with no padding: 1920 by 1080 needs 8294400 bytes. The true row
        // length is known only from a reply, so request_frame checks again.
        if (uint64_t{4} * static_cast<uint64_t>(vid.width) * static_cast<uint64_t>(vid.height) > data)
            fail(what, "the data block cannot hold one frame");
    }
    if (aud.has_audio) {
        if (aud.sample_rate == 0 || aud.sample_rate > static_cast<uint32_t>(nle_max_31))
            fail(what, "sample_rate is not above 0");
        if (aud.bits_per_sample != 16)
            fail(what, "bits_per_sample is not 16");
        if (data < 2)
            fail(what, "the data block cannot hold one sample");
        const __int128 samples = static_cast<__int128>(frames) * gen.frame_duration * aud.sample_rate / gen.time_scale;
        // The size of the in point counts, not its sign, since first_frame may be negative. It is
        // widened before negating because the lowest 32-bit value has no positive counterpart.
        const __int128 in_point =
            static_cast<__int128>(gen.first_frame < 0 ? -int64_t{gen.first_frame} : gen.first_frame) *
            gen.frame_duration * aud.sample_rate / gen.time_scale;
        if (samples > nle_max_31 || in_point > nle_max_31)
            fail(what, "the sample count passes 2^31 - 1");
    }
}

// Rounds down for times from 0: at 1001 units a frame, 0 to 1000 is frame 0 and 1001 is frame 1.
// Frames count from the start of the range, not of the timeline.
int32_t zavodoro_rdr::time_to_frame(int32_t time, int32_t)
{
    return time / gen.frame_duration;
}

int32_t zavodoro_rdr::frame_to_time(int32_t frame, int32_t)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(frame) * gen.frame_duration));
}

int32_t zavodoro_rdr::time_to_sample(int32_t time, int32_t)
{
    return muldiv(time, aud.sample_rate, gen.time_scale);
}

// Both directions drop the fraction, so a round trip can lose a unit: at scale 30000 and 48000 Hz,
// time 1001 is sample 1601, which goes back to 1000.
int32_t zavodoro_rdr::sample_to_time(int32_t sample, int32_t)
{
    return aud.sample_rate ? muldiv(sample, gen.time_scale, aud.sample_rate) : 0;
}

int32_t zavodoro_rdr::get_duration()
{
    return frame_to_time(get_num_frames(), 0);
}

// Multiplies by the frame count before dividing, so that the fraction lost is not multiplied. 150
// frames of 1001 units at scale 30000 and 48000 Hz give 240240 samples; 150 times a truncated 1601
// would give 240150.
int32_t zavodoro_rdr::get_num_samples() const
{
    const uint32_t per_frame = static_cast<uint32_t>(gen.frame_duration) * aud.sample_rate;
    return muldiv(get_num_frames(), per_frame, gen.time_scale);
}

// Samples from the timeline's start to the range's first frame, which request_audio adds to its
// positions. With first_frame 100 and the same rates: 160160.
int32_t zavodoro_rdr::in_point_samples() const
{
    const uint32_t per_frame = aud.sample_rate * static_cast<uint32_t>(gen.frame_duration);
    return muldiv(gen.first_frame, per_frame, gen.time_scale);
}

// Sends `request` and reads the reply into `last`, which the next request overwrites. The data
// pointer stays null until the caller has checked the offset against the data block.
const zavodoro_rdr::reply& zavodoro_rdr::data_request(const char* what)
{
    int32_t words[dat_req_words];
    dat_req_to_words(request, words);
    exchange(words, dat_req_words, what);
    last.record = dat_req_from_block(src_prms.get_data());
    last.data = nullptr;
    return last;
}

const zavodoro_rdr::reply& zavodoro_rdr::request_audio(int32_t first, int32_t count, int32_t channel)
{
    const char* what = "zavodoro_rdr::request_audio";
    request.clear();
    request.request = nle_req_audio_data;
    // Callers count from the start of the range, the plug-in from the start of the timeline. The
    // unsigned sum wraps where a signed one would be undefined.
    request.first_sample = static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(in_point_samples()));
    request.sample_count = count;
    request.channel = channel;
    data_request(what);
    const int64_t offset = last.record.data_offset;
    if (count < 0 || offset < 0 || offset + 2 * int64_t{count} > int64_t{src_data.get_size()})
        fail(what, "the samples lie outside the data block");
    // The samples are handed out in place as 16-bit values: they must start on a 16-bit boundary.
    if (offset % 2 != 0)
        fail(what, "the samples do not start on a 16-bit boundary");
    // Points into the shared block itself: copy the samples before another request lets the
    // plug-in write there.
    last.data = src_data.get_data() + offset;
    return last;
}

// Sends a frame request and returns without its reply. Does nothing if one is already due, there
// is no video or the index is outside the range; a failing send still throws.
void zavodoro_rdr::ask_ahead(int32_t index)
{
    if (broken || ahead_frame >= 0 || !vid.has_video || index < 0 || index >= get_num_frames())
        return;
    request.clear();
    request.request = nle_req_video_frame;
    request.frame = static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(gen.first_frame));
    int32_t words[dat_req_words];
    dat_req_to_words(request, words);
    send(words, dat_req_words, "zavodoro_rdr::ask_ahead");
    // Set only after send has succeeded, so no reply is awaited for a request that was not made.
    ahead_frame = index;
}

const zavodoro_rdr::reply& zavodoro_rdr::request_frame(int32_t index)
{
    const char* what = "zavodoro_rdr::request_frame";
    // With frame 7 asked for ahead, a request for 7 takes that reply; a request for 9 goes through
    // exchange, which drops it and then asks for 9.
    if (ahead_frame >= 0 && ahead_frame == index) {
        // Asked for already, and rendered while this process drew: its reply is this request's,
        // and it is due any moment.
        ahead_frame = -1;
        take_reply(what, true);
        last.record = dat_req_from_block(src_prms.get_data());
        last.data = nullptr;
    } else {
        request.clear();
        request.request = nle_req_video_frame;
        request.frame = static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(gen.first_frame));
        data_request(what);
    }
    const int64_t offset = last.record.data_offset;
    const int64_t row_bytes = last.record.row_bytes;
    const int64_t width = vid.width;
    const int64_t height = vid.height;
    // The last row needs only its pixels, not a full row length: 100 by 10 pixels at 512 bytes a
    // row needs 9 * 512 + 400 = 5008 bytes.
    if (!vid.has_video || row_bytes < 4 * width || offset < 0 ||
        offset + (height - 1) * row_bytes + 4 * width > int64_t{src_data.get_size()})
        fail(what, "the picture lies outside the data block");
    last.data = src_data.get_data() + offset;
    return last;
}

// `index` is the marker before the one wanted, -1 for the first. A negative event_index in the
// reply means the end and comes with null data, so test it before reading the item.
const zavodoro_rdr::reply& zavodoro_rdr::request_event(int32_t index)
{
    const char* what = "zavodoro_rdr::request_event";
    request.clear();
    request.request = nle_req_event;
    request.event_index = index;
    data_request(what);
    if (last.record.event_index < 0)
        return last;
    const int64_t offset = last.record.data_offset;
    // The whole item must fit, because its reader takes fields at fixed offsets without checking
    // them.
    if (offset < 0 || offset + int64_t{nle_max_struct_size} > int64_t{src_data.get_size()})
        fail(what, "the event item lies outside the data block");
    last.data = src_data.get_data() + offset;
    return last;
}
