// Whole files from real intermediate movies and sound made with ffmpeg, read back with
// ffprobe and ffmpeg.
#include "output/asf_real/qt2asf.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/support/support_avi.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sstream>
#include <sys/resource.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// One job's input: a movie file for each video rate, and the single sound file that goes with them
// all.
struct movie_set {
    std::vector<zt::fs::path> videos;
    zt::fs::path sound;
};

// Returns void because ASSERT_EQ needs it. A failed command ends only this helper; the calling
// test records the failure and carries on.
void make(const std::string& command)
{
    ASSERT_EQ(zt::run(command + " 2>/dev/null"), 0) << command;
}

// Size and checksum of every packet of one stream, in order: the bytes as stored.
std::vector<std::string> packet_sums(const zt::fs::path& file, const std::string& stream)
{
    // Copying without decoding makes the hashes cover the stored bytes. If ffmpeg fails the result
    // is empty, so callers check the expected count before comparing.
    std::string out;
    zt::run("ffmpeg -v error -i '" + file.string() + "' -map 0:" + stream + " -c copy -f framemd5 - 2>/dev/null", &out);
    std::vector<std::string> sums;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash: keep the last two
        size_t cut = line.size();
        // Walks back from the end past two commas, so a line ending in "130560, hash" keeps its
        // size and hash, with the comma before them. Timestamps are left out, which lets packets
        // from different containers compare equal.
        for (int commas = 0; commas < 2 && cut > 0;)
            if (line[--cut] == ',')
                ++commas;
        sums.push_back(line.substr(cut));
    }
    return sums;
}

std::vector<int16_t> decoded(const zt::fs::path& file, const std::string& stream)
{
    std::string out;
    zt::run("ffmpeg -v error -i '" + file.string() + "' -map 0:" + stream + " -f s16le -ac 1 - 2>/dev/null", &out);
    std::vector<int16_t> samples(out.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(out[2 * i]) | uint8_t(out[2 * i + 1]) << 8);
    return samples;
}

double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got)
{
    // Only the common length is compared, so a shortened sound has to be caught by a separate size
    // check.
    const size_t n = std::min(ref.size(), got.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(ref[i]) * ref[i];
        noise += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
    }
    // Equal samples would divide by zero and get a fixed 200 dB instead, as does an empty input.
    // The 30 dB asked for by the tests means noise power below a thousandth of the signal's.
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// Each movie handle goes both into the job and into opened, through which the test disposes of it
// after transcoding. The function returns a value, so its checks are EXPECT and not ASSERT.
q2a_job job_for(const movie_set& m, const zt::fs::path& out, std::vector<qt_movie>* opened)
{
    q2a_job job;
    for (const zt::fs::path& v : m.videos) {
        qt_movie movie = nullptr;
        EXPECT_EQ(qt_open_movie(v.c_str(), &movie), 0) << v;
        opened->push_back(movie);
        job.movies.push_back(movie);
        job.tracks.push_back(1);
    }
    job.video_count = int16_t(m.videos.size());
    job.sound_count = 1;
    job.sound_path = m.sound.string();
    job.out_path = out.string();
    // The sound must be attached before q2atranscode runs; the job itself carries only its path
    // and a count.
    EXPECT_EQ(AVI_acompress_attach_wav(0, m.sound.c_str()), 0);
    return job;
}

void dispose(std::vector<qt_movie>& movies)
{
    for (qt_movie m : movies)
        qt_dispose_movie(m);
    movies.clear();
}

// The nw=1 option drops the section wrappers, leaving plain key=value lines that can be compared
// as text.
std::string probe(const zt::fs::path& file, const std::string& what)
{
    std::string out;
    zt::run("ffprobe -v error " + what + " -of default=nw=1 '" + file.string() + "'", &out);
    return out;
}

}  // namespace

// Two rates of video and Windows Media Audio: every video packet arrives as it was stored,
// the sound decodes exactly as its intermediate does, the texts and the index are there.
TEST(qt2asf_test, two_rates_with_sound_come_through_exactly)
{
    if (!zt::have_program("ffmpeg") || !zt::have_program("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    zt::temp_dir dir;
    movie_set m{{dir / "low.avi", dir / "high.avi"}, dir / "sound.wav"};
    // A key-frame interval of 15 at 15 frames a second gives one key frame each second, and four
    // seconds give the 60 packets expected below.
    const std::string picture = "ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=15 -t 4 -c:v msmpeg4 -g 15 ";
    make(picture + "-b:v 60k '" + m.videos[0].string() + "'");
    make(picture + "-b:v 250k '" + m.videos[1].string() + "'");
    make("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 -c:a wmav2 -b:a 32k '" +
         m.sound.string() + "'");
    std::vector<qt_movie> opened;
    q2a_job job = job_for(m, dir / "out.asf", &opened);
    job.title = "Caf\xC3\xA9 & co";
    job.author = "Author";
    job.copyright = "(c) 2026";
    job.url_events = {{1000, "http://example.org/a?b=1", "frame"}};
    ASSERT_EQ(q2atranscode(job), 0);
    dispose(opened);

    const zt::fs::path out = dir / "out.asf";
    const std::string streams = probe(out, "-show_entries stream=codec_type");
    // The sound comes first, then the videos in the order of the job. The URL event adds no stream
    // to this list.
    EXPECT_EQ(streams, "codec_type=audio\ncodec_type=video\ncodec_type=video\n");
    // The author reads back as the artist.
    const std::string tags = probe(out, "-show_entries format_tags");
    EXPECT_NE(tags.find("title=Caf\xC3\xA9 & co"), std::string::npos) << tags;
    EXPECT_NE(tags.find("artist=Author"), std::string::npos) << tags;
    EXPECT_NE(tags.find("copyright=(c) 2026"), std::string::npos) << tags;

    for (size_t i = 0; i < 2; ++i) {
        const std::vector<std::string> want = packet_sums(m.videos[i], "v:0");
        ASSERT_EQ(want.size(), 60u);
        EXPECT_EQ(packet_sums(out, "v:" + std::to_string(i)), want) << i;
    }
    const std::vector<int16_t> reference = decoded(m.sound, "a:0");
    const std::vector<int16_t> sound = decoded(out, "a:0");
    ASSERT_GT(sound.size(), reference.size() * 9 / 10);
    EXPECT_GT(snr_db(reference, sound), 30.0);

    // Seeking goes through the index to the key frame of the second asked for.
    std::string seek;
    zt::run("ffmpeg -v error -ss 2 -i '" + out.string() + "' -map 0:v:1 -c copy -frames:v 1 -f framemd5 - 2>/dev/null",
            &seek);
    // Two seconds at 15 frames a second is packet 30, a key frame. The seek output still has its
    // comment lines, so the packet is searched for in the text.
    const std::vector<std::string> high = packet_sums(m.videos[1], "v:0");
    EXPECT_NE(seek.find(high[30]), std::string::npos) << seek;
}

// Frames far larger than a packet are split over many packets, at offsets past 64 KiB.
TEST(qt2asf_test, frames_larger_than_64_kib_arrive_bit_exact)
{
    if (!zt::have_program("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    zt::temp_dir dir;
    movie_set m{{dir / "raw.avi"}, dir / "sound.wav"};
    make("ffmpeg -v error -y -f lavfi -i testsrc=size=256x170:rate=5 -t 1 -c:v rawvideo -pix_fmt bgr24 '" +
         m.videos[0].string() + "'");
    make("ffmpeg -v error -y -f lavfi -i sine=sample_rate=22050 -t 1 -c:a pcm_s16le '" + m.sound.string() + "'");
    std::vector<qt_movie> opened;
    q2a_job job = job_for(m, dir / "raw.asf", &opened);
    ASSERT_EQ(q2atranscode(job), 0);
    dispose(opened);
    const std::vector<std::string> want = packet_sums(m.videos[0], "v:0");
    ASSERT_EQ(want.size(), 5u);
    // 256 x 170 pixels at 3 bytes each make 130,560 bytes, so offsets within a frame go beyond
    // what 16 bits can hold.
    EXPECT_NE(want[0].find("130560"), std::string::npos);
    EXPECT_EQ(packet_sums(dir / "raw.asf", "v:0"), want);
    EXPECT_GT(snr_db(decoded(m.sound, "a:0"), decoded(dir / "raw.asf", "a:0")), 30.0);
}

// A write that fails part-way (the disk full) is a failure, and leaves no file behind.
TEST(qt2asf_test, failed_writes_fail_and_remove_the_file)
{
    if (!zt::have_program("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    zt::temp_dir dir;
    movie_set m{{dir / "v.avi"}, dir / "sound.wav"};
    make("ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=15 -t 2 -c:v msmpeg4 -b:v 300k '" +
         m.videos[0].string() + "'");
    make("ffmpeg -v error -y -f lavfi -i sine=sample_rate=22050 -t 2 -c:a pcm_s16le '" + m.sound.string() + "'");
    std::vector<qt_movie> opened;
    q2a_job job = job_for(m, dir / "full.asf", &opened);
    // By default this signal ends the process when a file outgrows its limit; ignored, it lets the
    // write return an error that the transcoder can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Two seconds of video at 300 kbit/s aim at about 75,000 bytes, well over this limit. The
    // inputs are made beforehand because the limit would apply to them too. Only the soft limit
    // changes, so it can be raised again without privileges.
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    const int16_t result = q2atranscode(job);
    // Restored before any check, so that a failing one cannot leave the small limit in force for
    // later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    dispose(opened);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(zt::fs::exists(dir / "full.asf"));

    // A job without sound is turned down with -999, which sets it apart from the -1 of a failed
    // write.
    job.sound_count = 0;
    EXPECT_EQ(q2atranscode(job), -999);
}

}  // namespace TEST_FILE_NAMESPACE
