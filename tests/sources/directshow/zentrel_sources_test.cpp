// Foreign and damaged sources through the real program: damaged AVIs fail with the file and
// the time and leave nothing; a QuickTime movie with reordered pictures read as an AVI, and a
// GStreamer ASF file whose video starts at 1,000 hours, show every picture at its time; an MP3
// loses its encoder delay and padding as ffmpeg's decode does; a JPEG cut short fails; DV in
// a QuickTime movie takes the fast paths the automatic decode method chooses, the half-size
// one with its rows in place.
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace TEST_FILE_NAMESPACE {

namespace {

class sources_run : public zp::program_run {
protected:
    void SetUp() override
    {
        program_run::SetUp();
        fast_setting();
    }

    // The seconds of "... cannot be read at S seconds" in the run's report, -1 when it says none.
    static double failure_seconds(const std::string& err)
    {
        const std::string mark = " cannot be read at ";
        const size_t at = err.find(mark);
        return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + mark.size());
    }

    // A setting made from the default one: uncompressed pictures ('raw ') at a size, no noise
    // reduction.
    void raw_setting(const std::string& name, int width, int height)
    {
        std::string text = zt::read_text(dir / "home" / "Zentrel Settings" / "Fast");
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"type=\"1785750887\"", "type=\"1918990112\""},  // 'jpeg' -> 'raw '
              {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
               "<image_size height=\"" + std::to_string(height) + "\" scale_quality=\"accurate\" width=\"" +
                   std::to_string(width) + "\""}}) {
            ASSERT_TRUE(zp::contains(text, from)) << from;
            text.replace(text.find(from), from.size(), to);
        }
        zt::write_text(dir / "home" / "Zentrel Settings" / name, text);
    }

    // The Decode Method preference (1 automatic, 2 picture path, 3 fast, 4 fast with DV at
    // half size): a byte of the preferences record, which the data part of the preferences
    // file holds as it is; the program writes 1 there at its first start.
    void set_decode_preference(uint8_t method)
    {
        const zt::fs::path file = dir / "home" / "Zentrel 5 VO Prefs";
        constexpr size_t at = 4288;
        std::vector<uint8_t> bytes = zt::read_file(file);
        ASSERT_GT(bytes.size(), at);
        ASSERT_GE(bytes[at], 1);
        ASSERT_LE(bytes[at], 4);
        bytes[at] = method;
        zt::write_file(file, bytes);
    }

    // Every picture of the output at its time against ffmpeg's pictures of the source, but
    // the last (see below), and the last no more than one picture on.
    static void expect_pictures_in_place(const std::vector<int>& offsets)
    {
        ASSERT_GT(offsets.size(), 20u);
        for (size_t k = 0; k + 1 < offsets.size(); ++k) EXPECT_EQ(offsets[k], 0) << "output picture " << k;
        EXPECT_GE(offsets.back(), 0);
        EXPECT_LE(offsets.back(), 1);
    }
};

}  // namespace

// An AVI whose middle is zeroed, or that is cut at 60 % (its header still says 100 pictures),
// a sound-only AVI whose middle is zeroed, and a WAVE file cut at 60 % (its data chunk still
// says 4 s), made into a movie and into a WAVE file: the job fails with the file and the time
// the damage is met, exit 1, no output. The files as they were made encode.
TEST_F(sources_run, a_damaged_avi_fails_with_the_file_and_the_time)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=f=300:d=4:sample_rate=22050 "
                       "-c:v mjpeg -q:v 3 -c:a pcm_s16le",
                       "whole.avi"));
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=f=300:d=4:sample_rate=22050 -c:a pcm_s16le", "sound.avi"));
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=f=300:d=4:sample_rate=22050 -c:a pcm_s16le", "wave.wav"));
    const std::vector<uint8_t> wave_bytes = zt::read_file(dir / "wave.wav");
    zt::write_file(dir / "wave_cut.wav", std::vector<uint8_t>(wave_bytes.begin(), wave_bytes.begin() + long(wave_bytes.size() * 6 / 10)));
    for (const char* name : {"whole", "sound"}) {
        const std::vector<uint8_t> whole = zt::read_file(dir / (std::string(name) + ".avi"));
        std::vector<uint8_t> zeroed = whole;
        std::fill(zeroed.begin() + long(zeroed.size() / 2), zeroed.begin() + long(zeroed.size() / 2 + 65536), uint8_t(0));
        zt::write_file(dir / (std::string(name) + "_zeroed.avi"), zeroed);
        zt::write_file(dir / (std::string(name) + "_cut.avi"),
                       std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * 6 / 10)));
    }
    const std::string wave = "\"WAV Redbook (44-16-stereo)\"";
    const struct {
        const char* name;
        std::string setting;
        const char* output;  // of the file as made; none for a damaged one
        const char* what;    // what cannot be read
        double earliest, latest;  // where the damage is met, in seconds
    } rows[] = {
        {"whole.avi", "Fast", "whole.mov", "", 0, 0},
        {"whole.avi", wave, "whole.wav", "", 0, 0},
        {"sound.avi", wave, "sound.wav", "", 0, 0},
        {"whole_zeroed.avi", "Fast", nullptr, "The video", 1.6, 2.2},
        {"whole_cut.avi", "Fast", nullptr, "The sound", 2.2, 2.5},
        {"whole_cut.avi", wave, nullptr, "The sound", 2.2, 2.5},
        {"sound_zeroed.avi", wave, nullptr, "The sound", 1.6, 3.1},
        {"sound_cut.avi", "Fast", nullptr, "The sound", 2.2, 2.5},
        {"wave.wav", wave, "wave.wav", "", 0, 0},
        {"wave_cut.wav", wave, nullptr, "The sound", 2.2, 2.5},
        {"wave_cut.wav", "Fast", nullptr, "The sound", 2.2, 2.5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + r.setting);
        std::string err;
        if (r.output) {
            EXPECT_EQ(run(std::string("file ") + r.name + " " + r.setting + " -d out", &err), 0) << err;
            EXPECT_EQ(outputs(), std::vector<std::string>{r.output});
            zt::fs::remove_all(dir / "out");
            zt::fs::create_directories(dir / "out");
            continue;
        }
        EXPECT_EQ(run(std::string("file ") + r.name + " " + r.setting + " -d out", &err), 1) << err;
        EXPECT_TRUE(zp::contains(err, std::string(r.what) + " of \"" + (dir / r.name).string() + "\" cannot be read at "))
            << err;
        EXPECT_TRUE(zp::contains(err, " seconds: the file is damaged.")) << err;
        EXPECT_GE(failure_seconds(err), r.earliest) << err;
        EXPECT_LE(failure_seconds(err), r.latest) << err;
        EXPECT_TRUE(outputs().empty()) << outputs().front();
        RecordProperty(std::string(r.name) + (r.setting == wave ? " to WAVE" : " to a movie"),
                       err.substr(err.find("cannot be read at"), 40));
    }
}

// A QuickTime movie of H.264 with B-frames and AAC (its edit lists start the pictures two in
// and the sound after the encoder's priming) named ".avi", so that the DirectShow source reads
// it: every picture at its own presentation time, and the sound from its first presented
// sample for the edit's length, as the same movie named ".mov" gives them.
TEST_F(sources_run, reordered_pictures_read_as_an_avi_keep_their_presentation_times)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i anoisesrc=d=2:c=pink:r=44100:a=0.3 "
                       "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac -f mov",
                       "bframes.avi"));
    zt::fs::copy_file(dir / "bframes.avi", dir / "bframes.mov");
    const zp::small_pictures source = zp::pictures_of(dir / "bframes.mov");
    std::vector<int> offsets[2];
    std::vector<int16_t> sound[2];
    const char* names[2] = {"bframes.avi", "bframes.mov"};
    for (int i = 0; i < 2; ++i) {
        std::string err;
        ASSERT_EQ(run(std::string("file ") + names[i] + " Fast -d out", &err), 0) << err;
        offsets[i] = zp::picture_offsets(source, zp::pictures_of(dir / "out" / "bframes.mov"), 25.0);
        zt::fs::remove(dir / "out" / "bframes.mov");
        ASSERT_EQ(run(std::string("file ") + names[i] + " \"WAV Redbook (44-16-stereo)\" -d out", &err), 0) << err;
        sound[i] = zp::mono_samples(dir / "out" / "bframes.wav", 44100);
        zt::fs::remove(dir / "out" / "bframes.wav");
    }
    expect_pictures_in_place(offsets[0]);
    EXPECT_EQ(offsets[0], offsets[1]);
    EXPECT_EQ(sound[0].size(), 88200u);
    EXPECT_EQ(sound[0].size(), sound[1].size());
    const std::vector<int16_t> decoded = zp::mono_samples(dir / "bframes.mov", 44100);
    EXPECT_EQ(zp::sound_lag(decoded, sound[0], 10000, 3000), 0);
    EXPECT_EQ(zp::sound_lag(decoded, sound[1], 10000, 3000), 0);
}

// WMV2 and WMA2 from GStreamer's ASF muxer (ffmpeg puts the video's start at 3,600,000 s):
// encoded, every picture at its time.
TEST_F(sources_run, an_asf_file_from_gstreamer_encodes_with_its_pictures_in_place)
{
    if (!zt::have_program("gst-launch-1.0")) GTEST_SKIP() << "no GStreamer";
    const std::string file = (dir / "muxed.asf").string();
    ASSERT_EQ(zt::run("gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 "
                      "! avenc_wmv2 ! queue ! asfmux name=m ! filesink location=" + zp::quoted(file) +
                      " audiotestsrc num-buffers=90 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_wmav2 "
                      "! queue ! m. >/dev/null 2>&1"),
              0);
    std::string err;
    ASSERT_EQ(run("file muxed.asf Fast -d out", &err), 0) << err;
    ASSERT_EQ(outputs(), std::vector<std::string>{"muxed.mov"});
    std::string streams;
    zt::run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + zp::quoted((dir / "out" / "muxed.mov").string()),
            &streams);
    EXPECT_EQ(streams, "video\naudio\n");
    expect_pictures_in_place(zp::picture_offsets(zp::pictures_of(dir / "muxed.asf"),
                                                 zp::pictures_of(dir / "out" / "muxed.mov"), 25.0));
}

// An MP3 alone, with its LAME header's delay and padding, to 16-bit WAVE at its own rate:
// the samples ffmpeg decodes, from the first, no more and no fewer.
TEST_F(sources_run, an_mp3_loses_its_encoder_delay_and_padding)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i anoisesrc=d=4:c=pink:r=44100:a=0.3 -ac 2 -c:a libmp3lame -b:a 192k", "noise.mp3"));
    std::string err;
    ASSERT_EQ(run("file noise.mp3 \"WAV Redbook (44-16-stereo)\" -d out", &err), 0) << err;
    ASSERT_EQ(outputs(), std::vector<std::string>{"noise.wav"});
    const std::vector<int16_t> source = zp::mono_samples(dir / "noise.mp3", 44100);
    const std::vector<int16_t> output = zp::mono_samples(dir / "out" / "noise.wav", 44100);
    ASSERT_EQ(source.size(), 176400u);
    EXPECT_EQ(output.size(), source.size());
    EXPECT_EQ(zp::sound_lag(source, output, 0, 3000), 0);
    EXPECT_EQ(zp::sound_lag(source, output, 150000, 3000), 0);
    int worst = 0;
    for (size_t i = 0; i < std::min(source.size(), output.size()); ++i)
        worst = std::max(worst, std::abs(int(source[i]) - int(output[i])));
    EXPECT_LE(worst, 1);
}

// A JPEG cut to 15 % of its bytes (decoded whole, its missing part would be green) and a PNG
// cut alike: the job fails naming the file, and leaves no output; the whole pictures, and a
// JPEG that only lacks its end marker, encode.
TEST_F(sources_run, a_still_whose_decoder_finds_damage_fails_the_job)
{
    for (const char* kind : {"jpg", "png"}) {
        SCOPED_TRACE(kind);
        const std::string whole = std::string("whole.") + kind, cut = std::string("cut.") + kind;
        ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=1280x960 -frames:v 1 -q:v 2", whole));
        const std::vector<uint8_t> bytes = zt::read_file(dir / whole);
        zt::write_file(dir / cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 15 / 100)));
        std::string err;
        EXPECT_EQ(run("file " + cut + " Fast -d out", &err), 1) << err;
        EXPECT_TRUE(zp::contains(err, "\"" + (dir / cut).string() + "\" was not encoded")) << err;
        EXPECT_TRUE(zp::contains(err, "damaged")) << err;
        EXPECT_TRUE(outputs().empty());
        EXPECT_EQ(run("file " + whole + " Fast -d out", &err), 0) << err;
        EXPECT_EQ(outputs(), std::vector<std::string>{"whole.mov"});
        zt::fs::remove(dir / "out" / "whole.mov");
    }
    const std::vector<uint8_t> bytes = zt::read_file(dir / "whole.jpg");
    zt::write_file(dir / "no_end.jpg", std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
    std::string err;
    EXPECT_EQ(run("file no_end.jpg Fast -d out", &err), 0) << err;
    EXPECT_EQ(outputs(), std::vector<std::string>{"no_end.mov"});
}

// DV (NTSC, 'dvc ' from ffmpeg's QuickTime muxer, vendor 'FFMP') of one still picture:
// the automatic decode method takes the fast path at full size for a 320 x 240 output and at
// half size for 240 x 180 (its output is the same as with that method chosen, and not the
// same as with the other). The half-size decode stands where ffmpeg's full decode, scaled,
// stands (no row offset), no less close to it than the full-size one.
TEST_F(sources_run, dv_in_a_movie_takes_the_fast_paths_the_automatic_method_chooses)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -vf 'trim=end_frame=1,loop=30:1,setpts=N/(30000/1001)/TB' "
                       "-frames:v 30 -c:v dvvideo -pix_fmt yuv411p -f mov",
                       "dv.mov"));
    raw_setting("Raw 320", 320, 240);
    raw_setting("Raw 240", 240, 180);
    // The output's middle picture for a preference and a setting.
    const auto picture = [&](uint8_t method, const std::string& setting, int width, int height) {
        set_decode_preference(method);
        std::string err;
        EXPECT_EQ(run("file dv.mov \"" + setting + "\" -d out", &err), 0) << err;
        const std::vector<std::vector<uint8_t>> pictures = zp::grey_pictures(dir / "out" / "dv.mov", width, height);
        zt::fs::remove(dir / "out" / "dv.mov");
        return pictures.size() > 8 ? pictures[8] : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> auto_320 = picture(1, "Raw 320", 320, 240), fast_320 = picture(3, "Raw 320", 320, 240),
                               half_320 = picture(4, "Raw 320", 320, 240);
    ASSERT_FALSE(auto_320.empty());
    EXPECT_EQ(auto_320, fast_320);
    EXPECT_NE(auto_320, half_320);
    const std::vector<uint8_t> auto_240 = picture(1, "Raw 240", 240, 180), fast_240 = picture(3, "Raw 240", 240, 180),
                               half_240 = picture(4, "Raw 240", 240, 180);
    ASSERT_FALSE(auto_240.empty());
    EXPECT_EQ(auto_240, half_240);
    EXPECT_NE(auto_240, fast_240);

    const std::vector<std::vector<uint8_t>> reference =
        zp::grey_pictures(dir / "dv.mov", 240, 180, "scale=240:180:flags=lanczos");
    ASSERT_GT(reference.size(), 8u);
    const double full = zp::psnr(reference[8], fast_240, 240), half = zp::psnr(reference[8], half_240, 240);
    EXPECT_GE(half, full - 1.0);
    EXPECT_GE(half, 40.0);
    for (double shift : {-0.25, 0.25}) EXPECT_GT(half, zp::psnr(reference[8], half_240, 240, shift)) << shift;
    RecordProperty("full_size_psnr", std::to_string(full));
    RecordProperty("half_size_psnr", std::to_string(half));
    RecordProperty("half_against_full_psnr", std::to_string(zp::psnr(fast_240, half_240, 240)));
}

}  // namespace TEST_FILE_NAMESPACE
