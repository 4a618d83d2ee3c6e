/*
 * Checks the engine's movie input against movies that are generated for each test and then
 * measured with ffprobe or decoded with ffmpeg, so most expected values come from an independent
 * reader. Opening with analysis fills the shared qt_input_state, g_time and media-in fields, and
 * the tests read their results from there. Only one input can be open at a time, so a test that
 * opens several files disposes each before the next. Sound needs a longer sequence: open,
 * qt_audio_in_setup, audio_source_snd_setup for the buffer, and only then chunk reads.
 */
#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "engine/source/qt_input_read.h"
#include "framework/audio_prep.h"
#include "framework/qt_engine_input.h"
#include "platform/quicktime/movie_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

namespace TEST_FILE_NAMESPACE {

namespace {

// Builds the name as a counted string: byte 0 holds the length and the path follows from byte 1,
// without a terminator. The path must therefore be at most 255 bytes and fit the name field, since
// the copy takes its full length.
tb_fsspec spec_of(const zt::fs::path& path)
{
    tb_fsspec file_spec{};
    std::string p = path.string();
    file_spec.name[0] = uint8_t(p.size());
    memcpy(file_spec.name + 1, p.data(), p.size());
    return file_spec;
}

struct reported {
    int16_t code;
    int16_t message;
};
// Kept at file level because the hook that fills it is a lambda without captures and cannot reach
// the fixture.
std::vector<reported> g_reports;

class qt_input_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        // Only the code and message-number hook is installed; these tests check numbers, not
        // texts.
        error_hook_install(nullptr, [](int16_t code, int16_t message) { g_reports.push_back({code, message}); });
        // Opening a movie writes its scale and duration here, so values from an earlier test must
        // not survive into this one.
        g_time = {};
        audio_init();
        qt_media_init();
    }
    void TearDown() override
    {
        // Runs even when an ASSERT has left the test early. An input left open would make the next
        // test's open return -1. The hook goes last, so a report made while disposing still
        // reaches the recorder.
        qt_media_in_dispose();
        error_hook_install(nullptr, nullptr);
    }
    // Members are destroyed after TearDown, so the input is disposed while this directory object
    // still exists.
    zt::temp_dir dir;
};

// One row per movie kind. The kind must match a name in mf::movie_kinds() exactly, or the lookup
// leaves a null pointer and the test stops there.
struct analysis_case {
    const char* kind;         // file of mf::movie_kinds()
    tb_ostype video_format;
    const char* sound_format; // display order
    int16_t sample_size;
    bool stereo;
};

// The analysis of each kind of movie agrees with what ffprobe reports.
TEST_F(qt_input_test, analysis_of_each_kind)
{
    const analysis_case cases[] = {
        {"cinepak_ima4.mov", tb_fourcc("cvid"), "ima4", 16, false},
        {"jpeg_pcm.mov", tb_fourcc("jpeg"), "twos", 16, true},
        {"mjpeg_pcm.avi", tb_fourcc("jpeg"), "sowt", 16, true},
        {"mpeg4_aac.mp4", tb_fourcc("mp4v"), "mp4a", 16, true},
    };
    for (const analysis_case& c : cases) {
        SCOPED_TRACE(c.kind);
        const mf::movie_kind* kind = nullptr;
        for (const auto& k : mf::movie_kinds()) {
            if (std::string(k.name) == c.kind) kind = &k;
        }
        ASSERT_NE(kind, nullptr);
        zt::fs::path file = mf::make_movie(dir, kind->name, kind->ffmpeg);
        tb_fsspec file_spec = spec_of(file);
        ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
        EXPECT_TRUE(qt_media_in_is_open());
        EXPECT_EQ(qt_input_state.video_count, 1);
        EXPECT_EQ(qt_input_state.sound_count, 1);
        const qt_track_info& v = qt_input_state.video[0];
        EXPECT_EQ(v.width, 64);
        EXPECT_EQ(v.height, 48);
        // Frame rates are held in ten-thousandths of a frame per second, so 10 pictures a second
        // is 100000.
        EXPECT_EQ(v.frame_rate, 100000);
        EXPECT_EQ(v.format, c.video_format);
        // Whole seconds: the 1.5 s track is held as 2.
        EXPECT_EQ(v.seconds, 2);
        EXPECT_EQ(v.description.size(), 86u);
        // Data rate: the video packets' bytes over the track's seconds.
        auto sizes = mf::lines(mf::probe(file, "-select_streams v:0 -show_entries packet=size -of csv=p=0"));
        int64_t total = 0;
        for (const auto& s : sizes) total += std::atoll(s.c_str());
        // The rate is in bytes per second over the real 1.5 s, not the rounded 2. For 30000 bytes
        // that is 20000; dividing by 2 would give 15000, far outside the 2% allowed.
        EXPECT_NEAR(v.data_rate, total / 1.5, total / 1.5 * 0.02);
        const media_in_qt_fields& in = media_in_fields();
        EXPECT_TRUE(in.in_has_video && in.in_has_audio && in.in_has_decoded_video && in.in_has_sound_track);
        EXPECT_EQ(in.in_frame_rate, 100000);
        EXPECT_EQ(in.in_width, 64);
        EXPECT_EQ(in.in_height, 48);
        EXPECT_EQ(in.in_sample_rate, 22050);
        EXPECT_EQ(in.in_stereo, c.stereo);
        const qt_track_info& s = qt_input_state.sound[0];
        char shown[5];
        // Takes the lowest byte first, so the first character of the sound format sits in the low
        // 8 bits: for "twos", 't' is bits 0 to 7.
        for (int i = 0; i < 4; ++i) shown[i] = char(s.format >> (8 * i));
        shown[4] = 0;
        EXPECT_STREQ(shown, c.sound_format);
        EXPECT_EQ(s.description.size(), 36u);
        EXPECT_EQ(s.sample_size, c.sample_size);
        // The track keeps its rate as 16.16 fixed point, while in_sample_rate above is the plain
        // 22050.
        EXPECT_EQ(s.sample_rate, 22050u << 16);
        EXPECT_GT(g_time.src_scale, 0);
        EXPECT_NEAR(double(g_time.src_duration) / g_time.src_scale, 1.5, 0.05);
        // Needed inside the loop, because the next case's open is refused while this movie is
        // still open.
        EXPECT_EQ(qt_media_in_dispose(), 0);
        EXPECT_FALSE(qt_media_in_is_open());
    }
}

// 29.97 measured from the samples is stored as exactly 29.97; 29.98 is not snapped.
TEST_F(qt_input_test, ntsc_frame_rate_snaps)
{
    zt::fs::path file = mf::make_movie(dir, "ntsc.mp4", "-c:v mpeg4 -an", "testsrc=size=64x48:rate=30000/1001", "0.5");
    tb_fsspec file_spec = spec_of(file);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    EXPECT_EQ(qt_input_state.video[0].frame_rate, 299700);
    EXPECT_EQ(qt_input_state.sound_count, 0);
    EXPECT_FALSE(media_in_fields().in_has_audio);
    // Snapping works only close to the standard rate: 5 above and 10 below 299700 both snap, while
    // 100 above stays. Around 239760, 9 below snaps and 20 below does not.
    EXPECT_EQ(qt_snap_frame_rate(299705), 299700);
    EXPECT_EQ(qt_snap_frame_rate(299690), 299700);
    EXPECT_EQ(qt_snap_frame_rate(299800), 299800);
    EXPECT_EQ(qt_snap_frame_rate(239751), 239760);
    EXPECT_EQ(qt_snap_frame_rate(239740), 239740);
}

TEST_F(qt_input_test, second_open_is_refused)
{
    zt::fs::path file = mf::make_video_only(dir, "a.mov", "-c:v mjpeg");
    tb_fsspec file_spec = spec_of(file);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    // The refused open must leave the first movie in place, not replace or close it.
    qt_movie before = qt_input_state.movie;
    EXPECT_EQ(qt_media_in_open(&file_spec, false, true, true), -1);
    EXPECT_EQ(qt_input_state.movie, before);
}

// A missing file goes back quietly; a file without a movie is reported once with its code.
TEST_F(qt_input_test, bad_files)
{
    tb_fsspec missing = spec_of(dir / "missing.mov");
    qt_movie movie = nullptr;
    EXPECT_EQ(qt_media_open_movie(&missing, &movie, true), tb_err_fnf);
    EXPECT_TRUE(g_reports.empty());

    zt::write_text(dir / "junk.mov", "junk junk junk");
    tb_fsspec junk = spec_of(dir / "junk.mov");
    // Unlike the missing file, which returns its own file error, an unreadable movie returns the
    // general -999, and the specific code goes only to the hook.
    EXPECT_EQ(qt_media_open_movie(&junk, &movie, true), -999);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].code, qt_err_no_movie_found);
    EXPECT_EQ(g_reports[0].message, 1501);
    // With the last argument false the result is the same but nothing is reported, so the count
    // stays at 1.
    EXPECT_EQ(qt_media_open_movie(&junk, &movie, false), -999);
    EXPECT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(qt_open_movie_from_file(&junk, &movie), -1);
    EXPECT_EQ(movie, nullptr);
    EXPECT_FALSE(qt_media_in_is_open());

    EXPECT_EQ(qt_is_movie_file(&junk), 0);
    EXPECT_EQ(qt_is_movie_file(&missing), tb_err_fnf);
    // The file is empty, so its name is all that can mark it as OMF. It gets -1 where the junk
    // file gets 0.
    zt::write_text(dir / "x.OMF", "");
    tb_fsspec omf = spec_of(dir / "x.OMF");
    EXPECT_EQ(media_is_omf_file(&omf), 0);
    EXPECT_EQ(qt_is_movie_file(&omf), -1);
}

// Sound read through the input in one-second runs equals ffmpeg's samples; a run that ends
// one unit past the movie is read one unit shorter.
TEST_F(qt_input_test, sound_runs_equal_ffmpeg)
{
    zt::fs::path file = mf::make_movie(dir, "pcm.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2", "testsrc=size=64x48:rate=10", "2.5");
    tb_fsspec file_spec = spec_of(file);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    EXPECT_EQ(qt_audio_in_read_chunk(0, 10), -1);  // not set up
    ASSERT_EQ(qt_audio_in_setup(), 0);
    EXPECT_EQ(audio_in_get_sample_rate(), 22050u << 16);
    EXPECT_EQ(qt_audio_in_read_chunk(0, 10), -1);  // no sample buffer yet
    ASSERT_EQ(audio_source_snd_setup(22050, 2), 0);
    std::vector<int16_t> expected = mf::ffmpeg_s16(dir, file, 2);
    std::vector<int16_t> got;
    int32_t scale = g_time.src_scale;
    // Positions and lengths are in movie units, and one scale's worth is a second. At a scale of
    // 600, 2.5 s is 1500 units, read as 600, 600 and 300; the min keeps the last run inside the
    // movie.
    for (int32_t t = 0; t < g_time.src_duration; t += scale) {
        int32_t length = std::min(scale, g_time.src_duration - t);
        ASSERT_EQ(qt_audio_in_read_chunk(t, length), 0);
        int32_t frames = qt_audio_in_frame_count();
        // A frame is one sample for each of the two channels, interleaved, hence twice as many
        // values as frames.
        got.insert(got.end(), audio_in_get_sample_ptr(), audio_in_get_sample_ptr() + frames * 2);
    }
    // PCM loses nothing in decoding, so equality is exact, and a gap or overlap where two runs
    // join would show up here.
    EXPECT_EQ(got, expected);
    // Starting 100 units before the end, 101 ends one unit too far and is tolerated; 102 ends two
    // too far, fails and leaves no frames.
    EXPECT_EQ(qt_audio_in_read_chunk(g_time.src_duration - 100, 101), 0);
    EXPECT_GT(qt_audio_in_frame_count(), 0);
    EXPECT_NE(qt_audio_in_read_chunk(g_time.src_duration - 100, 102), 0);
    EXPECT_EQ(qt_audio_in_frame_count(), 0);
    qt_audio_in_close();
    EXPECT_EQ(qt_audio_in_read_chunk(0, 10), -1);
}

// The job's preflight disables tracks it does not process and the end of the job puts them
// back.
TEST_F(qt_input_test, preflight_disables_and_restores)
{
    zt::fs::path file = mf::make_movie(dir, "p.mov", "-c:v mjpeg -c:a pcm_s16be");
    tb_fsspec file_spec = spec_of(file);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    // Lets only video count as processed, so preflight has to switch the sound track off.
    qt_input_environment().track_kind_processed = [](tb_ostype type) { return type == qt_video_type; };
    ASSERT_EQ(qt_media_preflight(), 0);
    qt_track sound = qt_input_state.sound[0].track;
    qt_track video = qt_input_state.video[0].track;
    EXPECT_FALSE(qt_track_enabled(sound));
    EXPECT_TRUE(qt_track_enabled(video));
    qt_restore_track_enabled();
    EXPECT_TRUE(qt_track_enabled(sound));
    // The environment is shared and TearDown does not reset it, so the hook is taken out here.
    qt_input_environment().track_kind_processed = nullptr;
}

// The framework's readers find the engine's input through the installed services.
TEST_F(qt_input_test, framework_services_installed)
{
    qt_engine_input& s = qt_engine_input_services();
    ASSERT_NE(s.input_movie, nullptr);
    zt::fs::path file = mf::make_movie(dir, "f.mov", "-c:v cinepak -c:a pcm_s16be -ac 1");
    tb_fsspec file_spec = spec_of(file);
    // The slot is the engine's own movie variable. The analysis takes no movie argument, so the
    // open has to fill the slot first; disposing sets it back to null.
    qt_movie* slot = s.input_movie();
    ASSERT_EQ(s.open_movie(&file_spec, slot, true), 0);
    ASSERT_EQ(s.analyze(true), 0);
    EXPECT_EQ(s.video_count(), 1);
    EXPECT_EQ(s.first_video().format, tb_fourcc("cvid"));
    EXPECT_FALSE(s.first_sound().stereo);
    EXPECT_EQ(s.movie_width(), 64);
    EXPECT_EQ(s.time_scale(), g_time.src_scale);
    s.dispose_movie(slot);
    EXPECT_EQ(*slot, nullptr);
}

}  // namespace

namespace {

// The source movie's colour table: an indexed source gives its palette, a true-colour one
// none; without a source, or with a damaged table, the slot is emptied and the error given.
TEST_F(qt_input_test, source_colour_table)
{
    // Starts with a value, so the empty result proves that the call cleared it.
    std::optional<qt_color_table> table = qt_color_table{};
    EXPECT_EQ(qt_in_get_color_table(&table), -1);
    EXPECT_FALSE(table.has_value());

    zt::fs::path indexed = mf::make_pictures(dir, "graphics.mov", "-pix_fmt pal8 -c:v smc");
    mf::first_picture ref = mf::ffmpeg_first_picture(dir, indexed, 32 * 32);
    ASSERT_EQ(ref.palette.size(), 256u);
    tb_fsspec file_spec = spec_of(indexed);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    ASSERT_EQ(qt_in_get_color_table(&table), 0);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->colors.size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
        uint32_t c = ref.palette[i];
        // Palette entries hold red, green and blue in 8 bits each, from bit 16 down. Multiplying
        // by 0x101 widens them to 16 bits over the full range: 0x80 becomes 0x8080 and 0xFF
        // becomes 0xFFFF.
        EXPECT_EQ(table->colors[i].red, ((c >> 16) & 0xFF) * 0x101) << "colour " << i;
        EXPECT_EQ(table->colors[i].green, ((c >> 8) & 0xFF) * 0x101) << "colour " << i;
        EXPECT_EQ(table->colors[i].blue, (c & 0xFF) * 0x101) << "colour " << i;
    }
    ASSERT_EQ(qt_media_in_dispose(), 0);

    zt::fs::path true_colour = mf::make_pictures(dir, "jpeg.mov", "-c:v mjpeg");
    file_spec = spec_of(true_colour);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    // Having no table is not an error. The variable still holds the 256 colours of the indexed
    // movie, so this also shows that old contents are dropped.
    EXPECT_EQ(qt_in_get_color_table(&table), 0);
    EXPECT_FALSE(table.has_value());
    ASSERT_EQ(qt_media_in_dispose(), 0);

    zt::fs::path damaged = mf::make_pictures(dir, "damaged.mov", "-c:v mjpeg");
    mf::add_color_atom(damaged, {{1, 2, 3}}, 15);
    file_spec = spec_of(damaged);
    // The damaged table does not stop the open; the error appears only when the table is asked
    // for, as a return value and not through the hook.
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    table = qt_color_table{};
    EXPECT_EQ(qt_in_get_color_table(&table), qt_err_invalid_movie);
    EXPECT_FALSE(table.has_value());
    EXPECT_TRUE(g_reports.empty());
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
