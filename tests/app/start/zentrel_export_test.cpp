// The export components through the whole program: every stock setting that writes through
// one, on a real movie, read back by ffmpeg, ffprobe, mediainfo, GStreamer and sox, and the
// samples and frames compared with the source's.
#include "app/zentrel_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::quoted;
using zr::zentrel_run;

namespace {

struct export_case {
    const char* setting;
    const char* file;
    const char* probe;  // codec, sample rate, channels as ffprobe prints them
};

const export_case sound_cases[] = {
    {"AIFF (11kHz mono, 8-bit)", "in.aif", "pcm_s8,11025,1"},
    {"AIFF (22kHz mono, IMA)", "in.aif", "adpcm_ima_qt,22050,1"},
    {"AIFF (44kHz stereo, IMA)", "in.aif", "adpcm_ima_qt,44100,2"},
    {"AIFF Redbook (44-16-stereo)", "in.aif", "pcm_s16be,44100,2"},
    {"WAV (11kHz 8-bit mono)", "in.wav", "pcm_u8,11025,1"},
    {"WAV (22kHz 8-bit mono)", "in.wav", "pcm_u8,22050,1"},
    {"WAV (44kHz 8-bit stereo)", "in.wav", "pcm_u8,44100,2"},
    {"WAV Redbook (44-16-stereo)", "in.wav", "pcm_s16le,44100,2"},
    {"MP3 standard 128k", "in.mp3", "mp3,44100,2"},
    {"MP3 archival 256k", "in.mp3", "mp3,44100,2"},
    {"MP3 high-quality 256k VBR", "in.mp3", "mp3,44100,2"},
    {"MP3 streaming modem VBR", "in.mp3", "mp3,24000,1"},
};

class zentrel_export : public zentrel_run {
protected:
    // A second of 160 x 120 pictures with 44.1 kHz stereo sound.
    void source(int rate = 44100)
    {
        mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 2", "testsrc=size=160x120:rate=15", "1",
                       rate);
    }
    zt::fs::path export_with(const char* setting, const char* file)
    {
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directory(dir / "out");
        std::string err;
        EXPECT_EQ(run("file in.mov " + quoted(setting) + " -d out", &err), 0) << err;
        EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{file});
        return dir / "out" / file;
    }
    static std::string probe(const zt::fs::path& file)
    {
        std::string out;
        zt::run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
                    quoted(file.string()),
                &out);
        return out.substr(0, out.find('\n'));
    }
    static std::vector<int16_t> samples(const zt::fs::path& file, const std::string& options = "")
    {
        std::string out;
        zt::run("ffmpeg -v error -i " + quoted(file.string()) + " -map 0:a " + options + " -f s16le -", &out);
        std::vector<int16_t> s(out.size() / 2);
        std::memcpy(s.data(), out.data(), s.size() * 2);
        return s;
    }
    // mediainfo and GStreamer read it, and name its sound.
    static void others_read(const zt::fs::path& file)
    {
        std::string info, gst;
        EXPECT_EQ(zt::run("mediainfo " + quoted(file.string()), &info), 0);
        EXPECT_TRUE(contains(info, "Audio") || contains(info, "Image")) << info;
        EXPECT_EQ(zt::run("gst-discoverer-1.0 " + quoted(file.string()) + " 2>&1", &gst), 0) << gst;
        EXPECT_TRUE(contains(gst, "Done discovering")) << gst;
    }
};

TEST_F(zentrel_export, every_stock_sound_export_writes_a_file_every_reader_opens)
{
    source();
    // One batch carries every setting, each item its own copy of the movie.
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<std::string> made_names;
    for (const export_case& c : sound_cases) {
        const std::string copy = "c" + std::to_string(items.size() + 1);
        zt::fs::copy_file(dir / "in.mov", dir / (copy + ".mov"));
        items.emplace_back(copy + ".mov", c.setting);
        made_names.push_back(copy + zt::fs::path(c.file).extension().string());
    }
    zt::fs::create_directory(dir / "out");
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    EXPECT_EQ(run("text jobs.ini", &err), 0) << err;
    std::vector<std::string> sorted = made_names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(files_under(dir / "out"), sorted);
    for (size_t i = 0; i < std::size(sound_cases); ++i) {
        const export_case& c = sound_cases[i];
        SCOPED_TRACE(c.setting);
        const zt::fs::path made = dir / "out" / made_names[i];
        EXPECT_EQ(probe(made), c.probe);
        EXPECT_TRUE(decodes_cleanly(made));
        others_read(made);
        if (!contains(c.probe, "mp3") && !contains(c.probe, "adpcm")) {
            std::string sox;
            EXPECT_EQ(zt::run("sox --i " + quoted(made.string()), &sox), 0) << sox;
        }
    }
}

// Redbook files hold the source's samples exactly; 8-bit ones agree within the 8-bit step;
// IMA 4:1 keeps the sound above 30 dB.
TEST_F(zentrel_export, exported_samples_equal_the_source)
{
    source();
    const std::vector<int16_t> original = samples(dir / "in.mov");
    ASSERT_EQ(original.size(), 44100u * 2);
    for (const char* redbook : {"AIFF Redbook (44-16-stereo)", "WAV Redbook (44-16-stereo)"}) {
        SCOPED_TRACE(redbook);
        EXPECT_EQ(samples(export_with(redbook, contains(redbook, "AIFF") ? "in.aif" : "in.wav")), original);
    }
    const std::vector<int16_t> eight = samples(export_with("WAV (44kHz 8-bit stereo)", "in.wav"));
    ASSERT_EQ(eight.size(), original.size());
    int worst = 0;
    for (size_t i = 0; i < eight.size(); ++i)
        worst = std::max(worst, std::abs(eight[i] - original[i]));
    EXPECT_LE(worst, 256);

    const std::vector<int16_t> ima = samples(export_with("AIFF (44kHz stereo, IMA)", "in.aif"));
    ASSERT_GE(ima.size(), original.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        signal += double(original[i]) * original[i];
        noise += double(ima[i] - original[i]) * (ima[i] - original[i]);
    }
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 30.0);
}

// The MP3 frames say what the setting says: 128 kbit/s plain stereo, a Xing header for VBR.
TEST_F(zentrel_export, mp3_headers_follow_the_setting)
{
    source();
    std::vector<uint8_t> b = zt::read_file(export_with("MP3 standard 128k", "in.mp3"));
    int frames = 0;
    for (size_t at = 0; at + 4 < b.size(); ++at) {
        if (b[at] != 0xFF || (b[at + 1] & 0xFE) != 0xFA || (b[at + 2] >> 4) != 9)
            continue;
        ++frames;
        EXPECT_EQ(b[at + 3] >> 6, 0);  // stereo, not joint
        at += 400;
    }
    EXPECT_GE(frames, 30);
    b = zt::read_file(export_with("MP3 high-quality 256k VBR", "in.mp3"));
    EXPECT_TRUE(contains(std::string(b.begin(), b.begin() + std::min<size_t>(b.size(), 200)), "Xing"));
}

namespace {

// The MPEG audio packets of a file's sound (size and checksum, one line each).
std::vector<std::string> mp3_packets(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffmpeg -v error -i " + quoted(file.string()) + " -map 0:a -c copy -f framemd5 - | grep -v '^#' | cut -d, -f5,6",
            &out);
    return mf::lines(out);
}

}  // namespace

// A QuickTime movie whose sound codec is MP3: the movie's passes, then its sound exported as
// MP3 and merged into it. The movie carries the very MP3 frames the export setting writes to
// an MP3 file, as far as the movie lasts, and every reader plays it.
TEST_F(zentrel_export, a_movie_with_mp3_sound_carries_the_exported_mp3)
{
    source();
    const std::vector<std::string> exported = mp3_packets(export_with("MP3 standard 128k", "in.mp3"));
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    zt::write_text(settings / "MP3 movie", [&] {
        std::string text = zt::read_text(settings / "MP3" / "MP3 standard 128k");
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"<format name=\"quicktime_export\"/>", "<format name=\"quicktime\"/>"},
                 {"<file_suffix value=\".mp3\"", "<file_suffix value=\".mov\""},
                 {"<quicktime codec=\"1768775988\">", "<quicktime codec=\"1299198753\">"},  // 'Mp3!'
             }) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        return text;
    }());
    const zt::fs::path movie = export_with("MP3 movie", "in.mov");
    EXPECT_EQ(streams(movie), "cinepak,video\nmp3,audio\n");
    EXPECT_TRUE(decodes_cleanly(movie));
    others_read(movie);
    std::string gst;
    zt::run("gst-discoverer-1.0 " + quoted(movie.string()) + " 2>&1", &gst);
    EXPECT_TRUE(contains(gst, "MPEG-1 Layer 3")) << gst;
    const std::vector<std::string> merged = mp3_packets(movie);
    EXPECT_NEAR(double(merged.size()), 44100.0 / 1152, 1.0);
    ASSERT_LE(merged.size(), exported.size());
    EXPECT_TRUE(std::equal(merged.begin(), merged.end(), exported.begin()));
}

// DV: 4:1:1 NTSC and 4:2:0 PAL with 48 kHz sound, one picture per frame time of the source.
TEST_F(zentrel_export, dv_exports_hold_every_frame_with_48_khz_sound)
{
    source(48000);
    struct dv_case {
        const char* setting;
        const char* video;
        double rate;
    };
    for (const dv_case& c : {dv_case{"DV File (NTSC)", "dvvideo,720,480,yuv411p", 30000.0 / 1001},
                             dv_case{"DV File (PAL)", "dvvideo,720,576,yuv420p", 25.0}}) {
        SCOPED_TRACE(c.setting);
        const zt::fs::path made = export_with(c.setting, "in.dv");
        std::string out;
        zt::run("ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt,sample_rate,channels -of csv=p=0 " +
                    quoted(made.string()),
                &out);
        EXPECT_TRUE(contains(out, c.video)) << out;
        EXPECT_TRUE(contains(out, "pcm_s16le,48000,2")) << out;
        zt::run("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
                    quoted(made.string()),
                &out);
        EXPECT_NEAR(std::stoi(out), c.rate * 1.0, 1.0);
        EXPECT_TRUE(decodes_cleanly(made));
        others_read(made);
    }
}

TEST_F(zentrel_export, bmp_export_writes_the_picture_at_the_setting_depth)
{
    source();
    const zt::fs::path made = export_with("BMP", "in.bmp");
    std::string out;
    ASSERT_EQ(zt::run("identify -format '%w %h %z %m' " + quoted(made.string()), &out), 0);
    EXPECT_EQ(out, "160 120 8 BMP3");
    EXPECT_TRUE(decodes_cleanly(made));
    // The picture is the one the still-image path makes of the same source.
    std::string bmp, png;
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + quoted(made.string()) + " -pix_fmt rgb24 -f rawvideo -", &bmp), 0);
    const zt::fs::path still = export_with("PNG", "in.png");
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + quoted(still.string()) + " -pix_fmt rgb24 -f rawvideo -", &png), 0);
    ASSERT_EQ(bmp.size(), 160u * 120 * 3);
    EXPECT_TRUE(bmp == png);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
