/*
 * Copies the stored video samples of one movie and the sound of the same or another movie into a
 * new AVI file. A conversion runs in a fixed order: open the movies and the writer, settle the
 * time base and main header, describe the streams, write chunks in turn until both positions reach
 * their durations, clean up. The header step must precede the stream steps, which use the frame
 * duration, time scale and initial frame count it leaves in the members. Positions and chunk
 * lengths are kept in movie time units, not in samples or bytes. Failures travel as riff_error
 * through the cleanup and become a 16-bit code at the outermost function.
 */
#include "output/avi/avi_convert.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "output/avi/avi_qt.h"

#include <algorithm>
#include <cstring>
#include <new>

using riff_util::riff_error;

namespace {

avi_convert_progress_fn g_progress = nullptr;

const char* const error_audio_read = "Error reading from audio track, possible bad source.";
const char* const error_video_read = "Error reading from video track, possible bad source.";
const char* const error_memory = "Memory allocation error.";

constexpr tb_ostype fcc_twos = tb_fourcc("twos");

}  // namespace

// The callback is shared by all conversions; write_streams tests it before each call, so null
// turns reporting off.
void avi_convert_set_progress(avi_convert_progress_fn progress) { g_progress = progress; }

// Types 2 and 3 lengthen the sound chunks but leave the record grouping off; type 1 and any
// unlisted value take the default branch with records and one-frame chunks. Where the preload
// stays at -1, setup_main_header puts 0.75 seconds in its place, so every type gets the same sound
// lead time in the header.
avi_convert_options avi_convert_interleave_options(int16_t interleave_type, bool ima)
{
    avi_convert_options o;
    o.ima = ima;
    switch (interleave_type) {
    case 0:
        break;
    case 2:
        o.audio_chunk_seconds = 0.5f;
        break;
    case 3:
        o.audio_chunk_seconds = 1.0f;
        break;
    default:
        o.interleaved = true;
        o.preload_seconds = 0.75f;
        break;
    }
    return o;
}

int16_t avi_convert_movie(qt_movie sound, qt_movie video, const tb_fsspec* output, int16_t interleave_type, bool ima)
{
    avi_convert converter;
    try {
        converter.convert(sound, video, output, avi_convert_interleave_options(interleave_type, ima));
    } catch (const riff_error& e) {
        // A failure reported as success would hand a broken file on as the output.
        return e.code != 0 ? e.code : int16_t(avi_convert_err_general);
    } catch (const std::bad_alloc&) {
        return avi_convert_err_memory;
    }
    return 0;
}

// During destruction this reaches the class's own cleanup even if a derived class overrides it.
// After a finished run it finds the movies already let go and the flag cleared.
avi_convert::~avi_convert() { cleanup(); }

// Takes files instead of open movies: open() opens them and sets opened_movies, which makes
// cleanup dispose of them.
void avi_convert::convert_files(const tb_fsspec* sound_spec, const tb_fsspec* video_spec, const tb_fsspec* output,
                                const avi_convert_options& opts)
{
    sound_file = sound_spec;
    video_file = video_spec;
    output_file = output;
    options = opts;
    opened_movies = false;
    run();
}

// The movies stay the caller's: opened_movies remains false, so cleanup releases the sound access
// but does not dispose of the movies.
void avi_convert::convert(qt_movie sound, qt_movie video, const tb_fsspec* output, const avi_convert_options& opts)
{
    sound_movie = sound;
    video_movie = video;
    output_file = output;
    options = opts;
    opened_movies = false;
    run();
}

// Cleans up on success as well as on failure, before the exception goes on. An allocation failure
// is turned into a riff_error here, so callers get it with a code like the other failures.
void avi_convert::run()
{
    try {
        open();
        setup_main_header();
        if (video_movie)
            define_video_stream();
        if (sound_movie)
            define_audio_stream();
        write_streams();
        cleanup();
    } catch (const riff_error&) {
        cleanup();
        throw;
    } catch (const std::bad_alloc&) {
        cleanup();
        throw riff_error(error_memory, avi_convert_err_memory);
    }
}

void avi_convert::open()
{
    if (!output_file)
        throw riff_error("No output file specified.", avi_convert_err_no_output);
    if (!sound_movie && !video_movie && !sound_file && !video_file)
        throw riff_error("Neither audio nor video sources were specified.", avi_convert_err_no_source);
    if (sound_file)
        if (int16_t error = avi_qt_open_movie(sound_file, &sound_movie))
            throw riff_error("Error opening input file.", error);
    if (video_file)
        if (int16_t error = avi_qt_open_movie(video_file, &video_movie))
            throw riff_error("Error opening input file.", error);
    opened_movies = sound_file || video_file;
    writer = std::make_unique<avi_output>(*output_file);
    if (sound_movie)
        sound_track = avi_qt_first_sound_track(sound_movie);
    // A video movie without a video track is not dropped as a silent sound movie is;
    // setup_main_header refuses it.
    if (video_movie)
        video_track = avi_qt_first_video_track(video_movie);
    // A sound movie without sound adds nothing: the conversion goes on without a sound stream.
    if (sound_movie && sound_track == 0) {
        // When both pointers name one movie it must stay open, because the video is still to be
        // read from it.
        if (opened_movies && sound_movie != video_movie)
            avi_qt_dispose_movie(sound_movie);
        sound_movie = nullptr;
        if (!video_movie)
            throw riff_error("Neither audio nor video sources were specified.", avi_convert_err_no_source);
    }
}

void avi_convert::setup_main_header()
{
    // A preload of exactly 0 is kept as "no lead"; a negative one means the default.
    preload_in_force = options.preload_seconds >= 0.0f ? options.preload_seconds : 0.75f;
    if (video_movie) {
        qt_track track = video_track > 0 ? qt_movie_ind_track(video_movie, video_track) : nullptr;
        if (!track)
            throw riff_error("Invalid video track.", avi_convert_err_video_track);
        find_frame_duration();
        qt_fixed width = 0, height = 0;
        qt_track_dimensions(track, &width, &height);
        frame_rect[0] = 0;
        frame_rect[1] = 0;
        // Track dimensions are 16.16 fixed point; the shift keeps the whole pixels.
        frame_rect[2] = int16_t(height >> 16);
        frame_rect[3] = int16_t(width >> 16);
    } else {
        std::fill(std::begin(frame_rect), std::end(frame_rect), int16_t(0));
        time_scale = avi_qt_movie_scale(sound_movie);
        // With sound alone there is no frame to measure, so a nominal one of 1/15 second sets the
        // chunk rhythm: 600 / 15 = 40 units. The lower bound keeps a scale under 15 from giving a
        // zero length, by which the initial frame count is later divided.
        frame_duration = std::max(time_scale / 15, 1);
    }
    if (time_scale <= 0)
        throw riff_error(error_video_read, avi_convert_err_general);
    // The product needs 64 bits: a duration of 2148 units times 1000000 already exceeds 32 signed
    // bits. A duration of 40 at scale 600 gives 66666 microseconds.
    main_params.micro_sec_per_frame = uint32_t(int64_t(frame_duration) * 1000000 / time_scale);
    main_params.flags = avi_flag_has_index | (options.interleaved ? avi_flag_interleaved : 0);
    // The preload as whole frames, rounded down: 0.75 seconds with 40-unit frames at scale 600 is
    // 11.25, so 11.
    main_params.initial_frames = uint32_t(double(preload_in_force) / frame_duration * time_scale);
    main_params.streams = (video_movie ? 1 : 0) + (sound_movie ? 1 : 0);
    main_params.width = uint32_t(frame_rect[3]);
    main_params.height = uint32_t(frame_rect[2]);
    writer->set_main_header(main_params);
}

// Settles the one frame length used for the whole stream, since the video is written at a constant
// rate. Without a requested rate it walks the track sample by sample and takes the median length,
// which a few odd samples do not shift.
void avi_convert::find_frame_duration()
{
    time_scale = video_scale = avi_qt_movie_scale(video_movie);
    if (options.frame_rate > 0.0f) {
        // A rate above the time scale would give frames no length.
        frame_duration = std::max(int32_t(time_scale / options.frame_rate), 1);
        return;
    }
    const int32_t total = avi_qt_track_duration(video_movie, video_track);
    const int32_t first = avi_qt_sample_duration(video_movie, video_track, 0);
    if (total == 0)
        throw riff_error("The movie has zero duration and cannot complete conversion.", avi_convert_err_zero_duration);
    // Without the first sample's length the walk below could not advance.
    if (total < 0 || first <= 0)
        throw riff_error(error_video_read, avi_convert_err_general);
    std::vector<int32_t> durations;
    // The first sample's length starts the walk and is not itself in the list: with a total of 120
    // and a first length of 40, the samples at 40 and 80 are measured.
    for (int32_t t = first; t < total;) {
        int32_t d = avi_qt_sample_duration(video_movie, video_track, t);
        if (d <= 0)
            d = first;
        durations.push_back(d);
        t += d;
    }
    if (durations.empty()) {
        // One sample covers the whole track: it is the frame.
        frame_duration = first;
        return;
    }
    std::sort(durations.begin(), durations.end());
    frame_duration = durations[durations.size() / 2];
    // After sorting, the second entry being below the median means at least two samples are
    // shorter than the chosen frame and may be passed over. One short sample is tolerated: 20, 40,
    // 40, 40 raises no question, while 20, 20, 40, 40, 40 does. A true answer cancels the
    // conversion.
    if (durations.size() >= 2 && durations[1] < frame_duration) {
        if (error_question(avi_convert_err_frame_rate_question, text_res_get(23246)))
            throw riff_error("User chose to cancel conversion due to possible frame rate dropping.",
                             avi_convert_err_cancel);
    }
}

void avi_convert::define_video_stream()
{
    video_duration = avi_qt_track_duration(video_movie, video_track);
    video_frame_duration = frame_duration;
    const tb_ostype codec = avi_qt_track_codec(video_movie, video_track);
    video_desc = avi_stream_desc{};
    video_desc.type = tb_fourcc("vids");
    video_desc.handler = codec;
    // The frame rate is rate / scale: 600 / 40 is 15 frames per second.
    video_desc.scale = uint32_t(frame_duration);
    video_desc.rate = uint32_t(video_scale);
    // frame_rect is ordered top, left, bottom, right, so index 3 is the width and index 2 the
    // height.
    video_desc.frame = avi_rect{0, 0, frame_rect[3], frame_rect[2]};
    video_format = avi_format_block{};
    avi_bitmap_info& v = video_format.video;
    v.width = frame_rect[3];
    v.height = frame_rect[2];
    v.compression = codec;
    // The bit depth comes from the track's first sample description; if that cannot be read or
    // parsed, the conversion stops before the stream is added.
    std::vector<uint8_t> bytes;
    qt_image_description image{};
    qt_track track = qt_movie_ind_track(video_movie, video_track);
    if (qt_media_sample_description(qt_track_media(track), 1, &bytes) != 0 ||
        !qt_parse_image_description(bytes, &image))
        throw riff_error(error_video_read, avi_convert_err_general);
    v.bit_count = uint16_t(image.depth);
    video_stream = int32_t(writer->add_stream(video_desc, video_format));
}

void avi_convert::define_audio_stream()
{
    int16_t channels = 0;
    if (!avi_qt_sound_layout(sound_movie, sound_track, &sample_bytes, &channels))
        throw riff_error(error_audio_read, avi_convert_err_general);
    sample_rate = avi_qt_track_media_scale(sound_movie, sound_track);
    sound_duration = avi_qt_track_duration(sound_movie, sound_track);
    if (sample_rate <= 0 || sound_duration < 0)
        throw riff_error(error_audio_read, avi_convert_err_general);
    // Half a second at scale 600 is 300 units. The lower bound below matters because a period of 0
    // would never move sound_position and the write loop would not end.
    audio_chunk_period = options.audio_chunk_seconds > 0.0f ? int32_t(options.audio_chunk_seconds * time_scale)
                                                             : frame_duration;
    audio_chunk_period = std::max(audio_chunk_period, 1);
    const tb_ostype codec = avi_qt_track_codec(sound_movie, sound_track);
    sound_desc = avi_stream_desc{};
    sound_desc.type = tb_fourcc("auds");
    // The sound is read as PCM in AVI's own order: 8-bit unsigned or 16-bit little-endian.
    sound_desc.handler = sample_bytes == 1 ? tb_fourcc("raw ") : tb_fourcc("sowt");
    sound_desc.initial_frames = main_params.initial_frames;
    sound_desc.scale = 1;
    sound_desc.rate = uint32_t(sample_rate);
    // Length in sample frames: 6000 units at scale 600 are 10 seconds, which at 22050 Hz is
    // 220500.
    sound_desc.length = uint32_t(double(sound_duration) / time_scale * sample_rate);
    sound_desc.sample_size = uint32_t(sample_bytes);
    sound_format = avi_format_block{};
    avi_wave_format& w = sound_format.wave;
    w.format_tag = 1;
    w.channels = uint16_t(channels);
    w.samples_per_sec = uint32_t(sample_rate);
    w.avg_bytes_per_sec = uint32_t(sample_rate) * uint32_t(sample_bytes) * uint32_t(channels);
    w.block_align = uint16_t(sample_bytes * channels);
    w.bits_per_sample = uint16_t(sample_bytes * 8);
    // Makes the sound run ahead of the picture by the initial frame count, measured in chunks: 11
    // chunks of 40 units give -440.
    audio_start_offset = -int32_t(main_params.initial_frames) * audio_chunk_period;
    if (options.ima) {
        // The codec tested is that of the source track. It does not settle the sample width, so
        // encode_chunk checks for 16 bits as well.
        if (codec != fcc_twos)
            throw riff_error("IMA conversion only supports an uncompressed audio stream", avi_convert_err_general);
        sound_desc.handler = tb_fourcc("pbk4");
        // The sample frame count is saved before the length is replaced by a block count. With 505
        // frames to a block, 220500 frames make 436 whole blocks and a remainder, so 437.
        const uint32_t frames = sound_desc.length;
        const int32_t block_samples = msima_set_format(sound_desc, w);
        converter = std::make_unique<msima_converter>(channels, block_samples, 1);
        // The stream counts encoded blocks: the whole ones and the padded last one.
        sound_desc.length = frames / uint32_t(block_samples / channels) + 1;
        sound_desc.sample_size = w.block_align;
    }
    // Added last, because the IMA branch above changes both the description and the format.
    sound_stream = int32_t(writer->add_stream(sound_desc, sound_format));
}

// Each pass writes at least one chunk, so the loop advances: if the sound is too far ahead for the
// first test, the second one holds. Once one stream is used up, the other is written alone.
void avi_convert::write_streams()
{
    writer->create();
    writer->begin_movi();
    while (video_position < video_duration || sound_position < sound_duration) {
        if (g_progress)
            g_progress(video_duration + sound_duration, video_position + sound_position, true);
        if (options.interleaved)
            writer->begin_record();
        const bool video_pending = video_position < video_duration;
        const bool sound_pending = sound_position < sound_duration;
        if (video_pending && sound_pending) {
            // With an offset of -440 and 40-unit chunks, ten passes write sound alone; the
            // eleventh brings the sound to 440, and 440 - 440 <= 0 lets the first frame follow in
            // the same pass. From then on each pass writes one chunk and one frame. The second
            // test must see the position already moved by copy_audio_chunk.
            if (sound_position + audio_start_offset <= video_position)
                copy_audio_chunk();
            if (video_position <= sound_position + audio_start_offset)
                copy_video_frame();
        } else if (sound_pending) {
            copy_audio_chunk();
        } else {
            copy_video_frame();
        }
        if (options.interleaved)
            writer->end_record();
    }
    // Must come before end_movi, since it may still write a sound chunk.
    finish_audio();
    held_back.clear();
    held_back_set = false;
    writer->end_movi();
    writer->close();
}

// Size of one encoded block: each channel has a 4-byte header that holds its first sample, and the
// remaining samples take 4 bits each. The sample count covers all channels: 505 mono samples give
// 504 / 2 + 4 = 256 bytes.
int32_t avi_convert::block_bytes() const
{
    const int32_t n = converter->channels();
    return (converter->samples_per_block() - n) / 2 + 4 * n;
}

// Reads one period of sound, puts the byte held back from the previous chunk in front, encodes if
// asked, and writes the result.
void avi_convert::copy_audio_chunk()
{
    const int32_t start = sound_position;
    const int32_t end = sound_position + audio_chunk_period;
    if (avi_qt_sample_count(sound_movie, sound_track, start, end) < 0)
        throw riff_error(error_audio_read, avi_convert_err_general);
    int32_t size = avi_qt_data_size(sound_movie, sound_track, start, end);
    if (size < 0)
        throw riff_error(error_audio_read, avi_convert_err_general);
    const int32_t b = sample_bytes;
    // One sample's room is left at the front, so a held byte can be prepended without moving the
    // data just read.
    std::vector<uint8_t> data(size_t(size) + size_t(b));
    if (avi_qt_read_samples(sound_movie, sound_track, start, end, data.data() + b) != 0)
        throw riff_error("Unable to retrieve audio samples from source.", avi_convert_err_general);
    int32_t data_start = b;
    if (held_back_set) {
        std::memcpy(data.data(), held_back.data(), size_t(b));
        data_start = 0;
        size += b;
        held_back.clear();
        held_back_set = false;
    }
    // Chunks keep an even size: an odd last byte waits for the next chunk.
    if (size % 2 != 0) {
        size -= 1;
        held_back.assign(size_t(b), 0);
        held_back[0] = data[size_t(data_start + size)];
        held_back_set = true;
    }
    if (converter)
        encode_chunk(data, data_start, size);
    // Nothing is left to write when the encoder has not yet filled a block; its samples come out
    // with a later chunk or in finish_audio.
    if (size != 0)
        writer->write_audio_chunk(uint32_t(sound_stream), size, data.data() + data_start);
    // Clamped to the duration so that the loop ends and the progress does not pass its total.
    sound_position = std::min(end, sound_duration);
}

// Encodes the chunk's 16-bit samples into whole IMA blocks; a partial block stays in the
// converter for the next chunk.
void avi_convert::encode_chunk(std::vector<uint8_t>& data, int32_t& start, int32_t& size)
{
    if (sample_bytes != 2)
        throw riff_error("Unsupported audio stream type", avi_convert_err_general);
    const int32_t block = block_bytes();
    std::vector<uint8_t> out;
    int32_t made = 0;
    int32_t fed = 0;
    while (fed < size) {
        const int32_t taken = converter->put_input(data.data() + start + fed, size - fed);
        fed += taken;
        // Every whole block is taken out, so the converter always has room for more input.
        int32_t pulled = 0;
        for (;;) {
            out.resize(size_t(made + block));
            const int32_t got = converter->get_output(out.data() + made, block);
            if (got <= 0)
                break;
            made += got;
            pulled += got;
        }
        // If the converter neither took input nor gave output, another turn would change nothing
        // and the loop would spin forever.
        if (taken == 0 && pulled == 0)
            throw riff_error("The IMA ADPCM encoder takes no more sound.", avi_convert_err_general);
    }
    out.resize(size_t(made));
    data = std::move(out);
    start = 0;
    size = made;
}

// Pads the partial block left in the converter and writes it as a last chunk. Without IMA encoding
// there is no converter and nothing to do.
void avi_convert::finish_audio()
{
    if (!converter || sound_stream < 0)
        return;
    converter->pad_block();
    const int32_t block = block_bytes();
    std::vector<uint8_t> out(static_cast<size_t>(block));
    const int32_t got = converter->get_output(out.data(), block);
    if (got > 0)
        writer->write_audio_chunk(uint32_t(sound_stream), got, out.data());
}

// Copies the sample found at the current time and steps by the fixed frame length, not by the
// sample's own: with 40-unit steps, a sample lasting 80 is written twice and a 20-unit one can be
// skipped.
void avi_convert::copy_video_frame()
{
    const int32_t size = avi_qt_sample_size(video_movie, video_track, video_position);
    if (size < 0)
        throw riff_error(error_video_read, avi_convert_err_general);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    bool key = false;
    if (avi_qt_read_sample(video_movie, video_track, video_position, data.data(), &key) != 0)
        throw riff_error("Unable to retrieve samples from video source.", avi_convert_err_general);
    writer->write_video_chunk(uint32_t(video_stream), size, data.data(), key);
    video_position = std::min(video_position + video_frame_duration, video_duration);
}

// May run more than once, from run() and again from the destructor, so it clears the pointers and
// the flag it acts on. The sound access is released before the movie it belongs to is disposed of,
// and a movie serving as both sources is disposed of once.
void avi_convert::cleanup()
{
    if (sound_movie)
        avi_qt_release_sound(sound_movie);
    if (opened_movies) {
        if (sound_movie != video_movie)
            avi_qt_dispose_movie(sound_movie);
        avi_qt_dispose_movie(video_movie);
        opened_movies = false;
    }
    sound_movie = nullptr;
    video_movie = nullptr;
    held_back.clear();
    held_back_set = false;
    // A writer that did not close its file removes it.
    writer.reset();
    converter.reset();
}
