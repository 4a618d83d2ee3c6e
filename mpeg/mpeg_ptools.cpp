/*
 * Drives one MPEG job through the encoding kit, with g_mpeg_job carrying files, buffers and flags
 * from step to step. Preflight corrects the settings and clears the started flags; the video and
 * sound starts open the elementary streams and raise them, and until then frames and sound chunks
 * do nothing. The stream closes finish the two files, and the final close multiplexes them into
 * the output or just forgets their names. Source, times and switches come through the engine's
 * table, where a missing hook yields a default. After a failure, abandon releases what the steps
 * left behind.
 */
#include "mpeg/mpeg_ptools.h"

#include "audio/audio_chain.h"
#include "base/error_hook.h"
#include "base/text_res.h"
#include "mpeg/mpeg_env.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

mpeg_encoder_job g_mpeg_job;

namespace {

constexpr int16_t msg_keyframe_multiple = 1614;
constexpr int16_t msg_size_multiple = 1624;

settings_record& job_setting()
{
    return g_settings_process;
}

bool source_open()
{
    return mpeg_env().source_open && mpeg_env().source_open();
}

bool has_video()
{
    return mpeg_env().source_has_video && mpeg_env().source_has_video();
}

bool has_audio()
{
    return mpeg_env().source_has_audio && mpeg_env().source_has_audio();
}

bool video_track_on()
{
    return settings_option_is_on(1, 2, 2);
}

bool audio_track_on()
{
    return settings_option_is_on(1, 2, 3);
}

std::string output_path()
{
    return mpeg_env().output_path ? mpeg_env().output_path() : std::string();
}

// Keeps the trailing slash that the unique-name maker needs: "/a/b.mpg" gives "/a/", and a bare
// file name gives "./".
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void set_video_on(bool on)
{
    if (mpeg_env().set_video_on)
        mpeg_env().set_video_on(on);
}

void set_audio_on(bool on)
{
    if (mpeg_env().set_audio_on)
        mpeg_env().set_audio_on(on);
}

int32_t process_duration()
{
    return mpeg_env().process_duration ? mpeg_env().process_duration() : 0;
}

// Without a hook the scale is 600 units a second, so later divisions have a usable value.
int32_t process_time_scale()
{
    return mpeg_env().process_time_scale ? mpeg_env().process_time_scale() : 600;
}

void close_file(std::FILE*& f)
{
    if (f)
        std::fclose(f);
    f = nullptr;
}

void remove_named(std::string& name)
{
    if (!name.empty())
        std::remove(name.c_str());
    name.clear();
}

// The job is multiplexed and both of its streams are there.
bool muxing_with_sound()
{
    const settings_record& job = job_setting();
    // Layer value 1 makes no sound stream (audio start leaves at once), so there would be nothing
    // to multiplex.
    return job.output_mpeg_multiplexed_value && has_audio() && audio_track_on() && job.audio_encode_mpeg_layer != 1;
}

// Opens the file the video stream is written to. That is the output itself, or a temporary file
// beside it when sound will be multiplexed in, because the multiplexer writes the output while it
// reads this stream.
int16_t open_video_file()
{
    mpeg_encoder_job& j = g_mpeg_job;
    j.plan_records = nullptr;
    j.video_file_name = output_path();
    if (!source_open())
        return -1;
    if (muxing_with_sound())
        j.video_file_name = mpeg_ptools_unique_name(folder_of(output_path()), ".mpg");
    // Both words are set once here and handed unchanged to the kit with each frame.
    j.frame_input[0] = 0x00010101;  // bytes 0-3: 1, 1, 1, 0
    j.frame_input[1] = 0x00000003;  // bytes 4-5: 3, 6-7: 0
    if (j.video_file_name.empty())
        return -1;
    j.video_file = std::fopen(j.video_file_name.c_str(), "wb");
    return j.video_file ? 0 : -1;
}

// Mode 1 needs no statistics. Modes 2 and 3 get a statistics file, and mode 3 also reserves a name
// for the plan, whose file is not opened here.
int16_t open_stats_files()
{
    mpeg_encoder_job& j = g_mpeg_job;
    const int32_t mode = job_setting().video_encode_mpeg_data_rate_mode;
    // A mode outside 1 to 3 runs as 1.
    j.pass_mode = uint8_t(mode >= 1 && mode <= 3 ? mode : 1);
    j.stats_file_name.clear();
    j.plan_file_name.clear();
    j.plan_file = nullptr;
    if (j.pass_mode == 1)
        return 0;
    const std::string folder = folder_of(output_path());
    j.stats_file_name = mpeg_ptools_unique_name(folder, ".txt");
    if (j.stats_file_name.empty())
        return -1;
    j.stats_file = std::fopen(j.stats_file_name.c_str(), "wb");
    if (!j.stats_file)
        return -1;
    if (j.pass_mode == 3) {
        j.plan_file_name = mpeg_ptools_unique_name(folder, ".edl");
        if (j.plan_file_name.empty())
            return -1;
    }
    return 0;
}

// The job's picture size and rate go into the block, so the encoder reads planes of the size
// the video path makes and stamps the job's rate.
bool video_cd_compatible()
{
    return settings_option_is_on(1, 1, 22);
}

// The job's frame size, frame rate and (outside a VideoCD, whose rate the standard fixes) its
// data rate replace the preset's: a web setting at 192 x 144 asks for 320 kbit/s, not the
// VideoCD's 1,150.
void job_geometry_into(mpeg_video_params& params)
{
    const settings_record& job = job_setting();
    const video_size size = video_get_output_size(job);
    params.width = size.width;
    params.height = size.height;
    mpeg_ptools_rate_fraction(job.video_encode_frame_rate_value, &params.rate_num, &params.rate_den);
    // Widened before the multiplication, so a large byte rate cannot overflow and reaches the
    // range test below intact; 40000 bytes become 320000 bits.
    const int64_t bits = int64_t(job.video_encode_data_rate_bytes_per_second) * 8;
    // A Video CD job, a rate of zero or less, or one above 100 Mbit/s leaves the rates already in
    // the block.
    if ((params.mpeg1 && video_cd_compatible()) || bits <= 0 || bits > 100000000)
        return;
    params.bit_rate = int32_t(bits);
    // The maximum must not fall below the new rate. A positive minimum follows the rate exactly,
    // while a minimum of 0 stays 0.
    params.max_rate = std::max(params.max_rate, params.bit_rate);
    if (params.min_rate > 0)
        params.min_rate = params.bit_rate;
}

// The frame planes are borrowed from the video path, so their pointers are only cleared; the other
// blocks belong to the job and are freed. Each pointer becomes null, so a second call does
// nothing.
void free_video_buffers()
{
    mpeg_encoder_job& j = g_mpeg_job;
    std::memset(j.frame_planes, 0, sizeof j.frame_planes);
    for (uint8_t*& b : j.plane_buffers) {
        std::free(b);
        b = nullptr;
    }
    std::free(j.work_buffer);
    j.work_buffer = nullptr;
    std::free(j.plan_records);
    j.plan_records = nullptr;
}

// Each file is closed before its name is removed. Null files and empty names are skipped, so this
// also suits a mode 1 job, which made neither.
void close_stats_files()
{
    mpeg_encoder_job& j = g_mpeg_job;
    close_file(j.stats_file);
    close_file(j.plan_file);
    remove_named(j.stats_file_name);
    remove_named(j.plan_file_name);
}

// Code 2 is 44100 Hz and also the answer for an unlisted rate, in line with preflight, which turns
// such a rate into 44100.
uint8_t rate_code(int32_t hz)
{
    return hz == 32000 ? 1 : hz == 48000 ? 3 : 2;
}

bool quit_requested()
{
    return mpeg_env().quit_requested && mpeg_env().quit_requested();
}

// Reopens the two finished elementary streams for reading and merges them into the output. The
// video and sound closes must have run before it, or the files would still lack their ends. When
// either stream was never started it returns 0 and writes nothing.
int16_t mux()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!j.audio_started || !j.video_started)
        return 0;
    const bool mpeg1 = j.video_params.mpeg1 != 0;
    j.mux_options = {};
    j.mux_options.kind = mpeg1 ? (video_cd_compatible() ? 4 : 2) : 3;
    j.mux_options.mux_rate = -1;
    j.mux_options.packet_size = -1;
    j.mux_options.one = 1;
    j.output_file_name = output_path();
    j.output_file = std::fopen(j.output_file_name.c_str(), "wb");
    j.audio_file = std::fopen(j.audio_file_name.c_str(), "rb");
    j.video_file = std::fopen(j.video_file_name.c_str(), "rb");
    const uint8_t kind = mpeg_ptools_stream_kind(mpeg1, job_setting().video_encode_ntsc_or_pal_format);
    // Stays -1 when one of the three files does not open, which also sends the output to removal
    // below.
    int16_t code = -1;
    if (j.audio_file && j.video_file && j.output_file) {
        int32_t out = 0;
        code = pt_mux(j.audio_file, j.video_file, j.output_file, kind, &j.mux_options, quit_requested, 0, &out);
        // Buffered bytes may meet a full disk only at this point, so a failed flush becomes the
        // result; an earlier kit code is kept instead.
        if (std::fflush(j.output_file) != 0 && code == 0)
            code = kit_write_error;
    }
    close_file(j.output_file);
    close_file(j.audio_file);
    close_file(j.video_file);
    // The temporary streams go whatever came of it; a failed multiplex leaves no output.
    remove_named(j.audio_file_name);
    remove_named(j.video_file_name);
    if (code != 0)
        std::remove(j.output_file_name.c_str());
    j.output_file_name.clear();
    return code;
}

}  // namespace

// Tries up to 100 names made of the folder, "zmp", eight random characters and the extension. The
// empty file it creates stays on disk to hold the name: the caller reopens it by name and has to
// remove it.
std::string mpeg_ptools_unique_name(const std::string& folder, const char* extension)
{
    static std::mt19937_64 random(std::random_device{}() ^ uint64_t(::getpid()));
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "zmp";
        // The minus one leaves out the string's terminator, so the index runs over the 36 letters
        // and digits.
        for (int i = 0; i < 8; ++i)
            name += letters[random() % (sizeof letters - 1)];
        name += extension;
        // O_EXCL makes the call fail when the name exists, so a file or link already there is not
        // opened; mode 0600 limits the new file to its owner.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a taken name is worth another try. A missing folder or a refused permission would
        // fail the same way again.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Any standard other than 1 counts as PAL.
uint8_t mpeg_ptools_stream_kind(bool mpeg1, uint8_t ntsc_or_pal)
{
    const bool ntsc = ntsc_or_pal == 1;
    return mpeg1 ? (ntsc ? 1 : 2) : (ntsc ? 3 : 4);
}

// For 299700 over 6000 units at scale 600 with a GOP of 15: 29 * 6000 / 600 is 290, plus 15 gives
// 305. A scale of zero or less leaves the GOP alone.
int64_t mpeg_ptools_expected_frames(int32_t frame_rate, int32_t duration, int32_t time_scale, int32_t gop)
{
    const int32_t whole_rate = frame_rate / 10000;
    const double frames = time_scale > 0 ? double(whole_rate) * duration / time_scale : 0.0;
    return int64_t(std::trunc(frames)) + gop;
}

// The three NTSC rates are stored rounded, so they are matched by value: 299700 becomes
// 30000/1001. Whole rates reduce, 250000 to 25/1, and anything else stays over 10000, as 125500
// does for 12.55.
void mpeg_ptools_rate_fraction(int32_t frame_rate, int32_t* num, int32_t* den)
{
    switch (frame_rate) {
    case 239760: *num = 24000; *den = 1001; return;
    case 299700: *num = 30000; *den = 1001; return;
    case 599400: *num = 60000; *den = 1001; return;
    default: break;
    }
    if (frame_rate % 10000 == 0) {
        *num = frame_rate / 10000;
        *den = 1;
    } else {
        *num = frame_rate;
        *den = 10000;
    }
}

int16_t mpeg_ptools_init()
{
    mpeg_encoder_job& j = g_mpeg_job;
    j.kit_set_up = false;
    j.kit_level = 1;
    // hardware_concurrency returns 0 when the count is unknown; the kit is then told 1.
    j.cpu_count = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    j.cpu_kind = 9;
    if (int16_t error = pt_enc_setup(1, j.cpu_kind, j.cpu_count))
        return error;
    // Raised only after the kit accepted its setup, so after a failure the mode reads 0 and the
    // system information takes its other text.
    j.kit_set_up = true;
    return 0;
}

uint8_t mpeg_ptools_get_mode()
{
    return g_mpeg_job.kit_set_up ? g_mpeg_job.kit_level : 0;
}

// Checks and corrects the process settings before the starts read them. It must come before both
// starts, since it also clears their flags. A refusal has already reported its message when -999
// is returned.
int16_t mpeg_ptools_media_preflight()
{
    mpeg_encoder_job& j = g_mpeg_job;
    j.audio_started = false;
    j.video_started = false;
    j.kept_audio_name.clear();
    std::memset(j.frame_planes, 0, sizeof j.frame_planes);
    settings_record& job = job_setting();
    // A frequency or interval of 0 would divide by zero in the expected frame count and the
    // planner: refused with the multiple's message.
    const int32_t frequency = job.video_encode_keyframes_frequency;
    const int32_t interval = job.video_encode_keyframes_interval;
    // 15 with an interval of 3 passes and 15 with 2 is refused. The zero tests stand first so that
    // the remainder is not taken with a divisor of 0.
    if (frequency <= 0 || interval <= 0 || frequency % interval != 0) {
        error_report(-1, msg_keyframe_multiple);
        return -999;
    }
    const video_size size = video_get_output_size(job);
    // MPEG codes pictures in blocks of 16 x 16: 352 x 240 passes, 360 x 240 does not.
    if (size.width % 16 != 0 || size.height % 16 != 0) {
        error_report(-1, msg_size_multiple);
        return -999;
    }
    // With no sound stream to come, the multiplex setting is dropped, so the final close does not
    // look for one.
    if (job.audio_encode_mpeg_layer == 1)
        job.output_mpeg_multiplexed_value = 0;
    // The encoder takes stereo at 32, 44.1 or 48 kHz: the sound chain is made to deliver that.
    job.audio_encode_stereo_on = 1;
    const int32_t hz = job.audio_encode_sample_rate_hz;
    if (hz != 32000 && hz != 44100 && hz != 48000)
        job.audio_encode_sample_rate_hz = 44100;
    return 0;
}

// Opens the files, creates and starts the encoder, then makes the plane buffers. The started flag
// is raised last, so after a start that failed part way frames and close do nothing, and the
// leftovers wait for mpeg_ptools_abandon.
int16_t mpeg_ptools_vid_start()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!source_open())
        return -1;
    if (!has_video() || !video_track_on()) {
        // A missing picture is no failure: the engine's video flag goes off and the job can go on
        // with sound alone.
        set_video_on(false);
        return 0;
    }
    set_video_on(true);
    // In a multiplexed job the output is not opened until the final close, so a file from an
    // earlier run would otherwise remain under that name until then.
    std::remove(output_path().c_str());
    if (open_video_file() != 0 || !j.video_file)
        return -1;
    const settings_record& job = job_setting();
    j.expected_frames = mpeg_ptools_expected_frames(job.video_encode_frame_rate_value, process_duration(),
                                                    process_time_scale(), job.video_encode_keyframes_frequency);
    // The upper bound of 2^30 frames keeps the doubled allocation below at 2 GiB or less.
    if (j.expected_frames < 1 || j.expected_frames > (int64_t(1) << 30))
        return -1;
    std::free(j.work_buffer);
    // Two zeroed bytes for each expected frame: 305 frames take 610 bytes.
    j.work_buffer = static_cast<uint8_t*>(std::calloc(size_t(2 * j.expected_frames), 1));
    if (!j.work_buffer)
        return -1;
    const bool mpeg1 = job.output_format == 51;
    j.stream_kind = mpeg_ptools_stream_kind(mpeg1, job.video_encode_ntsc_or_pal_format);
    if (open_stats_files() != 0)
        return -1;
    // Create is handed the parameter block first, so the job's own format, size and rates are
    // written after it and before start, which receives the finished block.
    if (int16_t error = pt_enc_video_create(j.stream_kind, &j.video_params, j.video_file, j.pass_mode, j.stats_file,
                                            nullptr, j.work_buffer))
        return error;
    j.video_params.mpeg1 = mpeg1 ? 1 : 0;
    job_geometry_into(j.video_params);
    if (int16_t error = pt_enc_video_start(&j.video_params))
        return error;
    // All three buffers get the full width times height: 84480 bytes each at 352 x 240.
    const size_t plane = size_t(j.video_params.width) * size_t(j.video_params.height);
    for (uint8_t*& b : j.plane_buffers) {
        std::free(b);
        b = static_cast<uint8_t*>(std::malloc(plane));
        if (!b)
            return -1;
    }
    j.video_started = true;
    return 0;
}

int16_t mpeg_ptools_vid_frame()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!source_open())
        return -1;
    if (!video_track_on() || !has_video() || !j.video_started)
        return 0;
    // Copied again for each frame, so the encoder reads the planes where the video path has them
    // now.
    for (int p = 0; p < 3; ++p)
        j.frame_planes[p] = video_state.plane_starts[p];
    int32_t out = 0;
    return pt_enc_video_frame(j.frame_planes, j.plane_buffers, &out, j.frame_input[0], j.frame_input[1]);
}

int16_t mpeg_ptools_vid_close()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!source_open())
        return -1;
    if (!video_track_on() || !has_video() || !j.video_started)
        return 0;
    // The kit closes first, while the buffers and files it was given still exist. The started flag
    // stays up afterwards, because mux tests it to learn whether there is a video stream.
    const int16_t code = pt_enc_video_close();
    free_video_buffers();
    close_file(j.video_file);
    close_stats_files();
    return code;
}

int16_t mpeg_ptools_audio_start()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!source_open())
        return -1;
    settings_record& job = job_setting();
    if (!has_audio() || !audio_track_on()) {
        // Written into the process settings, so the final close does not multiplex and the video
        // file already stands under the output's name.
        job.output_mpeg_multiplexed_value = 0;
        set_audio_on(false);
        return 0;
    }
    // Returns success with the started flag still down, so later chunks and the sound close do
    // nothing.
    if (job.audio_encode_mpeg_layer == 1)
        return 0;
    set_audio_on(true);
    j.audio_format = uint8_t(job.audio_encode_mpeg_layer);
    j.audio_done = false;
    const std::string out = output_path();
    // Only a job with both tracks gets a temporary sound file; a job with sound alone keeps its
    // stream even when multiplexing is set.
    if (job.output_mpeg_multiplexed_value && video_track_on() && has_video()) {
        j.audio_file_name = mpeg_ptools_unique_name(folder_of(out), ".mpg");
    } else {
        // Beside the video: the output's name with the stream's own extension (Layer I, which
        // would take the output's own ".mpg", is refused by the kit).
        const size_t dot = out.rfind('.');
        const size_t slash = out.rfind('/');
        // The dot counts only after the last slash: "/a.b/clip" has no extension, so format 3
        // gives "/a.b/clip.mp2" and not "/a.mp2".
        const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? out.substr(0, dot) : out;
        j.audio_file_name = stem + (j.audio_format == 3 ? ".mp2" : ".mpa");
        // Kept apart from the working name, which the final close clears, so that abandon can
        // still find and remove the stream.
        j.kept_audio_name = j.audio_file_name;
    }
    if (j.audio_file_name.empty())
        return -1;
    j.audio_file = std::fopen(j.audio_file_name.c_str(), "wb");
    if (!j.audio_file)
        return -1;
    if (int16_t error = pt_enc_audio_create(j.audio_format, &j.audio_params, &j.audio_block_size, j.audio_file))
        return error;
    j.audio_params.format = j.audio_format;
    j.audio_params.channels = 2;
    j.audio_params.rate_code = rate_code(job.audio_encode_sample_rate_hz);
    // The block takes thousands of bits: 224000 becomes 224.
    j.audio_params.kbits = job.audio_encode_data_rate_bits_per_second / 1000;
    if (int16_t error = pt_enc_audio_start(&j.audio_params))
        return error;
    // The chunk step divides by this size and advances by half of it, so zero must not get past
    // here.
    if (j.audio_block_size <= 0)
        return -1;
    std::free(j.sample_buffer);
    // Room for twice the block's count of values, the same span the chunk step clears for its last
    // block.
    j.sample_buffer = static_cast<int16_t*>(std::calloc(size_t(j.audio_block_size) * 2, sizeof(int16_t)));
    if (!j.sample_buffer)
        return -1;
    j.sample_position = 0;
    const int32_t scale = process_time_scale();
    // Counted in stereo frames, not values: 44100 Hz over 6000 units at scale 600 gives 441000. A
    // total of 0 makes the first block the last one, and a silent one.
    j.sample_total = scale > 0 ? int64_t(double(job.audio_encode_sample_rate_hz) * process_duration() / scale) : 0;
    j.audio_started = true;
    return 0;
}

// Encodes about one second of sound per call, in whole blocks, carrying the position over to the
// next call. Once the last block has gone in, later calls return 0 at once.
int16_t mpeg_ptools_compress_audio_chunk()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!source_open())
        return -1;
    if (j.audio_done || !has_audio() || !j.audio_started || !audio_track_on())
        return 0;
    const settings_record& job = job_setting();
    const int32_t block = j.audio_block_size;
    const int64_t channels = job.audio_encode_stereo_on ? 2 : 1;
    const int64_t second_bytes = int64_t(job.audio_encode_sample_rate_hz) * 2 * channels;
    // Rounded up to whole blocks. For example, with blocks of 2304 values (4608 bytes), a second
    // of 44100 Hz stereo is 176400 bytes and takes 39 blocks.
    const int64_t blocks = (second_bytes + 2 * block - 1) / (2 * block);
    bool last = false;
    for (int64_t n = 0; n < blocks; ++n) {
        // A block that ends exactly on the total is already the last, which avoids one more block
        // of pure silence.
        if (j.sample_position + block / 2 >= j.sample_total)
            last = true;
        // A block holds `block` values, `block / 2` stereo frames; the final block is silence
        // past the end of the sound.
        if (last)
            std::memset(j.sample_buffer, 0, size_t(block) * 2 * sizeof(int16_t));
        // Limited to what is left: with 2304 values a block, position 440064 and total 441000, 936
        // of the 1152 frames are fetched and the rest stay silent.
        const int64_t wanted = std::min<int64_t>(block / 2, std::max<int64_t>(0, j.sample_total - j.sample_position));
        if (wanted > 0)
            audio_fp_chunk(j.sample_buffer, int32_t(j.sample_position), int32_t(wanted));
        j.sample_position += block / 2;
        if (int16_t error = pt_enc_audio_block(j.sample_buffer))
            return error;
        if (last)
            break;
    }
    if (last) {
        j.audio_done = true;
        // Told once, when the last block is in, so the engine can stop asking for more sound.
        if (mpeg_env().set_audio_done)
            mpeg_env().set_audio_done();
    }
    return 0;
}

int16_t mpeg_ptools_compress_audio_close()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!source_open())
        return -1;
    if (!has_audio() || !audio_track_on() || !j.audio_started)
        return 0;
    // As with video, the kit closes before its file and buffer go, and the started flag stays up
    // for mux.
    const int16_t code = pt_enc_audio_close();
    close_file(j.audio_file);
    std::free(j.sample_buffer);
    j.sample_buffer = nullptr;
    j.sample_position = 0;
    j.sample_total = 0;
    return code;
}

// The last step of a job, to run after both stream closes. Both started flags survive until here
// because mux needs them.
int16_t mpeg_ptools_close()
{
    mpeg_encoder_job& j = g_mpeg_job;
    if (!source_open())
        return -1;
    if (!has_audio())
        return 0;
    // With one track switched off there is nothing to multiplex. The names are cleared without
    // removing the files, because the stream that was written is the job's result.
    if (!video_track_on() || !audio_track_on()) {
        close_file(j.audio_file);
        close_file(j.video_file);
        close_file(j.output_file);
        j.audio_file_name.clear();
        j.video_file_name.clear();
        j.output_file_name.clear();
        return 0;
    }
    if (job_setting().output_mpeg_multiplexed_value) {
        if (int16_t code = mux())
            return code;
    } else {
        close_file(j.output_file);
        close_file(j.audio_file);
        close_file(j.video_file);
        j.audio_file_name.clear();
        j.video_file_name.clear();
        j.output_file_name.clear();
    }
    j.video_started = false;
    j.audio_started = false;
    return 0;
}

void mpeg_ptools_abandon()
{
    mpeg_encoder_job& j = g_mpeg_job;
    // An open file is the sign that the kit may still hold an encoder, since a start that failed
    // half way never raised its flag. The encoders close before the buffers and files they use are
    // released.
    if (j.video_file || j.stats_file)
        pt_enc_video_close();
    if (j.audio_file && j.sample_buffer)
        pt_enc_audio_close();
    free_video_buffers();
    std::free(j.sample_buffer);
    j.sample_buffer = nullptr;
    close_file(j.video_file);
    close_file(j.audio_file);
    close_file(j.output_file);
    close_stats_files();
    // Temporary streams are named apart from the output; a kept stream beside it goes too.
    const std::string out = output_path();
    if (j.video_file_name != out)
        remove_named(j.video_file_name);
    if (j.audio_file_name != out)
        remove_named(j.audio_file_name);
    remove_named(j.kept_audio_name);
    j.video_started = false;
    j.audio_started = false;
}

void mpeg_ptools_describe(char* text, size_t capacity)
{
    text_res_get_into(text, g_mpeg_job.kit_set_up ? 23061 : 23060, int32_t(capacity));
}
