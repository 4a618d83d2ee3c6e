/*
 * Turns an MPEG file into a current picture and a sliding window of interleaved sound. Opening
 * measures the file, has its streams analysed once per prep, starts the decoders and makes the
 * buffers; vgoto and nxt then advance them, and fill_frame and copy_samples hand out the results.
 * Positions are counted here: the upcoming picture is seek_frame plus frames_decoded, and
 * audio_pos is the next sample frame the sound decoder delivers. Reopening resets the counters of
 * both streams, so a video seek also moves the sound. Results of opening, seeking and decoding go
 * through err, which keeps the first failure of each stream.
 */
#include "mpeg/pixeltools_rdr.h"

#include "base/fsspec.h"
#include "base/kx_exception.h"
#include "framework/space_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int32_t audio_window_samples = 300000;  // all channels together
constexpr int32_t audio_keep_samples = 100000;    // kept before each decode step
constexpr int32_t silence_frames = 10000;         // appended at the end of the sound
constexpr int video_stream = 0, audio_stream = 1;

// These statuses are handled as the end of a stream: err does not throw for them, and nxt answers
// them with a repeated picture or with silence.
bool is_end_status(int16_t status)
{
    return status == kit_eof_reached || status == -9955 || status == -9954 || status == -9953;
}

const char* status_name(int16_t status)
{
    static const char* const names[] = {
        "EOF_REACHED", "NOMEMORY", "CAN_NOT_WRITE", "CAN_NOT_READ", "BAD_PACKET", "NO_WAVE_HEADER",
        "LAYER_1_BAD_BITRATE", "LAYER_2_BAD_BITRATE", "MUX_AUDIO_STREAM_INVALID", "MUX_VIDEO_STREAM_INVALID",
        "MUX_STREAM_INVALID", "MUX_CANCELLED", "NOT_A_MPEG_FILE", "INVALID_MUX_VALUE", "SEEK_ERROR",
        "LEVEL_INCORRECT", "INCORRECT_STREAM_TYPE", "PARAMETER_ERROR", "INVALID_PARAMETER",
        "INVALID_PARAMETER_FOR_LEVEL", "OUT_OF_MEMORY_ERROR", "BUFFER_OVERFLOW_ERROR", "WRITE_ERROR",
        "CALCULATION_OVERFLOW", "LAYER_NOT_SUPPORTED", "FREQ_INVALID", "BITRATECODE_INVALID", "INVALID_HEADER",
        "INVALID_SEEK", "DEC_INIT_FAILED", "INVALID_AUDIO_SAMPLE", "FILE_OPEN_FAILED", "SEEK_AUDIO_FAILED",
        "INVALID_FILE_TYPE", "INVALID_NUMBER_OF_CHANNEL", "INVALID_FFT", "BAD_SAMPLE_RATE", "READ_AUDIO_FAILED",
        "BAD_CHUNK_READ", "BAD_INDEX_TO_FREQ", "AUDIO_DECODING_EXCEPTION", "INVALID_INIT", "FILE_CREATE_FAILED",
        "DEC_GET_PIC_FAILED", "AUDIO_SAMPLE_OVERFLOW_ERROR", "AUDIO_INPUTBUFFER_OVERFLOW_ERROR",
        "AUDIO_BUFFER_OVERFLOW_ERROR", "AUDIO_DECODE_FAILED", "INCORRECT_NUMBER_OF_CPU",
        "INCORRECT_TOAST_PACKETSIZE", "DECODE_INVALID_STREAM_FOR_LEVEL"};
    const int index = -9999 - status;
    return index >= 0 && index < int(std::size(names)) ? names[index] : "UNDEFINED";
}

// Groups the kit's statuses into the codes the exceptions carry. End statuses do not get here,
// because err returns before asking.
int16_t code_of_status(int16_t status)
{
    if (status == -9998)
        return -108;
    if (status == -9997 || status == -9996)
        return -36;
    if (status >= -9995 && status <= -9987)
        return -2008;
    return -50;
}

// MPEG's video levels to the full range the framework's YUV frames carry.
struct full_range_tables {
    uint8_t luma[256];
    uint8_t chroma[256];
    full_range_tables()
    {
        // Luma 16 becomes 0 and 235 becomes 255; values outside that range are clamped. Chroma
        // keeps 128 as its centre, with 16 going to 1 and 240 computed as 256 and clamped to 255.
        for (int v = 0; v < 256; ++v) {
            luma[v] = uint8_t(std::clamp<long>(std::lround((v - 16) * 255.0 / 219.0), 0, 255));
            chroma[v] = uint8_t(std::clamp<long>(std::lround(128 + (v - 128) * 255.0 / 224.0), 0, 255));
        }
    }
};

[[noreturn]] void out_of_memory_in(const char* where)
{
    throw kx_exception(-108, -1, kx_exception_message("%s: operator new failed.", where), kx_string(__FILE__),
                       __LINE__);
}

}  // namespace

pixeltools_rdr::pixeltools_rdr(kx_source* source) : src_rdr(source) {}

pixeltools_rdr::~pixeltools_rdr() { close(); }

int64_t pixeltools_rdr::rescale(int64_t t, int64_t from, int64_t to)
{
    if (from <= 0)
        return 0;
    // Remainder and quotient are scaled apart so that t * to is never formed whole. For t = 7,
    // from = 2, to = 3: (1 * 3 + 1) / 2 + 3 * 3 = 11, which is 10.5 rounded up.
    return ((t % from) * to + from / 2) / from + (t / from) * to;
}

double pixeltools_rdr::fps_of_code(int32_t code)
{
    switch (code) {
    case 1: return 24000.0 / 1001;
    case 2: return 24.0;
    case 3: return 25.0;
    case 4: return 30000.0 / 1001;
    case 5: return 30.0;
    case 6: return 50.0;
    case 7: return 60000.0 / 1001;
    case 8: return 60.0;
    case 100: return 1.0;
    case 101: return 5.0;
    case 102: return 7.5;
    case 103: return 10.0;
    case 104: return 12.0;
    case 105: return 12.5;
    case 106: return 15.0;
    default: return 30000.0 / 1001;
    }
}

int32_t pixeltools_rdr::time_scale_for(double fps)
{
    // The rate in thousandths is reduced against 1000 by the greatest common divisor; d then is
    // the number of time units in one frame. 24000/1001 gives v = 23976, divisor 8, d = 125 and a
    // scale of 2997.
    const int32_t v = int32_t(fps * 1000 + 0.5);
    int32_t a = 1000, b = v;
    while (a > 0 && b > 0) {
        if (a > b)
            a %= b;
        else
            b %= a;
    }
    const int32_t g = a > 0 ? a : b;
    int32_t d = g > 0 ? 1000 / g : 1;
    // Short frames get more units, up to 100: 25 fps reduces to d = 1, is raised to 100 and yields
    // a scale of 2500.
    if (d < 100)
        d *= int32_t(100.0 / d);
    const int32_t scale = int32_t(fps * d + 0.5);
    return scale > 0 ? scale : 100;
}

void pixeltools_rdr::check_duration(pt_stream_info& i, uint64_t size)
{
    if (i.channels == 0)
        i.audio_kind = 0;
    // This changes the rate in place, so the check may run only once on each freshly filled info;
    // a second run would multiply by 1024 again. The cap keeps the product inside 32 bits.
    i.audio_bit_rate = int32_t(std::min<int64_t>(int64_t(i.audio_bit_rate) * 1024, INT32_MAX));
    // The multiplex rate, when stated, covers the whole file; otherwise the rates of the two
    // streams are added.
    const int64_t total = i.mux_bit_rate != 0 ? int64_t(i.mux_bit_rate) : int64_t(i.audio_bit_rate) + i.video_bit_rate;
    if (total <= 0 || i.scale <= 0)
        return;
    // In 64 bits and from quotient and remainder, so a file past 4 GiB neither wraps nor
    // overflows.
    const uint64_t c = uint64_t(total), b = uint64_t(i.scale) * 8;
    // The estimate is size * 8 * scale / total. With 10,000,000 bytes, 8,000,000 bits per second
    // and a scale of 90000, it is 720000 + 180000 = 900000, or ten seconds. The percentage below
    // is a whole number: a stated 800000 is 12 % short and gets replaced, while 850000 is 5 %
    // short and stays.
    const uint64_t estimate = (size / c) * b + ((size % c) * b) / c;
    const uint64_t stated = uint64_t(std::max(0, i.duration));
    // A stated 0 cannot be compared in percent: the estimate stands.
    if (estimate > stated && (stated == 0 || (estimate - stated) * 100 / stated > 10))
        i.duration = int32_t(std::min<uint64_t>(estimate, INT32_MAX));
}

// Without video the rate is 1, so the frame and time conversions never divide by zero.
double pixeltools_rdr::get_fps() const { return info.video_kind == 0 ? 1.0 : fps_of_code(info.frame_rate_code); }

int32_t pixeltools_rdr::audio_bytes_per_second() const { return info.audio_bit_rate / 8; }

int32_t pixeltools_rdr::time_to_frame(int32_t time, int32_t)
{
    // The small addend keeps a quotient that lands a hair under a whole number from falling to the
    // previous frame. At 25 fps and scale 2500, time 250 gives 2.5 and therefore frame 2. A
    // negative time would turn into a huge one through the unsigned cast.
    return int32_t(double(uint32_t(time)) / time_scale * get_fps() + 1e-10);
}

int32_t pixeltools_rdr::frame_to_time(int32_t frame, int32_t)
{
    return int32_t(double(frame) / get_fps() * time_scale + 0.5);
}

int32_t pixeltools_rdr::time_to_sample(int32_t time, int32_t)
{
    return int32_t(rescale(time, time_scale, info.sample_rate));
}

int32_t pixeltools_rdr::sample_to_time(int32_t sample, int32_t)
{
    if (info.audio_kind == 0 || info.sample_rate <= 0)
        return 0;
    return int32_t(double(sample) / uint32_t(info.sample_rate) * time_scale);
}

int32_t pixeltools_rdr::get_frame_duration(int32_t) { return int32_t(time_scale / get_fps() + 0.5); }

// Only notes the file; the next open does the analysis, and later opens reuse info until prep is
// called again.
void pixeltools_rdr::prep(const tb_fsspec& file)
{
    location = file;
    needs_analysis = true;
}

void pixeltools_rdr::open(int32_t open_flags)
{
    if (is_open)
        close();
    is_open = true;
    flags = open_flags;
    char path[256];
    fsspec_name_to_cstr(&location, path);
    video_file = std::fopen(path, "rb");
    audio_file = std::fopen(path, "rb");
    if (!video_file || !audio_file) {
        // One of the handles may have opened, so close runs before the throw to release it and
        // clear is_open.
        close();
        throw kx_exception(0, -38, "Unable to open file.", kx_string(__FILE__), __LINE__);
    }
    fseeko(video_file, 0, SEEK_END);
    file_size = uint64_t(std::max<off_t>(0, ftello(video_file)));
    std::rewind(video_file);
    // With open_analysis set, pt_open analyses the file itself, so it is not done twice.
    if (needs_analysis && !(flags & open_analysis))
        analyze_open();
    needs_analysis = false;
    pt_open();
    time_scale = info.video_kind != 0 ? time_scale_for(get_fps()) : 100;
    // The last unit inside the stream, not its length: 900000 at scale 90000 becomes 25000 at
    // scale 2500, so last_time is 24999. An empty duration gives -1.
    last_time = int32_t(rescale(info.duration, info.scale, time_scale)) - 1;
    allocate_buffers();
}

void pixeltools_rdr::allocate_buffers()
{
    try {
        if (info.video_kind != 0) {
            // Chroma rounded up: an odd size has a chroma sample for its last column and row.
            const size_t w = size_t(info.width), h = size_t(info.height);
            const size_t cw = (w + 1) / 2, ch = info.chroma_format == 2 ? h : (h + 1) / 2;
            // Zero luma with chroma 128 is black, shown until a picture has been decoded. An empty
            // plane or sound buffer later tells nxt that there is nothing to decode into.
            planes[0].assign(w * h, 0);
            planes[1].assign(cw * ch, 128);
            planes[2].assign(cw * ch, 128);
        }
        if (info.audio_kind != 0)
            audio_buf.assign(audio_window_samples, 0);
    } catch (const std::bad_alloc&) {
        close();
        out_of_memory_in("pixeltools_rdr::open");
    }
}

void pixeltools_rdr::close()
{
    // The decoders were given these handles, so they are closed before the files. Calling close
    // again is harmless, as the handles are null by then.
    if (video_file || audio_file) {
        pt_close();
        if (video_file)
            std::fclose(video_file);
        if (audio_file)
            std::fclose(audio_file);
        video_file = audio_file = nullptr;
        status[0] = status[1] = 0;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not promise.
    for (std::vector<uint8_t>& p : planes)
        std::vector<uint8_t>().swap(p);
    std::vector<int16_t>().swap(audio_buf);
    is_open = false;
}

void pixeltools_rdr::analyze_open()
{
    needs_analysis = false;
    info = {};
    const int16_t result = ptdec_open(video_file, &info, true);
    err(video_stream, result);
    check_duration(info, file_size);
    // The analysis left nothing open, and another reader's decoding stays as it was.
    status[video_stream] = 0;
}

void pixeltools_rdr::pt_open()
{
    const bool analysis = (flags & open_analysis) != 0;
    // Requests for a stream the analysed file lacks are dropped, so no decoder is started for it.
    if (!needs_analysis && !analysis) {
        if (info.audio_kind == 0)
            flags &= ~open_audio;
        if (info.video_kind == 0)
            flags &= ~open_video;
    }
    if (analysis)
        flags |= open_video | open_audio;
    const bool want_video = (flags & open_video) != 0;
    const bool want_audio = (flags & open_audio) != 0;
    std::rewind(video_file);
    std::rewind(audio_file);
    status[0] = status[1] = 0;
    if (want_video) {
        // The kit fills a local copy, so a normal open does not overwrite the corrected duration
        // and scaled audio rate in info; only an analysis replaces them.
        pt_stream_info local{};
        const int16_t result = ptdec_open(video_file, &local, analysis);
        // Set before err, because err may throw after calling close, and pt_close decides by this
        // flag whether to call ptdec_close.
        video_open = !analysis;
        if (analysis && result == 0) {
            check_duration(local, file_size);
            info = local;
        }
        err(video_stream, result);
    }
    if (want_audio && !analysis && info.audio_kind != 0) {
        const int16_t result = ptaud_open(audio_file, &info);
        audio_open = result == 0;
        err(audio_stream, result);
    }
    seek_time = seek_frame = frames_decoded = 0;
    audio_pos = audio_first = audio_count = 0;
}

void pixeltools_rdr::pt_close()
{
    // ptdec_close takes no handle, so the flag is what limits the call to decoding this reader has
    // started.
    if (video_open)
        ptdec_close();
    if (audio_open)
        ptaud_close();
    video_open = audio_open = false;
}

bool pixeltools_rdr::stream_ended(int stream) const { return is_end_status(status[stream]); }

void pixeltools_rdr::err(int stream, int16_t result)
{
    // The first non-zero status sticks until pt_open or close clears it; later results cannot hide
    // it.
    if (status[stream] == 0)
        status[stream] = result;
    // A copy is needed because close() below resets status before the exception is built.
    const int16_t stored = status[stream];
    if (stored == 0 || !throw_errors || is_end_status(stored))
        return;
    int16_t subcode = 0;
    try {
        close();
    } catch (...) {
        subcode = -1;
    }
    throw kx_exception(code_of_status(stored), subcode, status_name(stored), kx_string(__FILE__), __LINE__);
}

void pixeltools_rdr::seek(int32_t time, bool from_start)
{
    // The reopening puts both streams back at the start; from_start needs nothing more and ignores
    // time.
    pt_close();
    pt_open();
    if (from_start)
        return;
    int64_t target = rescale(time, time_scale, info.scale);
    int32_t reached = 0;
    // When the kit reaches nothing, the target is lowered by an eighth for the next attempt, for
    // example 8000, 7000, 6125. A target of 0 needs no seek, since the file was just reopened.
    for (int attempts = 0; reached == 0 && attempts < 3 && target != 0; ++attempts) {
        err(video_stream, ptdec_seek(int32_t(std::min<int64_t>(target, INT32_MAX)), &reached));
        if (reached == 0)
            target -= target >> 3;
    }
    // Landing beyond the target would put the wanted picture behind the decoder, so decoding
    // starts again from the beginning of the file, as it does after an end status or an unthrown
    // error.
    if (uint32_t(reached) > uint64_t(target) || status[video_stream] != 0) {
        pt_close();
        pt_open();
        return;
    }
    seek_time = int32_t(rescale(reached, info.scale, time_scale));
    seek_frame = int32_t(double(seek_time) / time_scale * get_fps() + 0.5);
    // The sound decoder restarted at the file's start with the video's reopening: its
    // position stays 0 so that what it delivers is counted from there.
    audio_pos = 0;
}

void pixeltools_rdr::seekvid(int32_t frame, bool exact)
{
    // The number of the picture that the next nxt(1) delivers.
    const int32_t upcoming = seek_frame + frames_decoded;
    if (upcoming > frame) {
        seek(frame_to_time(frame, 0), exact);
        return;
    }
    // Decoding forward is kept for exact moves and for distances under five seconds, which is
    // 12500 units at scale 2500; only farther inexact moves use the kit's seek.
    if (exact || int64_t(frame_to_time(frame, 0)) - frame_to_time(upcoming, 0) < 5 * int64_t(time_scale))
        return;
    seek(frame_to_time(frame, 0), false);
}

void pixeltools_rdr::vgoto(int32_t time, bool exact)
{
    const int32_t target = time_to_frame(time, 0);
    const bool saved = throw_errors;
    throw_errors = saved && exact;
    // Restores the flag on every way out, including a throw from err.
    struct restore {
        bool& flag;
        bool value;
        ~restore() { flag = value; }
    } restore_flag{throw_errors, saved};
    if (status[video_stream] != 0 && !stream_ended(video_stream))
        return;
    // The picture held is number seek_frame + frames_decoded - 1. With frames_decoded at 0 nothing
    // has been decoded since the reopening, so the buffer may hold an older picture.
    if (int64_t(target) + 1 == int64_t(seek_frame) + frames_decoded && frames_decoded != 0)
        return;
    seekvid(target, exact);
    // Ends when the target is the latest picture: with seek_frame 0 and three decoded, picture 2
    // is current, and target 5 takes three more.
    while (int64_t(seek_frame) + frames_decoded <= target) {
        const int32_t before = frames_decoded;
        nxt(1);
        if (frames_decoded == before)
            return;  // an error left unthrown: the current picture stays
    }
}

void pixeltools_rdr::seekaud(int32_t sample)
{
    // Only a sample the decoder has already passed needs a reopening. A later one is left to the
    // caller's nxt(2) calls.
    if (audio_pos > sample)
        seek(sample_to_time(sample, 0), true);
}

void pixeltools_rdr::drop_audio_front(int32_t frames)
{
    const int32_t channels = info.channels;
    frames = std::min(frames, audio_count);
    if (frames <= 0)
        return;
    // The ranges can overlap, hence memmove. Raising audio_first by the same amount keeps the
    // remaining samples' absolute numbers unchanged.
    std::memmove(audio_buf.data(), audio_buf.data() + size_t(frames) * channels,
                 size_t(audio_count - frames) * channels * sizeof(int16_t));
    audio_first += frames;
    audio_count -= frames;
}

void pixeltools_rdr::next(int16_t what)
{
    const int32_t channels = std::max<int16_t>(1, info.channels);
    int32_t delivered = 0;
    if (info.audio_kind != 0 && !audio_buf.empty()) {
        // This trims the window for picture steps too. In stereo 50000 frames stay, leaving room
        // for 200000 of the 300000 values.
        drop_audio_front(audio_count - audio_keep_samples / channels);
        // If the decoder's position lies outside the window, appending would leave a gap, so an
        // empty window begins at that position.
        if (audio_pos < audio_first || audio_pos > audio_first + audio_count) {
            audio_first = audio_pos;
            audio_count = 0;
        }
    }
    if (what == 2) {
        if (audio_buf.empty())
            return;
        const size_t at = size_t(audio_pos - audio_first) * channels;
        const int32_t room = int32_t(audio_buf.size() - at);
        err(audio_stream, ptaud_next(audio_buf.data() + at, room, &delivered));
        // The kit reports values of all channels together, while the counters hold sample frames.
        audio_count += delivered / channels;
        audio_pos += delivered / channels;
        return;
    }
    bool picture = false;
    uint8_t* const p[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    err(video_stream, ptdec_next(&picture, p));
    if (picture)
        ++frames_decoded;
}

void pixeltools_rdr::nxt(int16_t what)
{
    const int32_t frames_before = frames_decoded;
    const int32_t pos_before = audio_pos;
    const int stream = what == 1 ? video_stream : audio_stream;
    if (what == 1) {
        // One step of the kit may finish no picture, so steps repeat until one arrives or a status
        // is set.
        while (frames_decoded == frames_before && status[video_stream] == 0 && !planes[0].empty())
            next(1);
        // Counting a frame at the end lets vgoto's loop finish for times past the last picture.
        if (frames_decoded == frames_before && stream_ended(stream))
            ++frames_decoded;  // the last picture stands for the frames after it
        return;
    }
    while (audio_pos <= pos_before && status[audio_stream] == 0 && !audio_buf.empty())
        next(2);
    // Silence extends audio_count but not audio_pos, which counts only what the decoder delivered.
    if (audio_pos == pos_before && stream_ended(stream) && !audio_buf.empty()) {
        const int32_t channels = std::max<int16_t>(1, info.channels);
        // Makes room by dropping the oldest frames: in stereo the window holds 150000, so 145000
        // plus 10000 drops 5000.
        if ((int64_t(audio_count) + silence_frames) * channels > audio_window_samples)
            drop_audio_front(audio_count + silence_frames - audio_window_samples / channels);
        std::fill_n(audio_buf.begin() + ptrdiff_t(audio_count) * channels, size_t(silence_frames) * channels, 0);
        audio_count += silence_frames;
    }
}

void pixeltools_rdr::fill_frame(space_frame& frame)
{
    static const full_range_tables tables;
    const space_frame_info& fi = frame.get_info();
    for (size_t layer = 0; layer < fi.layers.size() && layer < 3; ++layer) {
        const space_frame_info::space_layer_info& l = fi.layers[layer];
        const int32_t rows = space_frame::get_adj_height(fi.height, l);
        const int32_t samples = (fi.width + l.h_sub - 1) / l.h_sub;
        const std::vector<uint8_t>& plane = planes[layer];
        const int32_t stride = layer == 0 ? info.width : (info.width + 1) / 2;
        // A smaller frame is accepted and receives the top left part of the picture; a larger one
        // would read past a row or the plane.
        if (samples > stride || size_t(rows) * size_t(stride) > plane.size())
            throw kx_exception(-50, 0, "pixeltools_rdr::fill_frame: frame larger than the picture", kx_string(__FILE__),
                               __LINE__);
        const uint8_t* map = layer == 0 ? tables.luma : tables.chroma;
        uint8_t** out_rows = frame.get_rows(int32_t(layer));
        const uint8_t* from = plane.data();
        for (int32_t y = 0; y < rows; ++y, from += stride) {
            uint8_t* to = out_rows[y];
            // l.skip is the distance between neighbouring samples in the output row, while the
            // plane is packed.
            for (int32_t x = 0; x < samples; ++x)
                to[size_t(x) * l.skip] = map[from[x]];
        }
    }
}

void pixeltools_rdr::copy_samples(int16_t* const* channels, int32_t index, int32_t first, int32_t count)
{
    const int32_t n = info.channels;
    // The window interleaves the channels, so one step of n values is one sample frame. The range
    // is not checked here: the caller must have brought it into the window.
    const int16_t* from = audio_buf.data() + size_t(first - audio_first) * n;
    for (int32_t i = 0; i < count; ++i, ++index, from += n)
        for (int32_t c = 0; c < n; ++c)
            channels[c][index] = from[c];
}
