// Every picture in its place and the sound in time, through the whole program: sources made by
// ffmpeg carry their frame number as a bar code in a band at the top of each picture, so every
// output picture names the source picture it shows; sound is counted sample by sample as
// ffmpeg decodes it.
#include "app/zentrel_run_fixture.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::quoted;
using zr::zentrel_run;

namespace {

// The source's picture: ffmpeg's moving test pattern, with its top sixth replaced by eight bars,
// bar b white when bit b of the frame number is set (commas escaped for the filter graph).
std::string coded_pattern(const std::string& size, const std::string& rate, const std::string& seconds)
{
    return "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + seconds +
           ",format=yuv420p,geq=lum=if(lt(Y\\,H/6)\\,if(gt(mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)\\,0.5)\\,235\\,16)"
           "\\,lum(X\\,Y)):cb=cb(X\\,Y):cr=cr(X\\,Y)";
}

// Makes `name` in `folder` from the coded pattern and `seconds` of a 440 Hz tone at 48 kHz.
void make_coded(const zt::fs::path& folder, const std::string& name, const std::string& size, const std::string& rate,
                const std::string& seconds, const std::string& codecs, const std::string& sound_seconds = "")
{
    const std::string tone = "sine=frequency=440:sample_rate=48000:duration=" +
                             (sound_seconds.empty() ? seconds : sound_seconds);
    std::string out;
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i " + quoted(coded_pattern(size, rate, seconds)) +
                          " -f lavfi -i " + quoted(tone) + " " + codecs + " " + quoted((folder / name).string()) +
                          " 2>&1",
                      &out),
              0)
        << out;
}

// The frame number each picture of the file's first video stream shows, as ffmpeg decodes it:
// the band is averaged into one grey value a bar, and a bar is set above mid grey.
std::vector<int> frame_codes(const zt::fs::path& file)
{
    const std::string raw = (file.parent_path() / (file.filename().string() + ".codes")).string();
    zt::run("ffmpeg -v error -y -i " + quoted(file.string()) +
            " -map 0:v:0 -vf 'crop=iw:ih*2/15:0:ih/60,scale=8:1:flags=area,format=gray' -f rawvideo " + quoted(raw));
    const std::string bars = zt::read_text(raw);
    std::vector<int> codes;
    for (size_t at = 0; at + 8 <= bars.size(); at += 8) {
        int code = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (uint8_t(bars[at + size_t(bit)]) > 126)
                code |= 1 << bit;
        codes.push_back(code);
    }
    return codes;
}

// Samples of one channel of the file's first sound stream as ffmpeg decodes it.
long sound_samples(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffmpeg -v error -i " + quoted(file.string()) + " -map 0:a:0 -ac 1 -f s16le - | wc -c", &out);
    return out.empty() ? -1 : std::stol(out) / 2;
}

double stream_start(const zt::fs::path& file, const std::string& stream)
{
    std::string out;
    zt::run("ffprobe -v error -select_streams " + stream + " -show_entries stream=start_time -of csv=p=0 " +
                quoted(file.string()),
            &out);
    return out.empty() || out[0] == 'N' ? -1.0 : std::stod(out);
}

// The source picture begun by output frame n's time: floor(n / out_rate x source_rate), rates
// as fractions.
std::vector<int> expected_codes(size_t count, long source_num, long source_den, long out_num, long out_den)
{
    std::vector<int> codes;
    for (size_t n = 0; n < count; ++n)
        codes.push_back(int((long(n) * out_den * source_num) / (out_num * source_den)));
    return codes;
}

std::string text_of(const std::vector<int>& codes)
{
    std::string text;
    for (int c : codes)
        text += std::to_string(c) + " ";
    return text;
}

}  // namespace

// Each output picture is the source picture that has begun by its time, worked out exactly:
// 29.97 fps to the 29.97 of DV maps picture n to picture n (from an odd-sized source too); to
// 30 fps the one repeat falls where the clocks part, at the first frame; to 15 fps every second
// picture from picture 1 (never the one that starts a hair after the output frame); and the last
// of 15 frames at 15 fps from 25 pictures at 25 fps shows picture 23, not the source's last.
TEST_F(zentrel_run, each_output_picture_is_the_source_picture_begun_by_its_time)
{
    struct rate_case {
        const char* source;
        const char* size;
        const char* rate;
        long source_num, source_den;
        const char* seconds;
        const char* setting;
        const char* suffix;
        long out_num, out_den;
    };
    const rate_case cases[] = {
        {"ntsc.mov", "160x120", "30000/1001", 30000, 1001, "2", "DV File (NTSC)", ".dv", 2997, 100},
        {"odd.mov", "321x241", "30000/1001", 30000, 1001, "1", "DV File (NTSC)", ".dv", 2997, 100},
        {"ntsc.mov", "160x120", "30000/1001", 30000, 1001, "2", "QT archival", ".mov", 30, 1},
        {"ntsc.mov", "160x120", "30000/1001", 30000, 1001, "2", "AVI 2X CD-ROM", ".avi", 15, 1},
        {"pal.mov", "160x120", "25", 25, 1, "1", "AVI 2X CD-ROM", ".avi", 15, 1},
    };
    for (const rate_case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " with " + c.setting);
        make_coded(dir.path(), c.source, c.size, c.rate, c.seconds, "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2");
        const zt::fs::path out = dir / (std::string("out-") + c.source + c.suffix);
        zt::fs::create_directories(out);
        std::string err;
        ASSERT_EQ(run("file " + std::string(c.source) + " " + quoted(c.setting) + " -d " + quoted(out.string()), &err),
                  0)
            << err;
        const std::string stem = zt::fs::path(c.source).stem().string();
        const std::vector<int> made = frame_codes(out / (stem + c.suffix));
        const std::vector<int> source = frame_codes(dir / c.source);
        ASSERT_FALSE(source.empty());
        const double seconds = double(source.size()) * c.source_den / c.source_num;
        // The output lasts as long as the source; a last frame shorter than half a frame is
        // joined to the one before it.
        const size_t frames = size_t(std::llround(seconds * c.out_num / c.out_den));
        EXPECT_EQ(text_of(made), text_of(expected_codes(frames, c.source_num, c.source_den, c.out_num, c.out_den)));
    }
}

// A DV source of 29 pictures (a second less the one picture ffmpeg's DV muxer leaves out)
// gives 29, the last one the source's own (no white picture after it), with every sound sample
// of the source and no more.
TEST_F(zentrel_run, a_dv_source_gives_its_own_pictures_and_sound_and_invents_none)
{
    make_coded(dir.path(), "in.dv", "720x480", "30000/1001", "1",
               "-c:v dvvideo -pix_fmt yuv411p -flags +ilme+ildct -c:a pcm_s16le -ac 2 -f dv");
    const std::vector<int> source = frame_codes(dir / "in.dv");
    ASSERT_EQ(source.size(), 29u) << "ffmpeg's DV muxer ends at the last picture its sound fills";
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.dv 'DV File (NTSC)' -d out", &err), 0) << err;
    EXPECT_EQ(text_of(frame_codes(dir / "out" / "in.dv")), text_of(source));
    EXPECT_EQ(sound_samples(dir / "out" / "in.dv"), sound_samples(dir / "in.dv"));
}

// 5.000 s of sound in a movie of 5.005 s of pictures: every sound export writes the source's
// samples at its rate and no more (220,500 at 44.1 kHz), the MP3 through its gapless header.
TEST_F(zentrel_run, sound_exports_write_the_source_samples_and_no_more)
{
    make_coded(dir.path(), "in.mov", "160x120", "30000/1001", "5.005", "-c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 2",
               "5");
    ASSERT_EQ(sound_samples(dir / "in.mov"), 240000);
    const struct {
        const char* setting;
        const char* file;
        long samples;
    } cases[] = {
        {"AIFF Redbook (44-16-stereo)", "in.aif", 220500}, {"WAV Redbook (44-16-stereo)", "in.wav", 220500},
        {"WAV (11kHz 8-bit mono)", "in.wav", 55125},       {"MP3 standard 128k", "in.mp3", 220500},
        {"MP3 streaming modem VBR", "in.mp3", 120000},     {"QT archival", "in.mov", 220500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const zt::fs::path out = dir / ("out-" + std::string(c.setting).substr(0, 8));
        zt::fs::create_directories(out);
        std::string err;
        ASSERT_EQ(run("file in.mov " + quoted(c.setting) + " -d " + quoted(out.string()), &err), 0) << err;
        EXPECT_EQ(sound_samples(out / c.file), c.samples);
    }
}

// MPEG-1 with B pictures: the sound starts with the first picture shown, as ffmpeg's own
// VideoCD muxing of the same source does.
TEST_F(zentrel_run, mpeg_sound_starts_with_the_first_picture_shown)
{
    make_coded(dir.path(), "in.mov", "160x120", "30000/1001", "2", "-c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 2");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'MPEG-1 Video CD (NTSC)' -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "in.mpg";
    const double video = stream_start(made, "v:0");
    const double sound = stream_start(made, "a:0");
    ASSERT_GT(video, 0.0);
    EXPECT_NEAR(sound, video, 0.002);
    const std::vector<int> codes = frame_codes(made);
    EXPECT_EQ(text_of(codes), text_of(expected_codes(60, 1, 1, 1, 1)));
}

// RealVideo 2 with AC-3 (a "Real big download" with a codec that is here): each source
// picture is shown once, in order, from the first.
TEST_F(zentrel_run, a_realmedia_file_shows_each_picture_once)
{
    make_coded(dir.path(), "in.mov", "320x240", "30000/1001", "2", "-c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 2");
    settings_record r;
    set_curr_deflt(r);
    r.output_format = 2;
    std::snprintf(r.output_file_suffix_value, sizeof r.output_file_suffix_value, ".rm");
    r.output_real_compatibility_version = 6;
    r.output_real_stream_media_tracks = 3;
    for (uint8_t n = 1; n <= 8; ++n) {
        r.option_set(5, uint8_t(22 + n), n == 1);
        r.option_set(8, uint8_t(9 + n), n == 1);
    }
    r.video_encode_real_surestream[0] = settings_real_stream{uint32_t('R') << 24 | 'V' << 16 | '2' << 8 | '0', 0};
    r.video_encode_real_surestream_bitrates[0] = 450;
    r.video_encode_real_surestream_max_fps[0] = 30;
    r.audio_encode_real_surestream[0] = settings_real_stream{uint32_t('d') << 24 | 'n' << 16 | 'e' << 8 | 't', 1};
    r.option_set(5, 31, 0);
    save_setting(r, "Real AC3 copy");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'Real AC3 copy' -d out -realserver 'rtsp://server/'", &err), 0) << err;
    const std::vector<int> codes = frame_codes(dir / "out" / "in.rm");
    ASSERT_GE(codes.size(), 50u);
    EXPECT_EQ(codes[0], 0);
    for (size_t i = 1; i < codes.size(); ++i)
        EXPECT_GT(codes[i], codes[i - 1]) << "picture " << i << " of " << text_of(codes);
}

// A source ffmpeg writes with a sound track of no samples and no pictures has nothing to give:
// refused with exit 1 and no file left, whatever the setting.
TEST_F(zentrel_run, a_source_with_nothing_to_give_is_refused)
{
    std::string out;
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 0 -c:a pcm_s16le " +
                          quoted((dir / "empty.mov").string()) + " 2>&1",
                      &out),
              0)
        << out;
    for (const char* setting : {"QT archival", "AVI 2X CD-ROM", "WAV Redbook (44-16-stereo)"}) {
        SCOPED_TRACE(setting);
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directory(dir / "out");
        std::string err;
        EXPECT_EQ(run("file empty.mov " + quoted(setting) + " -d out", &err), 1);
        EXPECT_TRUE(contains(err, "\"empty.mov\" with the setting \"" + std::string(setting) +
                                      "\": The source has no pictures and no sound to encode."))
            << err;
        EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{});
    }
}

// A sound-only WAVE given a setting that makes pictures gets one message that says so and
// names the item and the setting; the sound settings encode the same file.
TEST_F(zentrel_run, a_sound_only_source_with_a_picture_setting_says_so_once)
{
    std::string out;
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=1 -c:a pcm_s16le " +
                          quoted((dir / "sound.wav").string()) + " 2>&1",
                      &out),
              0)
        << out;
    for (const char* setting : {"WMV big download", "DV File (NTSC)", "BMP", "JPEG (high quality)"}) {
        SCOPED_TRACE(setting);
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directory(dir / "out");
        std::string err;
        EXPECT_EQ(run("file sound.wav " + quoted(setting) + " -d out", &err), 1);
        const std::string said = "\"sound.wav\" with the setting \"" + std::string(setting) +
                                 "\": The source has no pictures, and the setting makes pictures.";
        EXPECT_TRUE(contains(err, said)) << err;
        EXPECT_EQ(err.find("zentrel: \"sound.wav\""), err.rfind("zentrel: \"sound.wav\"")) << "one message: " << err;
        EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{});
    }
    zt::fs::remove_all(dir / "out");
    zt::fs::create_directory(dir / "out");
    EXPECT_EQ(run("file sound.wav 'MP3 standard 128k' -d out"), 0);
    EXPECT_EQ(sound_samples(dir / "out" / "sound.mp3"), 44100);
}

}  // namespace TEST_FILE_NAMESPACE
