/*
 * Reads a movie over a two-block channel: a method writes its request into the parameter block,
 * exchange() signals the component and waits, and the answer comes back in the same parameter
 * block, with bulk data in the data block. The constructor fetches the track list into a cache,
 * and later calls take a track's type and description from there before they ask for media. Since
 * both blocks are shared by all requests, an answer has to be checked and copied out before the
 * next exchange() starts. Picture answers are wrapped where they lie and copied into the caller's
 * frame, sound is split into one buffer per channel, and annotation text is gathered chunk by
 * chunk before it is parsed.
 */
#include "sources/bridges/qt_ipc_src_rdr.h"

#include "annotations/maml.h"
#include "annotations/media_ano.h"
#include "base/kx_exception.h"
#include "framework/qt_image_util.h"
#include "framework/space_frame.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_types.h"
#include "platform/win/win.h"
#include "sources/bridges/kx_bridge_wait.h"
#include "sources/bridges/kx_ipc.h"
#include "xml/xml_tag.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Offsets of the parameter block (user bytes).
constexpr size_t prm_code = 0;
constexpr size_t prm_status = 4;
constexpr size_t prm_track = 8;
// This field and the next travel both ways: the wanted position and count go out, and the position
// and count of the answer come back in their place. A loop must therefore write both again before
// each exchange.
constexpr size_t prm_time = 12;
constexpr size_t prm_count = 16;
constexpr size_t prm_duration = 20;
constexpr size_t prm_data_size = 24;
// Start of the description that comes with a media answer. A desc_ offset is added to it, so the
// height of an answered frame is at 28 + 34 = 62.
constexpr size_t prm_props = 28;
constexpr size_t prm_size = 114;

// Offsets inside a media description (ImageDescription / SoundDescription).
constexpr size_t desc_format = 4;  // cType / dataFormat
constexpr size_t desc_channels = 24;
constexpr size_t desc_sample_size = 26;
constexpr size_t desc_width = 32;
constexpr size_t desc_height = 34;
// Shares offset 32 with desc_width because the two kinds of description differ in layout, so the
// track's type must be checked before either is read.
constexpr size_t desc_rate = 32;  // sampleRate, unsigned 16.16

constexpr size_t track_record_size = 124;
// The track count in 4 bytes, then the 264 settings bytes: 268 in all.
constexpr size_t movie_answer_size = 4 + qt_ipc_src_rdr::settings_size;
// An end mark rather than a failure: get_audio_samples() answers it with silence.
constexpr int32_t status_no_more_sound = 2;

const uint32_t type_video = tb_fourcc("vide");
const uint32_t type_sound = tb_fourcc("soun");
const uint32_t type_annotation = tb_fourcc("MAML");
const uint32_t type_overlay = tb_fourcc("GROL");
const uint32_t format_sowt = tb_fourcc("sowt");
const uint32_t format_twos = tb_fourcc("twos");

// Puts a little-endian value together byte by byte, so the offset needs no alignment: the bytes 01
// 02 00 00 give 513.
uint32_t get_u32(const uint8_t* p, size_t offset)
{
    p += offset;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

int32_t get_s32(const uint8_t* p, size_t offset)
{
    return static_cast<int32_t>(get_u32(p, offset));
}

// The result is signed, so a stored 0x8000 or above comes out negative and is caught by the
// callers' "not above 0" tests.
int16_t get_s16(const uint8_t* p, size_t offset)
{
    return static_cast<int16_t>(uint16_t{p[offset]} | uint16_t(uint16_t{p[offset + 1]} << 8));
}

void put_s32(uint8_t* p, size_t offset, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An overlay is read in the same way as a picture track, so both pass the checks of the picture
// methods.
bool is_picture(uint32_t type)
{
    return type == type_video || type == type_overlay;
}

// Takes a description record (124 bytes) apart, field by field.
QTExportTrackInfo track_info_from(const uint8_t* record)
{
    QTExportTrackInfo info;
    info.trackIndex = get_s32(record, 4);
    info.timeScale = get_s32(record, 8);
    info.duration = get_s32(record, 12);
    info.unused_16 = get_s32(record, 16);
    info.type = get_u32(record, 20);
    // The description is kept as raw bytes; its fields are read later with the desc_ offsets, once
    // the track's type is known.
    std::memcpy(info.props.data(), record + 24, QTExportTrackInfo::props_size);
    info.unused_112 = get_s32(record, 112);
    info.unused_116 = get_s32(record, 116);
    info.unused_120 = get_s32(record, 120);
    return info;
}

// The samples of each channel of `frames` interleaved 16-bit frames into that channel's buffer
// from `at` on, big-endian ones swapped. One loop per case, so each is a plain strided copy.
template <bool BigEndian>
void deinterleave_channel(const uint8_t* p, size_t step, int32_t frames, int16_t* out)
{
    // The bytes 12 34 become 0x1234 when big-endian and 0x3412 otherwise.
    for (int32_t i = 0; i < frames; ++i, p += step)
        out[i] = BigEndian ? static_cast<int16_t>(uint16_t(p[0]) << 8 | p[1]) : static_cast<int16_t>(p[0] | uint16_t(p[1]) << 8);
}

// Each channel starts 2 bytes after the one before and steps over whole frames: in stereo, channel
// 1 begins at byte 2 and moves on by 4. `at` counts samples in the output buffers, not in the
// input.
void deinterleave(const uint8_t* frames_at, int32_t channels, int32_t frames, bool big_endian, int16_t** samples,
                  int32_t at)
{
    const size_t step = static_cast<size_t>(channels) * 2;
    for (int32_t c = 0; c < channels; ++c) {
        const uint8_t* p = frames_at + static_cast<size_t>(c) * 2;
        if (big_endian)
            deinterleave_channel<true>(p, step, frames, samples[c] + at);
        else
            deinterleave_channel<false>(p, step, frames, samples[c] + at);
    }
}

// Disposes the buffer over the data block however the copy ends.
class wrapped_pixels {
public:
    explicit wrapped_pixels(qt_gworld world) : world(world) {}
    // Not copyable, as a second copy would dispose the same world again.
    wrapped_pixels(const wrapped_pixels&) = delete;
    wrapped_pixels& operator=(const wrapped_pixels&) = delete;
    ~wrapped_pixels()
    {
        qt_unlock_pixels(world);
        qt_dispose_gworld(world);
    }

private:
    qt_gworld world;
};

}  // namespace

qt_ipc_src_rdr::qt_ipc_src_rdr(kx_source* source, kx_ipc* channel) : qt_src_rdr(source), ipc(channel)
{
    const char* what = "qt_ipc_src_rdr(): IPC Communication request failed";
    limit_ms = kx_bridge_reply_limit_ms();
    if (!ipc || !ipc->is_open())
        fail(what, "the channel is not open", __LINE__);
    // The later reads and writes of parameter fields do no bounds check of their own; they rest on
    // this one.
    if (ipc->param_block().get_size() < prm_size)
        fail(what, "the parameter block holds fewer than 114 bytes", __LINE__);
    const int32_t count = track_count_answer(what);
    track_info_cache.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The record lies in the data block, which the next request overwrites, so it is taken
        // apart before the loop goes on.
        const uint8_t* record = request_track_info(i);
        if (!record)
            fail(what, kx_exception_message("request 1 failed for track %d", i).c_str(), __LINE__);
        QTExportTrackInfo info = track_info_from(record);
        // Guarantees that a track's position in the cache equals its index, which cached() relies
        // on.
        if (info.trackIndex != i)
            fail(what, kx_exception_message("track %d describes itself as track %d", i, info.trackIndex).c_str(),
                 __LINE__);
        track_info_cache.push_back(info);
    }
}

void qt_ipc_src_rdr::fail(const char* what, const char* why, int32_t line) const
{
    // A null `why` is passed where the component itself refused the request, leaving the
    // operation's message alone.
    throw kx_exception(-1, -36, why ? kx_exception_message("%s: %s", what, why) : kx_string(what),
                       kx_string("qt_ipc_src_rdr"), line);
}

// The one place where a request is sent. The caller must have filled in the fields beforehand, and
// must test answered_status() afterwards: a refusal by the component does not throw here, only a
// missing answer does.
void qt_ipc_src_rdr::exchange(const char* what)
{
    if (broken)
        fail(what, "the component stopped answering an earlier request", __LINE__);
    kx_semaphore& requests = ipc->request_semaphore();
    if (!kx_bridge_requests_taken(requests, limit_ms)) {
        broken = true;
        fail(what, "the component did not take the previous request", __LINE__);
    }
    // From here on the component may read the request, so no field may be changed until the reply
    // has come.
    requests.release();
    if (!ipc->reply_semaphore().wait(limit_ms)) {
        broken = true;
        // Termination only changes the message; the reader is broken in both cases, because the
        // request is still unanswered.
        fail(what, w32_termination_requested() ? "interrupted while waiting for the component"
                                               : "the component did not answer in time",
             __LINE__);
    }
}

// Meaningful only after exchange() has returned, as the field is not cleared when a request is
// written.
int32_t qt_ipc_src_rdr::answered_status() const
{
    return get_s32(ipc->param_block().get_data(), prm_status);
}

// Request 0: the track count, checked against the limit and the data block.
int32_t qt_ipc_src_rdr::track_count_answer(const char* what)
{
    put_s32(ipc->param_block().get_data(), prm_code, kx_ipc::request_movie);
    exchange(what);
    if (answered_status() != 0)
        fail(what, nullptr, __LINE__);
    // Covers the settings as well as the count, so get_settings() can copy them without a check of
    // its own.
    if (ipc->data_block().get_size() < movie_answer_size)
        fail(what, "the data block holds fewer than 268 bytes", __LINE__);
    const int32_t count = get_s32(ipc->data_block().get_data(), 0);
    // Checked before the constructor turns the count into a size: -1 would become a huge
    // reservation.
    if (count < 0 || count > max_tracks)
        fail(what, kx_exception_message("a track count of %d (0 to %d)", count, max_tracks).c_str(), __LINE__);
    return count;
}

// Null also stands for a data block shorter than one 124-byte record. A missing answer still
// throws, from exchange(). The cache is not touched.
const uint8_t* qt_ipc_src_rdr::request_track_info(int32_t track)
{
    uint8_t* prm = ipc->param_block().get_data();
    put_s32(prm, prm_code, kx_ipc::request_track);
    put_s32(prm, prm_track, track);
    exchange("qt_ipc_src_rdr::request_track_info()");
    if (answered_status() != 0 || ipc->data_block().get_size() < track_record_size)
        return nullptr;
    return ipc->data_block().get_data();
}

void qt_ipc_src_rdr::get_track_info(int32_t track, QTExportTrackInfo& info) const
{
    info = cached(track, "get_track_info()");
}

// The range check shared by the methods that take a track index. The negative test comes before
// the cast, which would turn -1 into a large index. The reference stays good because the cache
// grows only in the constructor.
const QTExportTrackInfo& qt_ipc_src_rdr::cached(int32_t track, const char* what) const
{
    if (track < 0 || static_cast<size_t>(track) >= track_info_cache.size())
        fail(what, kx_exception_message("no track %d", track).c_str(), __LINE__);
    return track_info_cache[static_cast<size_t>(track)];
}

// Answered from the cache without a request. Video includes overlays here: one 'vide' and one
// 'GROL' track count as 2, while get_num_subtype_tracks() with subtype 0 counts 1. An unknown
// media type gives 0.
int32_t qt_ipc_src_rdr::get_num_tracks(uint8_t media_type)
{
    if (media_type == media_all)
        return static_cast<int32_t>(track_info_cache.size());
    return static_cast<int32_t>(std::count_if(track_info_cache.begin(), track_info_cache.end(), [&](const auto& t) {
        return (media_type == media_sound && t.type == type_sound) || (media_type == media_video && is_picture(t.type)) ||
               (media_type == media_annotation && t.type == type_annotation);
    }));
}

// Unlike get_num_tracks(), this asks the component for its present track count, so it can throw
// and it overwrites both blocks.
int32_t qt_ipc_src_rdr::get_num_subtype_tracks(uint8_t media_type, uint32_t subtype)
{
    const int32_t count = track_count_answer("get_num_subtype_tracks(): IPC Communication request failed");
    if (media_type == media_all)
        return count;
    uint32_t wanted = 0;
    if (media_type == media_sound && subtype == 0)
        wanted = type_sound;
    else if (media_type == media_video && subtype == 0)
        wanted = type_video;
    else if (media_type == media_video && subtype == type_overlay)
        wanted = type_overlay;
    else if (media_type == media_annotation && subtype == 0)
        wanted = type_annotation;
    else
        return 0;
    // The fresh count may differ from the cached one, and types are known only for cached tracks.
    // With 5 tracks answered and 3 cached, 3 are looked at; with 2 answered, only the first 2.
    const size_t seen = std::min(static_cast<size_t>(count), track_info_cache.size());
    return static_cast<int32_t>(std::count_if(track_info_cache.begin(), track_info_cache.begin() + static_cast<ptrdiff_t>(seen),
                                               [&](const auto& t) { return t.type == wanted; }));
}

void qt_ipc_src_rdr::get_video_info(int32_t track, QTExportVideoInfo& info)
{
    const char* what = "get_video_info()";
    const QTExportTrackInfo& t = cached(track, what);
    if (!is_picture(t.type))
        fail(what, "the track has no pictures", __LINE__);
    const int16_t width = get_s16(t.props.data(), desc_width);
    const int16_t height = get_s16(t.props.data(), desc_height);
    // The tracks size their frames from these: a picture of no pixels cannot be read.
    if (width <= 0 || height <= 0)
        fail(what, kx_exception_message("a picture of %d x %d pixels", width, height).c_str(), __LINE__);
    info.timeScale = t.timeScale;
    info.duration = t.duration;
    // No frame count is worked out from the description; -1 cannot be mistaken for a real one.
    info.frameCount = -1;
    info.top = 0;
    info.left = 0;
    info.bottom = height;
    info.right = width;
    info.codecType = get_u32(t.props.data(), desc_format);
}

void qt_ipc_src_rdr::get_audio_info(int32_t track, QTExportAudioInfo& info)
{
    const char* what = "get_audio_info()";
    const QTExportTrackInfo& t = cached(track, what);
    if (t.type != type_sound)
        fail(what, "the track has no sound", __LINE__);
    const uint8_t* d = t.props.data();
    // The 16.16 rate to the nearest hertz; one that rounds to 65,536 or to 0 does not fit the
    // 16 bits the rate is kept in, and the source divides by it.
    const uint64_t hertz = (uint64_t{get_u32(d, desc_rate)} + 0x8000) >> 16;
    // 44,100 Hz is stored as 0xAC440000 and gives 44100. 0xFFFF8000 rounds up to 65536 and 0x7FFF
    // down to 0, so both are refused. The sum is made in 64 bits because the first of these would
    // wrap to 0 in 32.
    if (hertz < 1 || hertz > 65535)
        fail(what, "the sample rate is outside 1 to 65,535 Hz", __LINE__);
    const int16_t channels = get_s16(d, desc_channels);
    if (channels != 1 && channels != 2)
        fail(what, kx_exception_message("%d channels (1 or 2)", channels).c_str(), __LINE__);
    if (t.timeScale <= 0)
        fail(what, "the time scale is not above 0", __LINE__);
    // Duration in seconds times the rate, multiplied first to keep precision and then rounded
    // down: 1,200 units at a time scale of 600 and 44,100 Hz give 88,200 frames. The product stays
    // below 2^48, and the time scale was found to be above 0 just before.
    const uint64_t frames = uint64_t{static_cast<uint32_t>(t.duration)} * hertz / static_cast<uint64_t>(t.timeScale);
    if (frames > 0x7FFFFFFF)
        fail(what, "the track passes 2^31 - 1 sample frames", __LINE__);
    info.numChannels = channels;
    info.sampleSize = get_s16(d, desc_sample_size);
    info.sampleRate = static_cast<int32_t>(hertz);
    info.sampleCount = static_cast<int32_t>(frames);
    info.dataFormat = get_u32(d, desc_format);
}

// Fetches one picture and leaves it in `frame`, which must already have a time and the track's
// size. The request carries that time; everything the answer says about size, format and length is
// tested before a pixel is read.
void qt_ipc_src_rdr::get_video_frame(int32_t track, space_frame& frame)
{
    const char* what = "get_video_frame(): IPC Communication request failed";
    const QTExportTrackInfo& t = cached(track, what);
    if (!is_picture(t.type))
        fail(what, "the track has no pictures", __LINE__);
    if (frame.get_time().is_bad_time())
        fail(what, "the frame has no time", __LINE__);
    uint8_t* prm = ipc->param_block().get_data();
    put_s32(prm, prm_code, kx_ipc::request_media);
    put_s32(prm, prm_track, track);
    put_s32(prm, prm_time, frame.get_time_value());
    put_s32(prm, prm_count, 1);
    exchange(what);
    if (answered_status() != 0)
        fail(what, nullptr, __LINE__);

    // These come from the answer's own description, not from the cached one; the two are compared
    // further down.
    const int16_t width = get_s16(prm, prm_props + desc_width);
    const int16_t height = get_s16(prm, prm_props + desc_height);
    const int32_t data_size = get_s32(prm, prm_data_size);
    const uint32_t pixel_format = get_u32(prm, prm_props + desc_format);
    if (height <= 0 || width <= 0)
        fail(what, kx_exception_message("a frame of %d x %d pixels", width, height).c_str(), __LINE__);
    if (data_size < 0 || static_cast<uint32_t>(data_size) > ipc->data_block().get_size())
        fail(what, "the frame passes the data block", __LINE__);
    // The height is above 0 by now, so the remainder and the division are defined. A 640 x 480
    // frame of 32-bit pixels has 1,228,800 bytes, hence rows of 2,560.
    if (data_size % height != 0)
        fail(what, "the frame's size is not a whole number of rows", __LINE__);
    const int32_t row_bytes = data_size / height;
    const int32_t bits = qt_pixel_format_bits(pixel_format);
    if (bits == 0)
        fail(what, "the frame's pixel format cannot be wrapped", __LINE__);
    // Padded rows pass, short ones do not: 640 pixels of 32 bits need 20,480 bits, exactly 2,560
    // bytes. This also refuses an answer of 0 bytes. The products are 64-bit because a single very
    // long row times 8 would overflow.
    if (int64_t{row_bytes} * 8 < int64_t{width} * bits)
        fail(what, "the frame's rows are shorter than its width", __LINE__);
    const space_frame_info& info = frame.get_info();
    // The answer has to agree with the track and with the caller's frame, since the rectangle
    // built from it serves as both source and destination below.
    if (width != get_s16(t.props.data(), desc_width) || height != get_s16(t.props.data(), desc_height) ||
        width != info.width || height != info.height)
        fail(what, "the frame's size differs from the track's", __LINE__);

    const qt_rect bounds{0, 0, height, width};
    qt_gworld world = nullptr;
    // The world uses the data block's memory as its pixels, so no other request may be sent until
    // the copy is finished.
    if (qt_new_gworld_from_ptr(&world, pixel_format, &bounds, ipc->data_block().get_data(), row_bytes) != 0 || !world)
        fail(what, "the frame's pixel format cannot be wrapped", __LINE__);
    // In place before the lock is tried, so that each later failure still disposes the world.
    wrapped_pixels guard(world);
    if (!qt_lock_pixels(world))
        fail(what, "the frame's pixels cannot be locked", __LINE__);
    // Zero bytes means that there is no direct row copy for this pair of formats.
    if (qt_image_find_conversion(frame, world).bytes != 0) {
        qt_image_copy_gworld_to_frame(frame, world);
    } else {
        // No row copy pairs this pixel format with the frame (4:2:2 pixels for an 'RGBA' frame):
        // convert into a buffer the frame takes first.
        qt_gworld converted = conversion_world(frame);
        if (qt_copy_bits(world, converted, bounds, bounds, qt_src_copy) != 0)
            fail(what, "the frame's pixel format does not fit the track's frames", __LINE__);
        qt_image_copy_gworld_to_frame(frame, converted);
    }

    // The frame takes the answer's time, which may differ from the one asked for. It is set last,
    // so a failed request leaves the frame's time as it was.
    frame.set_time(get_s32(prm, prm_time));
    frame.get_time().set_duration(get_s32(prm, prm_duration));
}

qt_ipc_src_rdr::~qt_ipc_src_rdr()
{
    qt_image_dispose_gworld(&converted_world);
}

// The world returned stays the reader's and must not be disposed by the caller; the next call with
// another size or type replaces it.
qt_gworld qt_ipc_src_rdr::conversion_world(space_frame& frame)
{
    const space_frame_info& info = frame.get_info();
    const qt_rect bounds = qt_gworld_bounds(converted_world);
    if (!converted_world || bounds.bottom != info.height || bounds.right != info.width ||
        converted_type != info.type) {
        qt_image_make_gworld_for_frame(&converted_world, frame);
        converted_type = info.type;
    }
    return converted_world;
}

// Covers `from` up to but not including `to`, counted in samples from the start of each buffer;
// equal bounds write nothing.
void qt_ipc_src_rdr::fill_silence(int16_t** samples, int32_t channels, int32_t from, int32_t to) const
{
    for (int32_t c = 0; c < channels; ++c)
        std::fill(samples[c] + from, samples[c] + to, int16_t{0});
}

// Fills `count` samples per channel or throws. Positions before frame 0 and after the track's end
// become silence; the rest is fetched in as many requests as the component needs, `done` being the
// number of samples already in place.
void qt_ipc_src_rdr::get_audio_samples(int32_t track, int32_t start, int32_t count, int16_t** samples)
{
    const char* what = "get_audio_samples(): IPC Communication request failed";
    const QTExportTrackInfo& t = cached(track, what);
    if (t.type != type_sound)
        fail(what, "the track has no sound", __LINE__);
    const int32_t channels = get_s16(t.props.data(), desc_channels);
    if (channels != 1 && channels != 2)
        fail(what, kx_exception_message("%d channels (1 or 2)", channels).c_str(), __LINE__);
    if (!samples || count <= 0)
        return;
    // Keeps every position sent below, start + done, within 32 bits.
    if (int64_t{start} + count > 0x7FFFFFFF)
        fail(what, "the run passes sample frame 2^31 - 1", __LINE__);
    uint8_t* prm = ipc->param_block().get_data();
    put_s32(prm, prm_code, kx_ipc::request_media);
    put_s32(prm, prm_track, track);
    int32_t done = 0;
    // A run wholly before frame 0, such as start -100 with count 50, needs no request.
    if (int64_t{start} + count <= 0) {
        fill_silence(samples, channels, 0, count);
        return;
    }
    // With start -100 and count 300, 100 samples of silence are written and the first request asks
    // for 200 from frame 0. Negating is defined here: a start of -2^31 always ended in the branch
    // above.
    if (start < 0) {
        fill_silence(samples, channels, 0, -start);
        done = -start;
    }
    const uint8_t* block = ipc->data_block().get_data();
    const uint64_t block_size = ipc->data_block().get_size();
    while (done < count) {
        put_s32(prm, prm_time, start + done);
        put_s32(prm, prm_count, count - done);
        exchange(what);
        const int32_t status = answered_status();
        const int32_t answer_count = get_s32(prm, prm_count);
        // The frames of the answer that lie before the wanted one.
        const int64_t skip = int64_t{start} + done - get_s32(prm, prm_time);
        // Tested before the general status check, which would treat the end mark as an error. Past
        // this point the answer holds at least one usable frame, so each round moves `done` on and
        // the loop ends.
        if (status == status_no_more_sound || answer_count <= skip) {
            fill_silence(samples, channels, done, count);
            return;
        }
        if (status != 0)
            fail(what, nullptr, __LINE__);
        if (skip < 0)
            fail(what, "the answer starts after the wanted sample frame", __LINE__);
        if (get_s16(prm, prm_props + desc_channels) != channels)
            fail(what, "the answer's channel count differs from the track's", __LINE__);
        const uint32_t format = get_u32(prm, prm_props + desc_format);
        if (get_s16(prm, prm_props + desc_sample_size) != 16 || (format != format_sowt && format != format_twos))
            fail(what, "the answer's samples are not 16-bit 'sowt' or 'twos'", __LINE__);
        // The count is above 0 here, as it exceeds a skip that is not negative, so the unsigned
        // casts keep its value.
        if (uint64_t(answer_count) * uint64_t(channels) * 2 > block_size)
            fail(what, "the answer's frames pass the data block", __LINE__);
        // Wanting frame 1000 and getting 1,024 frames from 960 on gives a skip of 40 and 984
        // usable ones. An answer longer than the request is cut, so the caller's buffers are not
        // overrun.
        const int32_t used = static_cast<int32_t>(std::min<int64_t>(answer_count - skip, count - done));
        const uint8_t* first = block + static_cast<size_t>(skip) * static_cast<size_t>(channels) * 2;
        deinterleave(first, channels, used, format == format_twos, samples, done);
        done += used;
    }
}

// The text arrives as zero-terminated chunks and is complete when the gathered bytes equal the
// total length that comes with each answer; only then is it parsed.
void qt_ipc_src_rdr::get_annotations(int32_t track, maml& list)
{
    const char* what = "get_annotations(): IPC Communication request failed";
    const QTExportTrackInfo& t = cached(track, what);
    if (t.type != type_annotation)
        fail(what, "the track has no annotations", __LINE__);
    uint8_t* prm = ipc->param_block().get_data();
    const char* block = reinterpret_cast<const char*>(ipc->data_block().get_data());
    const size_t block_size = ipc->data_block().get_size();
    put_s32(prm, prm_code, kx_ipc::request_media);
    put_s32(prm, prm_track, track);
    std::string text;
    int32_t offset = 0;
    int32_t total = 0;
    for (;;) {
        // For an annotation track the time field carries an offset into the text instead of a
        // time.
        put_s32(prm, prm_time, offset);
        put_s32(prm, prm_count, 1);
        exchange(what);
        if (answered_status() != 0)
            fail(what, nullptr, __LINE__);
        total = get_s32(prm, prm_data_size);
        if (total < 0 || total > max_annotation_bytes)
            fail(what, "the annotation text is longer than 16 MiB", __LINE__);
        // The search is limited to the block, so a chunk without its zero byte is noticed rather
        // than read past the end.
        const void* end = std::memchr(block, 0, block_size);
        if (!end)
            fail(what, "the text chunk has no end inside the data block", __LINE__);
        text.append(block, static_cast<size_t>(static_cast<const char*>(end) - block));
        if (text.size() > static_cast<size_t>(total))
            fail(what, "the text chunks pass the text's length", __LINE__);
        if (text.size() == static_cast<size_t>(total))
            break;
        // The answered count says how far to move on. With a total of 5,000 and chunks of 2,000,
        // the offsets asked for are 0, 2,000 and 4,000, and the last 1,000 bytes end the loop
        // above. Reaching the total here would mean that bytes are missing from the text.
        const int32_t chunk = get_s32(prm, prm_count);
        // A chunk of no bytes would ask for the same offset for ever.
        if (chunk <= 0 || int64_t{offset} + chunk >= total)
            fail(what, "the text chunks do not move on through the text", __LINE__);
        offset += chunk;
    }
    xml_tag document("", nullptr);
    const char empty = 0;
    // Empty text is handed over as a pointer to a real zero byte with length 0.
    document.parse(text.empty() ? &empty : text.data(), static_cast<int32_t>(text.size()));
    if (!document.has_path("EventStream>"))
        fail(what, "the text holds no EventStream element", __LINE__);
    list.read(document.find_child("EventStream"), maml_format);
}

// Sends request 0 again and copies what follows the count in its answer. `buffer` must have room
// for 264 bytes.
void qt_ipc_src_rdr::get_settings(uint8_t* buffer)
{
    track_count_answer("get_settings(): IPC Communication request failed");
    std::memcpy(buffer, ipc->data_block().get_data() + 4, settings_size);
}
