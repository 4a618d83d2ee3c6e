// The data-rate analysis of movies' own sample tables (hand-made tables with the damage a file
// can carry, and real movies from our writer, ffmpeg and GStreamer checked against ffprobe's
// packets), the track-format summary of a movie, and the two-pass plan of measured frames.
#include "engine/quicktime/qt_analysis.h"
#include "engine/quicktime/qt_optimize.h"
#include "engine/quicktime/qt_vcompress.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_movie_atom.h"
#include "platform/quicktime/qt_out_movie.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using bytes = std::vector<uint8_t>;

void be32(bytes& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

bytes atom(const char* type, const bytes& body)
{
    bytes out;
    be32(out, uint32_t(body.size() + 8));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

bytes words(std::initializer_list<uint32_t> values)
{
    bytes out;
    for (uint32_t v : values) be32(out, v);
    return out;
}

// A four-character code from a text of four characters.
uint32_t code(const std::string& text)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | (i < text.size() ? uint8_t(text[i]) : 0);
    return v;
}

bytes hdlr(const char* subtype)
{
    bytes body = words({0, tb_fourcc("mhlr"), code(subtype), 0, 0, 0});
    return atom("hdlr", body);
}

bytes mdhd(uint32_t scale) { return atom("mdhd", words({0, 0, 0, scale, 0, 0})); }

// A track of a handler type with the sample-table atoms given.
bytes trak(const char* handler, uint32_t scale, const bytes& stbl_children, const bytes& udta = {})
{
    const bytes mdia = atom("mdia", cat({mdhd(scale), hdlr(handler), atom("minf", atom("stbl", stbl_children))}));
    return atom("trak", cat({mdia, udta.empty() ? bytes{} : atom("udta", udta)}));
}

bytes moov(std::initializer_list<bytes> tracks) { return atom("moov", cat(tracks)); }

struct analysis {
    int16_t rc;
    std::vector<uint32_t> rates;
    uint32_t peak;
};

analysis analyse(const bytes& movie_atom, int32_t scale = 600)
{
    qt_video_rate_list list;
    qt_video_rate_stats stats;
    stats.flag = 7;
    const int16_t rc = find_video_samples(movie_atom.data(), movie_atom.size(), scale, &list, &stats);
    EXPECT_EQ(stats.flag, 0);
    return {rc, list.rates, stats.peak};
}

constexpr uint32_t K = qt_rate_key_bit;

}  // namespace

// Tables as files carry them, sound and damaged: rates from sizes and durations, key marks
// from the sync table, and damage that ends the walk with an error instead of a read outside.
TEST(qt_analysis, sample_tables_give_rates_key_frames_and_refuse_damage)
{
    const bytes sizes = atom("stsz", words({0, 0, 4, 100, 200, 300, 400}));
    const bytes stts = atom("stts", words({0, 2, 2, 60, 2, 30}));  // 0.1 s then 0.05 s at 600
    const bytes stss = atom("stss", words({0, 3, 1, 0, 9}));       // 0 and 9 name no sample

    struct row {
        const char* name;
        bytes movie;
        int16_t rc;
        std::vector<uint32_t> rates;
        uint32_t peak;
        bool no_sync;
        int32_t scale = 600;  // the media's when its own is 0
    };
    bytes hiq_name = atom("name", bytes{'H', 'i', 'Q', 'u', 'a', 'l', 'i', 't', 'y', 'T', 'r', 'a', 'c', 'k', 0});
    bytes size_zero = words({0, tb_fourcc("stsz")});  // size 0: to the end of its parent
    bytes huge64 = cat({words({1, tb_fourcc("stsz"), 1, 40})});  // 64-bit size 2^32 + 40
    const std::vector<row> rows = {
        {"rates and keys", moov({trak("vide", 600, cat({stts, stss, sizes}))}), 0, {1000 | K, 2000, 6000, 8000}, 6000, false},
        {"no sync table: every frame key", moov({trak("vide", 600, cat({stts, sizes}))}), 0,
         {1000 | K, 2000 | K, 6000 | K, 8000 | K}, 6000, true},
        {"no time table: sizes", moov({trak("vide", 600, cat({stss, sizes}))}), 0, {100 | K, 200, 300, 400}, 0, false},
        {"sound track passed over", moov({trak("soun", 22050, sizes), trak("vide", 600, cat({stss, sizes}))}), 0,
         {100 | K, 200, 300, 400}, 0, false},
        {"high-quality track passed over",
         moov({trak("vide", 600, cat({atom("stsz", words({0, 0, 1, 5}))}), hiq_name), trak("vide", 600, cat({stss, sizes}))}),
         0, {100 | K, 200, 300, 400}, 0, false},
        {"second video track not read", moov({trak("vide", 600, cat({stss, sizes})), trak("vide", 600, atom("stsz", words({0, 9, 2})))}),
         0, {100 | K, 200, 300, 400}, 0, false},
        {"constant size", moov({trak("vide", 600, cat({stss, atom("stsz", words({0, 50, 3}))}))}), 0, {50 | K, 50, 50}, 0, false},
        {"time runs past the list", moov({trak("vide", 600, cat({stss, atom("stts", words({0, 1, 99, 300})), sizes}))}), 0,
         {200 | K, 400, 600, 800}, 600, false},
        {"duration 0 never divides", moov({trak("vide", 600, cat({stss, atom("stts", words({0, 1, 4, 0})), sizes}))}), 0,
         {100 | K, 200, 300, 400}, 300, false},
        {"time scale 0 never divides", moov({trak("vide", 0, cat({stss, stts, sizes}))}), 0, {100 | K, 200, 300, 400}, 300,
         false, 0},
        {"size count past its atom", moov({trak("vide", 600, cat({stss, atom("stsz", words({0, 0, 1000, 1, 2}))}))}), -2010, {},
         0, false},
        {"atom size below its header", moov({trak("vide", 600, cat({stss, words({4, tb_fourcc("stts")}), sizes}))}), -2010,
         {}, 0, false},
        {"atom past its parent", moov({trak("vide", 600, cat({stss, words({4000, tb_fourcc("stts")}), sizes}))}), -2010, {}, 0,
         false},
        {"64-bit size past its parent", moov({trak("vide", 600, cat({stss, huge64, sizes}))}), -2010, {}, 0, false},
        {"size 0 runs to its parent's end", moov({trak("vide", 600, cat({stss, sizes, size_zero}))}), 0,
         {100 | K, 200, 300, 400}, 0, false},
        {"not a movie atom", atom("free", sizes), 0, {}, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const analysis a = analyse(r.movie, r.scale);
        EXPECT_EQ(a.rc, r.rc);
        EXPECT_EQ(a.rates, r.rates);
        EXPECT_EQ(a.peak, r.peak);
        EXPECT_EQ(qt_analysis_no_sync_table(), r.no_sync);
    }
    // The flag belongs to the analysis of a movie: qt_analysis_dr clears and sets it.
    EXPECT_EQ(qt_analysis_dr(nullptr, nullptr, nullptr, nullptr), -1);
}

namespace {

// ffprobe's view of the first video stream: rate (size x time-base units per second /
// duration) and key flag per packet.
struct probed {
    std::vector<uint32_t> rates;
    int64_t total = 0;
};
probed probed_rates(const zt::fs::path& file)
{
    probed out;
    const auto rows = mf::lines(mf::probe(file, "-select_streams v:0 -show_entries packet=size,duration,flags:stream=time_base "
                                                "-of csv=p=0"));
    uint64_t units = 0;
    for (const std::string& line : rows)
        if (line.rfind("1/", 0) == 0) units = std::stoull(line.substr(2));
    for (const std::string& line : rows) {
        if (line.rfind("1/", 0) == 0) continue;
        // duration,size,flags
        const size_t a = line.find(','), b = line.find(',', a + 1);
        const uint64_t duration = std::stoull(line.substr(0, a));
        const uint64_t size = std::stoull(line.substr(a + 1, b - a - 1));
        out.rates.push_back(uint32_t(duration ? size * units / duration : size) | (line[b + 1] == 'K' ? K : 0));
        out.total += int64_t(size);
    }
    return out;
}

// The movie atom of `from` deflated into a compressed movie atom; the movie atom is the
// file's last atom, so no data moves.
zt::fs::path deflate_movie_atom(const zt::temp_dir& dir, const zt::fs::path& from)
{
    bytes file = zt::read_file(from);
    std::vector<uint8_t> plain;
    EXPECT_EQ(qt_movie_file_atom(from.c_str(), &plain), 0);
    const size_t at = file.size() - plain.size();
    EXPECT_EQ(0, std::memcmp(&file[at], plain.data(), plain.size())) << "movie atom is not last";
    uLongf packed_size = compressBound(uLong(plain.size()));
    bytes packed(packed_size);
    EXPECT_EQ(compress(packed.data(), &packed_size, plain.data(), uLong(plain.size())), Z_OK);
    packed.resize(packed_size);
    bytes cmvd = words({uint32_t(plain.size())});
    cmvd.insert(cmvd.end(), packed.begin(), packed.end());
    const bytes cmov = atom("moov", atom("cmov", cat({atom("dcom", words({tb_fourcc("zlib")})), atom("cmvd", cmvd)})));
    file.resize(at);
    file.insert(file.end(), cmov.begin(), cmov.end());
    const zt::fs::path out = dir / ("cmov_" + from.filename().string());
    zt::write_file(out, file);
    return out;
}

// Our writer's movie: the video of `from` copied sample for sample.
zt::fs::path rewrite(const zt::temp_dir& dir, const zt::fs::path& from)
{
    const zt::fs::path out = dir / ("ours_" + from.filename().string());
    mf::open_movie source(from);
    qt_out_movie movie = nullptr;
    EXPECT_EQ(qt_create_out_movie(out.c_str(), qt_movie_time_scale(source.movie), &movie), 0);
    std::vector<qt_out_track> made;
    EXPECT_EQ(qt_out_copy_movie_tracks(movie, source.movie, 0, qt_movie_duration(source.movie),
                                       [](tb_ostype type) { return type == qt_video_type; }, &made),
              0);
    EXPECT_EQ(qt_add_out_movie_resource(movie), 0);
    qt_dispose_out_movie(movie);
    return out;
}

}  // namespace

// Movies made by three muxers, one without a sync table, one with a compressed movie atom and
// an AVI (its movie atom made from what the reader presents): every rate and key mark agrees
// with ffprobe's packets.
TEST(qt_analysis, rates_and_key_marks_equal_ffprobe_packets)
{
    zt::temp_dir dir;
    const zt::fs::path mpeg4 = mf::make_video_only(dir, "mpeg4.mov", "-c:v mpeg4 -g 4 -q:v 5");
    const zt::fs::path gst = dir / "gst.mov";
    ASSERT_EQ(zt::run("gst-launch-1.0 -q videotestsrc num-buffers=12 ! video/x-raw,width=64,height=48,framerate=10/1 ! "
                      "x264enc key-int-max=5 bframes=0 ! qtmux ! filesink location=" + mf::q(gst)),
              0);
    const std::vector<std::pair<zt::fs::path, bool>> movies = {
        {mpeg4, false},
        {gst, false},
        {mf::make_video_only(dir, "jpeg.mov", "-c:v mjpeg"), true},
        {rewrite(dir, mpeg4), false},
        {deflate_movie_atom(dir, mpeg4), false},
        {mf::make_video_only(dir, "mjpeg.avi", "-c:v mjpeg"), false},
    };
    for (const auto& [file, all_key] : movies) {
        SCOPED_TRACE(file.filename().string());
        mf::open_movie m(file);
        ASSERT_EQ(m.error, 0);
        qt_track track = qt_movie_ind_track_type(m.movie, 1, qt_video_type);
        qt_video_rate_list list;
        qt_video_rate_stats stats;
        ASSERT_EQ(qt_analysis_dr(m.movie, track, &list, &stats), 0);
        // ffprobe is asked about the plain movie atom's twin.
        const probed expected = probed_rates(file.filename().string().rfind("cmov_", 0) == 0 ? mpeg4 : file);
        ASSERT_FALSE(expected.rates.empty());
        EXPECT_EQ(list.rates, expected.rates);
        EXPECT_EQ(list.total_bytes, expected.total);
        EXPECT_GT(stats.peak, 0u);
        if (file.extension() != ".avi") {
            EXPECT_EQ(qt_analysis_no_sync_table(), all_key);
        }
    }
}

// The formats of each track of a movie, as ffprobe names the codecs; a movie without tracks
// gives -1, and damage an error.
TEST(qt_analysis, track_types_name_codecs_and_other_handlers)
{
    zt::temp_dir dir;
    const zt::fs::path movie = mf::make_movie(dir, "both.mov", "-c:v mjpeg -c:a pcm_s16be -ac 1");
    std::vector<uint8_t> atom_bytes;
    ASSERT_EQ(qt_movie_file_atom(movie.c_str(), &atom_bytes), 0);
    qt_track_summary summary;
    ASSERT_EQ(qt_movie_track_types(atom_bytes.data(), atom_bytes.size(), &summary), 0);
    const std::string video = mf::stream_value(movie, "v", "codec_tag_string");
    const std::string sound = mf::stream_value(movie, "a", "codec_tag_string");
    EXPECT_EQ(summary.video[0], code(video));
    EXPECT_EQ(summary.sound[0], code(sound));
    EXPECT_EQ(summary.video[1], 0u);
    EXPECT_EQ(summary.other[0], 0u);

    const bytes others = moov({trak("vide", 600, {}), trak("text", 600, {}), trak("sprt", 600, {}), trak("tmcd", 600, {}),
                              trak("url ", 600, {})});
    ASSERT_EQ(qt_movie_track_types(others.data(), others.size(), &summary), 0);
    EXPECT_EQ(summary.video[0], 0u);  // no sample description
    EXPECT_EQ(summary.other[0], tb_fourcc("text"));
    EXPECT_EQ(summary.other[1], tb_fourcc("sprt"));
    EXPECT_EQ(summary.other[2], tb_fourcc("tmcd"));  // three at most

    const bytes empty = moov({});
    EXPECT_EQ(qt_movie_track_types(empty.data(), empty.size(), &summary), -1);
    const bytes damaged = moov({words({3, tb_fourcc("trak")})});
    EXPECT_EQ(qt_movie_track_types(damaged.data(), damaged.size(), &summary), -2010);
}

namespace {

// A job's setting and the compressor's frame queue for the plan, put back afterwards.
class qt_two_pass_plan : public testing::Test {
protected:
    void SetUp() override
    {
        set_curr_deflt(g_settings_process);
        g_settings_process.video_encode_frame_rate_value = 100000;  // 10 fps
        g_settings_process.video_encode_data_rate_bytes_per_second = 10000;
        g_settings_process.video_encode_quicktime_data_rate_vbr_peak_limit = 0;
    }
    void TearDown() override
    {
        g_qt_vcompress = qt_vcompress_rec{};
        set_curr_deflt(g_settings_process);
    }
    static void measured(const std::vector<int32_t>& sizes, float seconds = 0.1f)
    {
        g_qt_vcompress = qt_vcompress_rec{};
        for (int32_t size : sizes) g_qt_vcompress.queue.push_back({size, seconds, 0, 0});
        g_qt_vcompress.has_queue = true;
        g_qt_vcompress.queue_index = int32_t(sizes.size());
    }
    static std::vector<int32_t> sizes()
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < g_qt_vcompress.queue_index; ++i) out.push_back(g_qt_vcompress.queue[size_t(i)].size);
        return out;
    }
    static int64_t total()
    {
        int64_t sum = 0;
        for (int32_t s : sizes()) sum += s;
        return sum;
    }
};

}  // namespace

// Easy then hard frames: the clip comes to the data rate over its length and every frame keeps
// its measured proportion (one quantiser for the clip); the first frame is planned from one
// and a half times its size.
TEST_F(qt_two_pass_plan, the_clip_comes_to_the_rate_and_frames_keep_their_proportions)
{
    std::vector<int32_t> frames(400, 500);
    for (size_t i = 200; i < frames.size(); ++i) frames[i] = i % 10 == 0 ? 4000 : 1500;
    measured(frames);
    ASSERT_EQ(qt_super_optimize(), 0);
    const std::vector<int32_t> plan = sizes();
    EXPECT_NEAR(double(total()), 10000.0 * 40, 400.0);
    EXPECT_NEAR(double(plan[300]) / plan[301], 4000.0 / 1500, 0.01);  // key and delta
    EXPECT_NEAR(double(plan[301]) / plan[100], 1500.0 / 500, 0.01);   // hard and easy: the easy
    EXPECT_LT(plan[100], 1000);  // half gets less than the rate, the hard one what it leaves
    EXPECT_GT(plan[0], plan[1]);  // 1.5 times the measured first frame
}

// With the peak limit, a one-second window 10 % over the peak loses a fifth (2 x (1 - 1/1.1))
// of each frame of its last half second; those bytes return evenly to every frame but the
// first in the next round.
TEST_F(qt_two_pass_plan, a_window_over_the_peak_loses_bytes_from_its_last_half_second)
{
    g_settings_process.video_encode_data_rate_bytes_per_second = 1000;
    g_settings_process.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 1000;
    measured({555, 100, 100, 100, 100, 100, 100, 100, 100, 200});
    int32_t surplus = 0;
    ASSERT_EQ(qt_optim_peak_limit(&surplus), 0);
    // The window of frame 9 holds frames 0 (counted as 1000 / 10) to 9: 1100 bytes.
    EXPECT_EQ(sizes(), (std::vector<int32_t>{555, 100, 100, 100, 81, 81, 81, 81, 81, 163}));
    EXPECT_EQ(surplus, 5 * 19 + 37);
    ASSERT_EQ(qt_optim_spread(surplus), 0);
    EXPECT_EQ(sizes(), (std::vector<int32_t>{555, 113, 113, 113, 94, 94, 94, 94, 94, 176}));
}

// Plans that would divide by zero, go negative or overflow.
TEST_F(qt_two_pass_plan, degenerate_queues_give_sound_plans)
{
    // Nothing analysed.
    measured({});
    EXPECT_EQ(qt_super_optimize(), 0);
    // No frame rate in the setting: the queue's own (0.1 s a frame) stands in.
    g_settings_process.video_encode_frame_rate_value = 0;
    measured(std::vector<int32_t>(200, 2000));
    ASSERT_EQ(qt_super_optimize(), 0);
    EXPECT_NEAR(double(total()), 200 * 1000.0, 200.0);
    EXPECT_NEAR(sizes()[150], 1000, 5);
    g_settings_process.video_encode_frame_rate_value = 100000;
    // Empty frames have no local rate: each is planned at its share of the rate.
    measured(std::vector<int32_t>(30, 0));
    ASSERT_EQ(qt_super_optimize(), 0);
    EXPECT_EQ(sizes()[10], 1000);
    // A peak far below the rate (20,480 against 51,200) lowers frames but never below a byte.
    g_settings_process.video_encode_data_rate_bytes_per_second = 51200;
    g_settings_process.video_encode_quicktime_data_rate_vbr_peak_limit = 1;
    g_settings_process.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 20480;
    measured(std::vector<int32_t>(100, 5120));
    ASSERT_EQ(qt_super_optimize(), 0);
    for (int32_t s : sizes()) EXPECT_GE(s, 1);
    // Sizes near the 32-bit limit neither overflow the sums nor wrap the plan.
    g_settings_process.video_encode_quicktime_data_rate_vbr_peak_limit = 0;
    g_settings_process.video_encode_data_rate_bytes_per_second = INT32_MAX;
    measured(std::vector<int32_t>(40, INT32_MAX - 1));
    ASSERT_EQ(qt_super_optimize(), 0);
    for (int32_t s : sizes()) EXPECT_GT(s, 0);
}

}  // namespace TEST_FILE_NAMESPACE
