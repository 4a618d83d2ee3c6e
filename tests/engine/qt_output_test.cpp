// The QuickTime output of a job: compression sequences, the output movie, the sound track and
// finishing, driven as the engine drives them, on real decoded frames and sound.
#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/quicktime/qt_multi_seq.h"
#include "engine/quicktime/qt_movie_commands.h"
#include "base/text_res.h"
#include "engine/source/qt_input_sequence.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/quicktime/qt_vcompress.h"
#include "framework/kx_thread.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/quicktime.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

struct reported {
    int16_t code;
    int16_t message;
};
std::vector<reported> g_reports;
std::string g_work;
int16_t g_pass = 4;
bool g_last = false;
int16_t g_error = 0;
int32_t g_start_extension = -1;

class qt_output_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        error_hook_install(nullptr, [](int16_t code, int16_t message) { g_reports.push_back({code, message}); });
        g_time = {};
        g_pass = 4;
        g_last = false;
        g_error = 0;
        g_work = (dir / "movie_work.mov").string();
        qt_output_env& env = qt_output_environment();
        env = qt_output_env{};
        env.work_path = [] { return g_work; };
        env.set_work_path = [](const std::string& p) { g_work = p; };
        env.pass_kind = [] { return g_pass; };
        env.last_frame = [] { return g_last; };
        env.job_error = [] { return g_error; };
        env.set_error = [](int16_t e) {
            if (g_error == 0) g_error = e;
        };
        env.set_video_start_extension = [](int32_t a) { g_start_extension = a; };
        settings_reset_current();
        g_settings_process = g_settings_current;
        qt_output_clear();
        g_qt_vcompress = qt_vcompress_rec{};
        qt_codecs_init();
        qt_multi_seq_new_job();
    }
    void TearDown() override
    {
        qt_output_environment() = qt_output_env{};
        error_hook_install(nullptr, nullptr);
        qt_vcompress_set_source(nullptr);
        qt_vcompress_set_pixels_per_thread(0);
        g_settings_process.dispose_handles();
        g_settings_current.dispose_handles();
        qt_multi_seq_clear();
        qt_multi_seq_new_job();
    }
    zt::temp_dir dir;
};

struct job_result {
    int frames = 0;
    int keys = 0;
};

// Runs a whole job of `frames` decoded test pictures (64 x 48) at 10 fps with one-second
// sound steps through the output, then finishes it.
job_result run_job(const zt::temp_dir& dir, int frames, uint8_t format = 1, int stop_after = -1,
                   int32_t* sample_delay = nullptr)
{
    job_result r;
    settings_record& s = g_settings_process;
    s.video_encode_image_size_width = 64;
    s.video_encode_image_size_height = 48;
    s.video_encode_frame_rate_value = 10 * 10000;
    s.video_encode_keyframes_type = 2;
    s.video_encode_keyframes_frequency = 5;
    s.audio_encode_stereo_on = 0;
    g_settings_current.output_format = format;
    g_time.out_scale = 600;
    g_time.out_video_scale = 600;
    g_time.video_scale = 600;
    g_time.frame_duration = 60;
    g_time.video_duration = frames * 60;
    g_time.src_scale = 600;
    g_time.src_duration = frames * 60;
    g_time.out_total = frames * 60;

    zt::fs::path pic = dir / "src.argb";
    zt::fs::path snd = dir / "src.s16";
    EXPECT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v " + std::to_string(frames) +
                      " -f rawvideo -pix_fmt 0rgb " + mf::q(pic)),
              0);
    EXPECT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=11025:duration=" +
                      std::to_string(frames / 10.0) + "\" -f s16le " + mf::q(snd)),
              0);
    std::vector<uint8_t> pictures = zt::read_file(pic);
    std::vector<uint8_t> sound_bytes = zt::read_file(snd);
    std::vector<int16_t> sound(sound_bytes.size() / 2);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(sound_bytes[2 * i] | (sound_bytes[2 * i + 1] << 8));

    qt_rect bounds{0, 0, 48, 64};
    qt_gworld world = nullptr;
    EXPECT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
    qt_vcompress_set_source(world);
    qt_scodec_init();
    EXPECT_EQ(qt_acompress_setup_defaults(), 0);
    EXPECT_EQ(qt_media_out_create(), 0);
    EXPECT_EQ(qt_vcompress_setup(), 0);
    if (sample_delay) *sample_delay = g_qt_vcompress.sample_delay;
    EXPECT_EQ(qt_acompress_start(), 0);

    std::vector<int16_t> input;
    static int32_t seconds = 0;
    seconds = 0;
    qt_sound_input& in = qt_acompress_input();
    in.buffer = &input;
    in.channels = 1;
    in.rate = 11025;
    in.seconds_delivered = [] { return seconds; };
    int32_t row = qt_gworld_row_bytes_raw(world) & 0x3FFF;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < 48; ++y) memcpy(qt_gworld_base(world) + y * row, &pictures[size_t(f * 48 + y) * 256], 256);
        g_last = f == frames - 1;
        g_time.out_pos = f * 60;
        int32_t reported_size = 0;
        EXPECT_EQ(qt_vcompress_sequence_frame(&reported_size), 0);
        r.keys += g_qt_vcompress.similarity == 0;
        EXPECT_EQ(qt_video_out_write_frame(), 0);
        ++r.frames;
        // One second of sound every ten frames.
        if (f % 10 == 9 || g_last) {
            size_t from = size_t(seconds) * 11025;
            size_t to = std::min(sound.size(), from + 11025);
            input.assign(sound.begin() + std::ptrdiff_t(from), sound.begin() + std::ptrdiff_t(to));
            EXPECT_EQ(audio_convert(), 0);
            ++seconds;
        }
        if (f == stop_after) break;
    }
    EXPECT_EQ(qt_acompress_close(true), 0);
    EXPECT_EQ(qt_vcompress_teardown(), 0);
    EXPECT_EQ(qt_video_out_close(), 0);
    EXPECT_EQ(qt_acompress_out_close(), 0);
    EXPECT_EQ(qt_media_out_finish(), 0);
    in = qt_sound_input{};
    qt_vcompress_set_source(nullptr);
    qt_dispose_gworld(world);
    return r;
}


}  // namespace

// The default setting (Cinepak and IMA 4:1) as a whole job: the final file is flattened with
// its movie atom first, ffprobe finds the codecs, size, rates, durations and frame count,
// ffmpeg decodes it cleanly, key frames fall every fifth frame and the reading layer reads
// its sample tables back.
TEST_F(qt_output_test, default_setting_job_makes_a_finished_movie)
{
    job_result r = run_job(dir, 25);
    EXPECT_EQ(r.frames, 25);
    EXPECT_EQ(g_error, 0);
    EXPECT_TRUE(g_reports.empty());
    zt::fs::path final_file = g_work;
    EXPECT_EQ(final_file.filename(), "movie.mov");
    EXPECT_FALSE(zt::fs::exists(dir / "movie_work.mov"));
    EXPECT_EQ(mf::top_atoms(final_file), (std::vector<std::string>{"moov", "mdat"}));
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "codec_name"), "cinepak");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "nb_frames"), "25");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "r_frame_rate"), "10/1");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "duration"), "2.500000");
    EXPECT_EQ(mf::stream_value(final_file, "a:0", "codec_name"), "adpcm_ima_qt");
    EXPECT_EQ(mf::stream_value(final_file, "a:0", "sample_rate"), "11025");
    EXPECT_NEAR(std::stod(mf::stream_value(final_file, "a:0", "duration")), 2.5, 0.01);
    EXPECT_EQ(mf::ffmpeg_errors(final_file), "");
    std::vector<std::string> keys = mf::lines(mf::probe(
        final_file, "-select_streams v:0 -show_frames -show_entries frame=key_frame -of default=nw=1:nk=1"));
    ASSERT_EQ(keys.size(), 25u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i % 5 == 0 ? "1" : "0") << i;
    qt_movie movie = nullptr;
    ASSERT_EQ(qt_open_movie(final_file.c_str(), &movie), 0);
    qt_media vm = qt_track_media(qt_movie_ind_track_type(movie, 1, qt_video_type));
    EXPECT_EQ(qt_media_sample_count(vm), 25);
    qt_dispose_movie(movie);
}

// The packets of a movie's picture track as ffmpeg reads them, one line each: time, duration,
// size and checksum, then time, duration and flags again from ffprobe.
std::vector<std::string> picture_packets(const zt::fs::path& file)
{
    std::string sums;
    zt::run("ffmpeg -v error -i " + mf::q(file) + " -map 0:v -c copy -f framemd5 - | grep -v '^#'", &sums);
    const std::vector<std::string> a = mf::lines(sums);
    const std::vector<std::string> b =
        mf::lines(mf::probe(file, "-select_streams v:0 -show_packets -show_entries packet=pts,duration,flags -of csv"));
    EXPECT_EQ(a.size(), b.size());
    std::vector<std::string> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(a[i] + " | " + b[i]);
    return out;
}

// Photo-JPEG on the compressor's threads, whole and stopped midway: the movie's samples are the
// one-thread job's, byte for byte, with the same times, durations and key flags, and a stopped
// job writes whole samples of the frames it reached (its compressor's pictures freed: ASan).
TEST_F(qt_output_test, jpeg_samples_handed_out_late_are_the_one_thread_movie)
{
    struct run {
        bool late;
        int stop_after;
    };
    std::vector<std::string> packets[3];
    const run runs[] = {{false, -1}, {true, -1}, {true, 12}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SetUp();
        g_settings_process.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
        g_settings_process.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
        qt_vcompress_set_late_samples(runs[i].late);
        // Threads even for these small pictures.
        qt_vcompress_set_pixels_per_thread(1);
        zt::temp_dir job_dir;
        g_work = (job_dir / "movie_work.mov").string();
        int32_t delay = 0;
        const job_result r = run_job(job_dir, 25, 1, runs[i].stop_after, &delay);
        qt_vcompress_set_late_samples(false);
        // Threads wherever the process may use two processors.
        if (runs[i].late && kx_thread::get_usable_processor_count() > 1) {
            EXPECT_GT(delay, 0);
        } else {
            EXPECT_EQ(delay, 0);
        }
        EXPECT_EQ(r.frames, runs[i].stop_after < 0 ? 25 : runs[i].stop_after + 1);
        EXPECT_EQ(g_error, 0);
        EXPECT_TRUE(g_reports.empty());
        packets[i] = picture_packets(g_work);
        EXPECT_EQ(packets[i].size(), size_t(r.frames));
        EXPECT_EQ(mf::ffmpeg_errors(g_work), "");
        TearDown();
    }
    EXPECT_EQ(packets[1], packets[0]);
    ASSERT_EQ(packets[2].size(), 13u);
    EXPECT_TRUE(std::equal(packets[2].begin(), packets[2].end(), packets[0].begin()));
}

// The compressor's threads follow the picture's size: small pictures stay on one thread, and
// no more threads than the process may use.
TEST(qt_vcompress_threads, one_thread_for_each_160000_pixels_within_the_usable_processors)
{
    const struct {
        int32_t width, height, usable, threads;
    } cases[] = {
        {320, 240, 6, 1}, {400, 400, 6, 1}, {401, 400, 6, 2}, {640, 480, 6, 2},
        {1280, 720, 6, 6}, {1920, 1080, 6, 6}, {1920, 1080, 16, 13}, {1920, 1080, 1, 1},
        {0, 0, 6, 1}, {-5, 480, 6, 1}, {1280, 720, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qt_vcompress_threads_for(c.width, c.height, c.usable), c.threads)
            << c.width << " x " << c.height << " on " << c.usable;
}

// Frames of 1200, 0, 0 and 900 bytes of 20 units each: the empty ones lengthen the one
// before, so the samples last 60 and then 20.
TEST_F(qt_output_test, empty_frames_lengthen_the_held_back_sample)
{
    g_time.out_scale = 600;
    ASSERT_EQ(qt_media_out_create(), 0);
    g_qt_vcompress.image_desc = qt_make_image_description(tb_fourcc("raw "), 64, 48, 24, "None", nullptr);
    g_time.out_frame_duration = 20;
    const int sizes[] = {1200, 0, 0, 900};
    for (int i = 0; i < 4; ++i) {
        g_qt_vcompress.data_buffer.assign(size_t(std::max(sizes[i], 1)), uint8_t(i));
        g_qt_vcompress.frame_size = sizes[i];
        g_qt_vcompress.similarity = 0;
        g_last = i == 3;
        ASSERT_EQ(qt_video_out_write_frame(), 0);
    }
    qt_out_media m = qt_output_state.video_media;
    ASSERT_EQ(qt_out_media_sample_count(m), 2);
    int64_t d1 = 0, d2 = 0;
    int32_t s1 = 0, s2 = 0;
    ASSERT_TRUE(qt_out_media_sample_info(m, 1, nullptr, &d1, &s1, nullptr));
    ASSERT_TRUE(qt_out_media_sample_info(m, 2, nullptr, &d2, &s2, nullptr));
    EXPECT_EQ(d1, 60);
    EXPECT_EQ(s1, 1200);
    EXPECT_EQ(d2, 20);
    EXPECT_EQ(s2, 900);
    EXPECT_EQ(g_time.written_item, 80);
    qt_dispose_out_movie(qt_output_state.movie);
    qt_output_clear();  // no later job reads the disposed movie
}

// Hold-last 2 seconds at scale 600 stretches the last frame by 1200 units; with hold off the
// track is cut to the source's length.
TEST_F(qt_output_test, final_pass_ends)
{
    for (bool hold : {true, false}) {
        SCOPED_TRACE(hold);
        qt_output_clear();
        g_time = {};
        g_time.out_scale = g_time.out_video_scale = 600;
        g_time.src_scale = 600;
        g_time.src_duration = 50;
        settings_option_set(1, 9, 3, hold);
        g_settings_process.begin_end_hold_last = 1;
        g_settings_process.begin_end_hold_last_duration = 20000;
        ASSERT_EQ(qt_media_out_create(), 0);
        std::vector<uint8_t> desc = qt_make_image_description(tb_fourcc("raw "), 8, 8, 24, "None", nullptr);
        std::vector<uint8_t> data(192, 1);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(qt_add_out_media_sample(qt_output_state.video_media, data.data(), 192, 20, desc, 1, 0, nullptr), 0);
        }
        g_time.written_item = 60;
        ASSERT_EQ(qt_video_out_close(), 0);
        EXPECT_EQ(qt_out_track_duration(qt_output_state.video_track), hold ? 60 + 1200 : 50);
        EXPECT_EQ(g_start_extension, 0);
        qt_dispose_out_movie(qt_output_state.movie);
        qt_output_clear();  // no later job reads the disposed movie
    }
}

TEST_F(qt_output_test, metadata_keys)
{
    EXPECT_EQ(qt_metadata_type_for_key("ArTiSt"), tb_fourcc("\xa9" "ART"));
    EXPECT_EQ(qt_metadata_type_for_key("special playback reqs"), tb_fourcc("\xa9req"));
    EXPECT_EQ(qt_metadata_type_for_key("edit date"), tb_fourcc("\xa9" "ed1"));
    EXPECT_EQ(qt_metadata_type_for_key("nothing"), tb_fourcc("????"));
}

// A frame rate of 0 gives finite frame durations and targets (the source's rate stands in).
TEST_F(qt_output_test, zero_frame_rate_never_divides)
{
    qt_rect bounds{0, 0, 16, 16};
    qt_gworld world = nullptr;
    ASSERT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
    qt_vcompress_set_source(world);
    g_settings_process.video_encode_frame_rate_value = 0;
    g_settings_process.video_encode_data_rate_bytes_per_second = 10000;
    settings_option_set(1, 5, 15, 1);
    for (int32_t frame_duration : {0, 40}) {
        g_time.video_scale = 600;
        g_time.frame_duration = frame_duration;
        qt_init_global_vars();
        EXPECT_TRUE(std::isfinite(g_qt_vcompress.frame_seconds));
        EXPECT_GT(g_qt_vcompress.frame_seconds, 0);
        EXPECT_EQ(g_qt_vcompress.key_target, frame_duration ? 10000 / 15 : 10000 / 30);
    }
    qt_vcompress_set_source(nullptr);
    qt_dispose_gworld(world);
}

// File names and the streaming prefix are escaped in the page; URLs are percent-encoded.
TEST_F(qt_output_test, embed_page_escapes_names_and_urls)
{
    settings_option_set(1, 1, 14, 1);
    settings_option_set(1, 1, 6, 1);
    g_settings_process.output_create_html_add_controller = 1;
    qt_output_state.box = {0, 0, 120, 160};
    static std::string prefix;
    prefix = "rtsp://host/a b\"><script>";
    qt_output_environment().streaming_prefix = [] { return prefix; };
    std::string text = qt_embed_page_text("/out/my \"movie\" <1>&.mov", nullptr);
    EXPECT_EQ(text.find("<script>"), std::string::npos) << text;
    EXPECT_NE(text.find("QTSRC=\"rtsp://host/a%20b%22%3E%3Cscript%3Emy%20%22movie%22%20%3C1%3E%26.mov\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("WIDTH=160 HEIGHT=136"), std::string::npos) << text;
    std::string file;
    ASSERT_EQ(qt_write_embed_page("/out/x.mov", nullptr, &file), 0);
    EXPECT_EQ(zt::fs::path(file).extension(), ".html");
    std::vector<uint8_t> page = zt::read_file(file);
    EXPECT_EQ(std::string(page.begin(), page.end()), qt_embed_page_text("/out/x.mov", nullptr));
}

// The user data the setting asks for.
TEST_F(qt_output_test, user_data_items)
{
    g_time.out_scale = 600;
    ASSERT_EQ(qt_media_out_create(), 0);
    settings_option_set(1, 1, 20, 1);
    g_settings_process.output_quicktime_autoplay_mode = 2;
    settings_option_set(1, 1, 19, 1);
    qt_out_write_user_data();
    qt_out_set_no_save();
    std::vector<uint8_t> d;
    ASSERT_TRUE(qt_get_out_user_data(qt_output_state.movie, tb_fourcc("QVRS"), 1, &d));
    EXPECT_EQ(std::string(d.begin(), d.end()), "OVVQ-for Windows-5.0.1");
    ASSERT_TRUE(qt_get_out_user_data(qt_output_state.movie, tb_fourcc("ptv "), 1, &d));
    EXPECT_EQ(d, (std::vector<uint8_t>{0x00, 0x03, 0x02, 0x58, 0x00, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(qt_get_out_user_data(qt_output_state.movie, tb_fourcc("nsav"), 1, &d));
    qt_dispose_out_movie(qt_output_state.movie);
    qt_output_clear();  // no later job reads the disposed movie
    qt_output_clear();
    // With prepare-for-streaming on, no 'nsav'.
    ASSERT_EQ(qt_media_out_create(), 0);
    settings_option_set(1, 1, 6, 1);
    qt_out_set_no_save();
    EXPECT_FALSE(qt_get_out_user_data(qt_output_state.movie, tb_fourcc("nsav"), 1, &d));
    qt_dispose_out_movie(qt_output_state.movie);
    qt_output_clear();  // no later job reads the disposed movie
}

// Ratios for the data-rate estimate; a codec missing from the table reports once per
// setting and answers as "None".
TEST_F(qt_output_test, sound_codec_table_and_ratios)
{
    qt_scodec_init();
    const struct {
        tb_ostype code;
        int32_t ratio;
    } cases[] = {{tb_fourcc("ima4"), 4}, {tb_fourcc("ulaw"), 2}, {tb_fourcc("alaw"), 2},
                 {tb_fourcc("twos"), 1}, {tb_fourcc("sowt"), 1}, {tb_fourcc("NONE"), 1}};
    for (const auto& c : cases) {
        qt_acomp_rate_changed();
        int32_t ratio = 0;
        EXPECT_EQ(qt_scodec_compression_ratio(1, c.code, &ratio, &g_settings_process), 0) << c.code;
        EXPECT_EQ(ratio, c.ratio) << c.code;
    }
    qt_acomp_rate_changed();
    int32_t ratio = 0;
    EXPECT_EQ(qt_scodec_compression_ratio(1, tb_fourcc("QDM2"), &ratio, &g_settings_process), qt_err_no_codec);
    EXPECT_EQ(qt_scodec_find(tb_fourcc("QDM2")), 0);
    EXPECT_EQ(qt_scodec_find(tb_fourcc("MAC3")), 0);
    EXPECT_EQ(g_reports.size(), 1u);
    EXPECT_TRUE(qt_scodec_supports_stereo(tb_fourcc("QDM2")));
    EXPECT_EQ(g_qt_acompress.codec_table.front().name, "None");
    EXPECT_EQ(g_qt_acompress.codec_table.back().name, "MP3");
}

// A stored parameter list is walked with bounds: a size below 8 or past the block ends the
// walk with an error, after what was read before it.
TEST_F(qt_output_test, qdesign_parameter_walk_is_bounded)
{
    auto block = [](std::vector<uint8_t> bytes) {
        tb_handle h = tb_new_handle(int32_t(bytes.size()));
        memcpy(*h, bytes.data(), bytes.size());
        return h;
    };
    std::vector<uint8_t> good;
    mf::put_be32(good, 12);
    mf::put_be32(good, tb_fourcc("frma"));
    mf::put_be32(good, tb_fourcc("QDM2"));
    mf::put_be32(good, 36);
    mf::put_be32(good, tb_fourcc("QDCA"));
    for (uint32_t v : {1u, 2u, 22050u, 24000u, 2048u, 128u, 384u}) mf::put_be32(good, v);
    settings_record& s = g_settings_process;
    const struct {
        uint32_t bad_size;
        int16_t result;
    } cases[] = {{0, 0}, {4, -50}, {0x7FFFFFF0, -50}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.bad_size) {
            mf::put_be32(bytes, c.bad_size);
            mf::put_be32(bytes, tb_fourcc("QDCP"));
        } else {
            mf::put_be32(bytes, 8);
            mf::put_be32(bytes, 0);
        }
        s.dispose_handles();
        s.handles[settings_h_sound_codec] = block(bytes);
        s.audio_encode_sample_rate_hz = 0;
        EXPECT_EQ(qdmc_get_param(s), c.result) << c.bad_size;
        EXPECT_EQ(s.audio_encode_sample_rate_hz, 22050);
        EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 24000);
    }
}

// The job's sound settings data is the compressor's own: kept when its 'frma' names the
// codec, replaced by the compressor's current settings when it names another, dropped for a
// plain format. Settings of the codec that are damaged stop the job with 2134; whole ones go
// into the sound description as its 'wave' extension.
TEST_F(qt_output_test, sound_settings_belong_to_their_codec)
{
    auto atom = [](std::vector<uint8_t>& out, uint32_t size, const char* type, std::vector<uint32_t> values) {
        mf::put_be32(out, size);
        mf::put_be32(out, type ? get_be32(reinterpret_cast<const uint8_t*>(type)) : 0);
        for (uint32_t v : values) mf::put_be32(out, v);
    };
    std::vector<uint8_t> ima, ulaw, qdesign, own_extra, damaged;
    atom(ima, 12, "frma", {tb_fourcc("ima4")});
    atom(ima, 8, nullptr, {});
    atom(ulaw, 12, "frma", {tb_fourcc("ulaw")});
    atom(ulaw, 8, nullptr, {});
    atom(qdesign, 12, "frma", {tb_fourcc("QDM2")});
    atom(qdesign, 8, nullptr, {});
    atom(own_extra, 12, "frma", {tb_fourcc("ima4")});
    atom(own_extra, 12, "xtra", {7});
    atom(own_extra, 8, nullptr, {});
    atom(damaged, 12, "frma", {tb_fourcc("ima4")});
    atom(damaged, 40, "xtra", {7});
    const struct {
        const char* codec;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> kept;
    } cases[] = {{"ima4", {}, ima}, {"ima4", qdesign, ima}, {"ima4", own_extra, own_extra},
                 {"ulaw", ima, ulaw}, {"twos", ima, {}}};
    settings_record& s = g_settings_process;
    qt_scodec_init();
    for (const auto& c : cases) {
        s.dispose_handles();
        if (!c.stored.empty()) {
            s.handles[settings_h_sound_codec] = tb_new_handle(int32_t(c.stored.size()));
            memcpy(*s.handles[settings_h_sound_codec], c.stored.data(), c.stored.size());
        }
        ASSERT_EQ(qt_scodec_load_settings(get_be32(reinterpret_cast<const uint8_t*>(c.codec))), 0) << c.codec;
        tb_handle h = s.handles[settings_h_sound_codec];
        std::vector<uint8_t> now;
        if (h) now.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + tb_get_handle_size(h));
        EXPECT_EQ(now, c.kept) << c.codec;
    }

    s.audio_encode_quicktime_codec = tb_fourcc("ima4");
    s.audio_encode_sample_rate_hz = 22050;
    s.audio_encode_sample_depth_bits = 16;
    s.audio_encode_stereo_on = 0;
    s.dispose_handles();
    s.handles[settings_h_sound_codec] = tb_new_handle(int32_t(damaged.size()));
    memcpy(*s.handles[settings_h_sound_codec], damaged.data(), damaged.size());
    EXPECT_EQ(qt_acompress_start(), -999);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message, 2134);
    EXPECT_EQ(qt_acompress_close(false), 0);

    s.dispose_handles();
    ASSERT_EQ(qt_acompress_start(), 0);
    const std::vector<uint8_t>& d = g_qt_sound_conversion.description;
    ASSERT_EQ(d.size(), 52u + 8u + ima.size());
    EXPECT_EQ(get_be32(d.data()), d.size());
    EXPECT_EQ(get_be32(d.data() + 52), 8 + ima.size());
    EXPECT_EQ(get_be32(d.data() + 56), tb_fourcc("wave"));
    EXPECT_TRUE(std::equal(ima.begin(), ima.end(), d.begin() + 60));
    EXPECT_EQ(qt_acompress_close(false), 0);
    s.dispose_handles();
}

// The video codec table: every installed compressor appears once, sorted by name; the
// menu for AVI output lists only those offered there.
TEST_F(qt_output_test, video_codec_table)
{
    const auto& r = g_qt_vcodecs.records;
    ASSERT_FALSE(r.empty());
    for (size_t i = 1; i < r.size(); ++i) EXPECT_LT(r[i - 1].name, r[i].name);
    EXPECT_EQ(qt_codec_exists(tb_fourcc("imco"), tb_fourcc("cvid"), 0), 0);
    EXPECT_EQ(qt_codec_exists(tb_fourcc("imco"), tb_fourcc("mjpa"), 0), 0);
    EXPECT_EQ(qt_codec_exists(tb_fourcc("imco"), tb_fourcc("mjpb"), 0), -1);
    g_settings_current.output_format = 9;
    qt_vcodec_build_menu(0, nullptr, nullptr);
    std::vector<std::string> avi = g_qt_vcodecs.menu_names;
    EXPECT_EQ(avi, (std::vector<std::string>{"Cinepak", "None"}));
    g_settings_current.video_encode_depth_value = 8;
    qt_vcodec_depth_list(tb_fourcc("rle "), 0, 0);
    EXPECT_EQ(g_qt_vcodecs.depth_codes, (std::vector<int16_t>{16, 24, 32}));
    EXPECT_EQ(g_settings_current.video_encode_depth_value, 32);
    g_reports.clear();
    EXPECT_GE(qt_vcodec_find(tb_fourcc("mjpa"), 0), 0);
    EXPECT_EQ(qt_vcodec_find(tb_fourcc("mjpb"), 0), -1);
    EXPECT_EQ(g_reports.size(), 1u);
}

// A numbered image sequence becomes a movie beside the images, named after them.
TEST_F(qt_output_test, image_sequence_becomes_a_movie)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=5 -frames:v 5 -start_number 7 " +
                      mf::q(dir / "shot%03d.png")),
              0);
    tb_fsspec file_spec{};
    ASSERT_EQ(tb_make_fsspec_path((dir / "shot009.png").c_str(), &file_spec), 0);
    ASSERT_EQ(qt_media_open_movie_sequence(&file_spec, 5 << 16), 0);
    std::string made(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
    EXPECT_EQ(made, (dir / "shot.mov").string());
    EXPECT_EQ(mf::stream_value(made, "v:0", "codec_name"), "png");
    EXPECT_EQ(mf::stream_value(made, "v:0", "nb_frames"), "5");
    EXPECT_EQ(mf::stream_value(made, "v:0", "duration"), "1.000000");
    // A second one does not replace the first.
    ASSERT_EQ(tb_make_fsspec_path((dir / "shot007.png").c_str(), &file_spec), 0);
    ASSERT_EQ(qt_media_open_movie_sequence(&file_spec, 5 << 16), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]), (dir / "shot1.mov").string());
    EXPECT_EQ(qt_media_open_movie_sequence(&file_spec, 0), -50);
}

// Flattening a movie in place puts the movie atom first and replaces the movie in one step:
// the folder sees the flattened copy moved over the name, and the movie's name is never
// deleted, so a failure at the last step cannot lose it.
TEST_F(qt_output_test, flattening_in_place_moves_the_copy_over_the_movie)
{
    const zt::fs::path movie = mf::make_movie(dir, "m.mov", "-c:v mjpeg", "testsrc=size=32x24:rate=5", "1");
    const std::vector<uint8_t> before = mf::ffmpeg_argb(dir, movie);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_DELETE | IN_MOVED_TO), 0);
    ASSERT_EQ(qt_flatten_file_in_place(movie.string(), false), 0);
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            events.push_back(std::string(e->mask & IN_DELETE ? "deleted " : "moved to ") + (e->len ? e->name : ""));
            at += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(events, std::vector<std::string>{"moved to m.mov"});
    EXPECT_FALSE(zt::fs::exists(dir / "m.mov.flat"));
    const std::vector<std::string> atoms = mf::top_atoms(movie);
    const auto moov = std::find(atoms.begin(), atoms.end(), "moov");
    EXPECT_LT(moov, std::find(atoms.begin(), atoms.end(), "mdat"));
    EXPECT_EQ(mf::ffmpeg_argb(dir, movie), before);
}

// The Flatten command's in-place flatten goes through the first free temporary name beside
// the movie and leaves none behind; with all 98 taken it reports so and leaves the movie as
// it was.
TEST_F(qt_output_test, flattening_a_movie_in_place_needs_a_free_temporary_name)
{
    app_res_open();
    const zt::fs::path movie = mf::make_movie(dir, "m.mov", "-c:v mjpeg", "testsrc=size=32x24:rate=5", "1");
    zt::write_text(dir / text_res_fill(23136, {"1"}), "taken");
    std::string before;
    zt::run("ffmpeg -v error -i " + mf::q(movie) + " -map 0 -c copy -f framemd5 -", &before);
    ASSERT_EQ(qt_flat_in_place(movie.string()), 0);
    const std::vector<std::string> atoms = mf::top_atoms(movie);
    EXPECT_LT(std::find(atoms.begin(), atoms.end(), "moov"), std::find(atoms.begin(), atoms.end(), "mdat"));
    std::string after;
    zt::run("ffmpeg -v error -i " + mf::q(movie) + " -map 0 -c copy -f framemd5 -", &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::distance(zt::fs::directory_iterator(dir.path()), zt::fs::directory_iterator()), 2);

    for (int i = 2; i <= 98; ++i) zt::write_text(dir / text_res_fill(23136, {std::to_string(i)}), "taken");
    const std::vector<uint8_t> kept = zt::read_file(movie);
    EXPECT_EQ(qt_flat_in_place(movie.string()), -999);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message, 1517);
    EXPECT_EQ(zt::read_file(movie), kept);
}

// While the current setting is the "asf" output with two of its streams on, the job's frames
// are compressed a second time into a movie beside the output, frame for frame the output's
// own pictures; in a data-rate mode other than Basic that movie has an empty track; with one
// stream on nothing is made; the choice is made once, so a setting changed during the job
// changes nothing.
TEST_F(qt_output_test, extra_sequences_of_a_multi_stream_setting)
{
    struct row {
        const char* name;
        uint8_t format_at_start;
        bool second_stream;
        int16_t mode;
        const char* frames;  // of the extra movie; null: no extra movie
    };
    const row rows[] = {
        {"two streams, Basic", 8, true, 1, "25"},
        {"two streams, flat", 8, true, 3, "0"},
        {"one stream", 8, false, 1, nullptr},
        {"set to QuickTime during the job", 8, true, 1, "25"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zt::temp_dir job_dir;
        g_work = (job_dir / "movie_work.mov").string();
        qt_multi_seq_new_job();
        settings_option_set(1, 5, 33, 1);
        settings_option_set(1, 5, 34, r.second_stream);
        g_settings_process.video_encode_quicktime_data_rate_mode = r.mode;
        g_settings_current.output_format = r.format_at_start;
        qt_multi_seq_active();
        const bool changed = std::string(r.name).find("during") != std::string::npos;
        run_job(job_dir, 25, changed ? 1 : 8);
        const zt::fs::path extra = job_dir / "movie_work stream 2.mov";
        ASSERT_EQ(zt::fs::exists(extra), r.frames != nullptr);
        EXPECT_TRUE(g_reports.empty());
        if (!r.frames) continue;
        qt_movie movie = nullptr;
        ASSERT_EQ(qt_open_movie(extra.c_str(), &movie), 0);
        EXPECT_EQ(std::to_string(qt_media_sample_count(qt_track_media(qt_movie_ind_track_type(movie, 1, qt_video_type)))),
                  r.frames);
        qt_dispose_movie(movie);
        if (std::string(r.frames) == "0") continue;
        for (const char* entry : {"codec_name", "width", "height", "duration", "nb_frames"})
            EXPECT_EQ(mf::stream_value(extra, "v:0", entry), mf::stream_value(g_work, "v:0", entry)) << entry;
        std::string ours, main;
        zt::run("ffmpeg -v error -i " + mf::q(extra) + " -map 0:v -f framemd5 - | grep -v '^#'", &ours);
        zt::run("ffmpeg -v error -i " + mf::q(g_work) + " -map 0:v -f framemd5 - | grep -v '^#'", &main);
        EXPECT_EQ(ours, main);
    }
}

// A frame the extra compressor drops lengthens the extra movie's previous sample.
TEST_F(qt_output_test, a_dropped_extra_frame_lengthens_the_one_before)
{
    g_time.out_scale = 600;
    g_settings_current.output_format = 8;
    settings_option_set(1, 5, 33, 1);
    settings_option_set(1, 5, 34, 1);
    g_settings_process.video_encode_image_size_width = 64;
    g_settings_process.video_encode_image_size_height = 48;
    ASSERT_TRUE(qt_multi_seq_active());
    ASSERT_EQ(qt_media_out_create(), 0);
    g_qt_vcompress.image_desc = qt_make_image_description(tb_fourcc("raw "), 64, 48, 24, "None", nullptr);
    g_qt_multi_seq[0].image_desc = g_qt_vcompress.image_desc;
    g_time.out_frame_duration = 20;
    const int sizes[] = {1200, 0, 900};
    for (int i = 0; i < 3; ++i) {
        g_qt_vcompress.data_buffer.assign(1200, uint8_t(i));
        g_qt_vcompress.frame_size = 1200;
        g_qt_multi_seq[0].data_buffer.assign(size_t(std::max(sizes[i], 1)), uint8_t(i));
        g_qt_multi_seq[0].frame_size = sizes[i];
        g_last = i == 2;
        ASSERT_EQ(qt_video_out_write_frame(), 0);
    }
    qt_out_media m = g_qt_multi_movies[0].track;
    ASSERT_EQ(qt_out_media_sample_count(m), 2);
    int64_t d1 = 0, d2 = 0;
    ASSERT_TRUE(qt_out_media_sample_info(m, 1, nullptr, &d1, nullptr, nullptr));
    ASSERT_TRUE(qt_out_media_sample_info(m, 2, nullptr, &d2, nullptr, nullptr));
    EXPECT_EQ(d1, 40);
    EXPECT_EQ(d2, 20);
    EXPECT_EQ(qt_multi_movies_close(), 0);
    qt_dispose_out_movie(qt_output_state.movie);
    qt_output_clear();
}

// Merging adds the other movie's pictures as far as the base lasts, whatever its time scale:
// what ffmpeg's stream copy cut at the base's length keeps, frame for frame.
TEST_F(qt_output_test, merging_takes_the_added_movie_as_far_as_the_base_lasts)
{
    const zt::fs::path base = mf::make_video_only(dir, "base.mov", "-c:v mjpeg -video_track_timescale 600");
    const zt::fs::path added = dir / "added.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=48x32:rate=30000/1001:duration=3 -c:v mjpeg "
                      "-video_track_timescale 2997 " + mf::q(added)),
              0);
    const zt::fs::path merged = dir / "merged.mov";
    ASSERT_EQ(qt_movie_merge_files(added.string(), base.string(), merged.string()), 0);
    EXPECT_FALSE(zt::fs::exists(dir / "merged.mov.added"));
    const auto frames = [&](const zt::fs::path& file, const std::string& options) {
        std::string out;
        zt::run("ffmpeg -v error " + options + " -i " + mf::q(file) + " -map 0:v:" + (file == merged ? "1" : "0") +
                    " -c copy -f framemd5 - | grep -v '^#'",
                &out);
        return out;
    };
    const std::string expected = frames(added, "-t 1");
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 30);
    // The packets' sizes and checksums (their times are in each file's own scale).
    const auto packets = [](const std::string& text) {
        std::string out;
        for (const std::string& line : mf::lines(text)) out += line.substr(line.rfind(',', line.rfind(',') - 1)) + "\n";
        return out;
    };
    EXPECT_EQ(packets(frames(merged, "")), packets(expected));
    EXPECT_EQ(mf::stream_value(merged, "v:0", "nb_frames"), mf::stream_value(base, "v:0", "nb_frames"));
}

// An HREF text: "A" for a movie that loads at once, the URL in angle brackets with the
// characters that would end it encoded, the target after "T".
TEST_F(qt_output_test, href_texts)
{
    EXPECT_EQ(qt_make_href_text(true, "next.html", "frame1"), "A<next.html>T<frame1>");
    EXPECT_EQ(qt_make_href_text(false, "next.html", ""), "<next.html>");
    EXPECT_EQ(qt_make_href_text(false, "my page<2>.html", ""), "<my%20page%3C2%3E.html>");
}

}  // namespace TEST_FILE_NAMESPACE
