// MPEG outputs made by the whole program from its command line: the stock MPEG-1 settings and
// a two-pass job, read back by ffprobe, mediainfo and gst-discoverer and compared frame by
// frame and sample by sample with ffmpeg's decode of the source.
#include "app/zentrel_run_fixture.h"
#include "settings/settings_stock.h"

#include <cmath>
#include <cstring>

namespace zr {
namespace TEST_FILE_NAMESPACE {
namespace {

// One decode of a file: its luma frames (through `filter`) and its sound as 16-bit mono at
// 44.1 kHz, and whatever ffmpeg complained of.
struct decoded {
    std::vector<uint8_t> luma;
    std::vector<int16_t> sound;
    std::string complaints;
};

decoded decode(const zt::fs::path& file, const std::string& filter = "")
{
    zt::temp_dir tmp;
    decoded d;
    zt::run("ffmpeg -v error -y -i " + quoted(file.string()) + " -map 0:v " + filter +
                " -fps_mode passthrough -f rawvideo -pix_fmt gray " + quoted((tmp / "v.raw").string()) +
                " -map 0:a -ac 1 -ar 44100 -f s16le " + quoted((tmp / "a.raw").string()) + " 2>&1",
            &d.complaints);
    d.luma = zt::read_file(tmp / "v.raw");
    const std::vector<uint8_t> bytes = zt::read_file(tmp / "a.raw");
    d.sound.resize(bytes.size() / 2);
    std::memcpy(d.sound.data(), bytes.data(), d.sound.size() * 2);
    return d;
}

// The sound's signal-to-noise ratio against the source over half a second, at the best
// alignment (the encoder and the multiplexer start the sound a little late).
double tone_snr(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded)
{
    const size_t from = 11025, length = 22050;
    double best = -100;
    for (size_t lag = 0; lag < 4000 && from + lag + length <= decoded.size() && from + length <= source.size(); ++lag) {
        double signal = 0, noise = 0;
        for (size_t i = from; i < from + length; ++i) {
            const double s = source[i], d = decoded[i + lag];
            signal += s * s;
            noise += (d - s) * (d - s);
        }
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// The lowest luma PSNR over the frames two decodes have in common.
double worst_psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t frame)
{
    double worst = 99;
    for (size_t f = 0; (f + 1) * frame <= std::min(a.size(), b.size()); ++f)
        worst = std::min(worst, psnr(a.data() + f * frame, b.data() + f * frame, frame));
    return worst;
}

// Bytes of each GOP of the video (a GOP starts at a key packet), from ffprobe's
// "packet|0|pts|dts|size|flags" lines.
std::vector<int64_t> gop_sizes(const std::string& probed)
{
    std::vector<int64_t> gops;
    size_t at = 0;
    while ((at = probed.find("packet|0|", at)) != std::string::npos) {
        const size_t end = probed.find('\n', at);
        std::vector<std::string> fields;
        std::string line = probed.substr(at, end - at);
        for (size_t p = 0, q; p <= line.size(); p = q + 1) {
            q = line.find('|', p);
            if (q == std::string::npos)
                q = line.size();
            fields.push_back(line.substr(p, q - p));
        }
        at = end == std::string::npos ? probed.size() : end;
        if (fields.size() < 6)
            continue;
        if (fields[5].find('K') != std::string::npos || gops.empty())
            gops.push_back(0);
        gops.back() += std::stoll(fields[4]);
    }
    return gops;
}

// Streams and packets of a file in one look.
std::string probe(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,bit_rate:"
            "packet=stream_index,pts,dts,size,flags:format=format_name -of compact=nk=1 " + quoted(file.string()),
            &out);
    return out;
}

class zentrel_mpeg : public zentrel_run {
protected:
    zt::fs::path source(const std::string& name, const std::string& rate)
    {
        const zt::fs::path out = dir / name;
        if (zt::fs::exists(out))
            return out;
        EXPECT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=" + rate +
                          ":duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2"
                          " -c:v mjpeg -q:v 3 -c:a pcm_s16le " + quoted(out.string())), 0);
        return out;
    }
    // No statistics, plan or stream file of the encoder is left anywhere.
    void only_outputs_remain(const std::vector<std::string>& outputs)
    {
        EXPECT_EQ(files_under(dir / "out"), outputs);
        for (const std::string& f : files_under(dir / "tmp"))
            EXPECT_EQ(f.find("zmp"), std::string::npos) << f;
    }
};

TEST_F(zentrel_mpeg, stock_mpeg1_settings_make_streams_every_reader_takes)
{
    struct row {
        const char* setting;
        const char* rate;  // of the source: the output's own
        int width, height;
        const char* frame_rate;
        int sample_rate, kbits;
        int video_kbits;  // the setting's rate (the VideoCD's fixed one)
        bool video_cd;
        bool readers_too;  // mediainfo and gst-discoverer as well
    } rows[] = {
        {"MPEG-1 Video CD (NTSC)", "30000/1001", 352, 240, "30000/1001", 44100, 224, 1150, true, true},
        {"MPEG-1 web (PAL)", "25", 192, 144, "25/1", 32000, 96, 320, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.setting);
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
        const zt::fs::path src = source(std::string("src") + (r.rate[0] == '2' ? "25" : "30") + ".mov", r.rate);
        std::string err;
        ASSERT_EQ(run("file " + quoted(src.string()) + " " + quoted(r.setting) + " -d out", &err), 0) << err;
        const zt::fs::path out = dir / "out" / (src.stem().string() + ".mpg");
        ASSERT_TRUE(zt::fs::exists(out)) << err;
        only_outputs_remain({out.filename().string()});

        const std::string probed = probe(out);
        EXPECT_TRUE(contains(probed, "stream|mpeg1video|" + std::to_string(r.width) + "|" + std::to_string(r.height) +
                                         "|" + r.frame_rate + "|" + std::to_string(r.video_kbits * 1000))) << probed;
        EXPECT_TRUE(contains(probed, "stream|mp2|" + std::to_string(r.sample_rate) + "|2|0/0|" +
                                         std::to_string(r.kbits * 1000))) << probed;
        // Every packet time-stamped.
        EXPECT_FALSE(contains(probed, "|N/A|N/A|"));
        if (r.readers_too) {
            std::string info, discovered;
            zt::run("mediainfo --Inform='Video;%Format% %Width%x%Height%' " + quoted(out.string()), &info);
            EXPECT_TRUE(contains(info, "MPEG Video " + std::to_string(r.width) + "x" + std::to_string(r.height))) << info;
            zt::run("gst-discoverer-1.0 " + quoted(out.string()) + " 2>&1", &discovered);
            EXPECT_TRUE(contains(discovered, "MPEG-1 System Stream")) << discovered;
            EXPECT_TRUE(contains(discovered, "Width: " + std::to_string(r.width))) << discovered;
        }
        if (r.video_cd) {
            EXPECT_EQ(zt::fs::file_size(out) % 2324, 0u);
            // Constant rate: the two seconds of video within 5 % of 1,150 kbit/s.
            int64_t bytes = 0;
            for (int64_t g : gop_sizes(probed))
                bytes += g;
            EXPECT_NEAR(double(bytes), 1150000.0 / 8 * 2, 1150000.0 / 8 * 2 * 0.05);
        }

        // Frames: as many as the source has, each like ffmpeg's own scaling of the source; the
        // sound like the source's.
        const decoded ours = decode(out);
        EXPECT_EQ(ours.complaints, "");
        const decoded theirs = decode(src, "-vf scale=" + std::to_string(r.width) + ":" + std::to_string(r.height) +
                                               ":flags=lanczos");
        const size_t frame = size_t(r.width) * size_t(r.height);
        const double expected_frames = r.rate[0] == '2' ? 50 : 59.94;
        EXPECT_NEAR(double(ours.luma.size() / frame), expected_frames, 1.0);
        EXPECT_GT(worst_psnr(ours.luma, theirs.luma, frame), 30.0);
        EXPECT_GT(tone_snr(theirs.sound, ours.sound), 30.0);
    }
}

// The encoder alone (a source of the output's size, nothing scaled): each of our VideoCD's
// frames about as close to the source as ffmpeg's VideoCD at the same rate.
TEST_F(zentrel_mpeg, video_cd_pictures_are_as_good_as_ffmpeg_s_at_the_same_rate)
{
    const zt::fs::path src = dir / "sif.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=352x240:rate=30000/1001:duration=2"
                      " -f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      quoted(src.string())), 0);
    std::string err;
    zt::fs::create_directories(dir / "out");
    ASSERT_EQ(run("file " + quoted(src.string()) + " 'MPEG-1 Video CD (NTSC)' -d out", &err), 0) << err;
    const zt::fs::path reference = dir / "reference.mpg";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + quoted(src.string()) + " -target ntsc-vcd " + quoted(reference.string())), 0);
    const decoded source = decode(src), ours = decode(dir / "out" / "sif.mpg"), ffmpeg = decode(reference);
    const size_t frame = 352 * 240;
    ASSERT_EQ(ours.luma.size(), source.luma.size());
    const double our_worst = worst_psnr(ours.luma, source.luma, frame);
    const double their_worst = worst_psnr(ffmpeg.luma, source.luma, frame);
    EXPECT_GT(our_worst, their_worst - 1.0) << "ours " << our_worst << " dB, ffmpeg's " << their_worst << " dB";
}

// The DVD settings write the MPEG-2 video stream and, beside it, the sound as a 48 kHz 16-bit
// stereo WAVE file of the same name.
TEST_F(zentrel_mpeg, dvd_settings_write_the_video_stream_and_a_wave_file)
{
    zt::fs::create_directories(dir / "out");
    const zt::fs::path src = dir / "dvd.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30000/1001:duration=1 -f lavfi -i "
                      "sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le " +
                      quoted(src.string())), 0);
    std::string err;
    ASSERT_EQ(run("file " + quoted(src.string()) + " 'MPEG-2 DVD (NTSC)' -d out", &err), 0) << err;
    only_outputs_remain({"dvd.mpg", "dvd.wav"});
    const std::string video = probe(dir / "out" / "dvd.mpg");
    EXPECT_TRUE(contains(video, "stream|mpeg2video|720|480|30000/1001")) << video;
    EXPECT_FALSE(contains(video, "|mp2|")) << video;
    std::string sound;
    zt::run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
                quoted((dir / "out" / "dvd.wav").string()), &sound);
    EXPECT_EQ(sound, "pcm_s16le,48000,2\n");
    zt::run("ffmpeg -v error -y -i " + quoted((dir / "out" / "dvd.wav").string()) + " -ac 1 -ar 44100 -f s16le " +
            quoted((dir / "wav.raw").string()));
    const std::vector<uint8_t> bytes = zt::read_file(dir / "wav.raw");
    std::vector<int16_t> ours(bytes.size() / 2);
    std::memcpy(ours.data(), bytes.data(), ours.size() * 2);
    EXPECT_GT(tone_snr(decode(src).sound, ours), 30.0);
}

// The pictures' levels in every plane: colour bars at the output's size (nothing scaled), full
// range in the source, come out at video levels as ffmpeg's own conversion of the source puts
// them. A plane brought to the wrong levels (chroma by luma's scale, say) moves whole bars by
// two to four steps; the coding leaves each plane's mean difference well under one.
TEST_F(zentrel_mpeg, dvd_pictures_keep_the_source_s_levels_in_every_plane)
{
    zt::fs::create_directories(dir / "out");
    const zt::fs::path src = dir / "bars.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i smptehdbars=size=720x480:rate=30000/1001:duration=0.5 -f lavfi -i "
                      "sine=frequency=440:sample_rate=48000:duration=0.5 -ac 2 -c:v mjpeg -q:v 1 -c:a pcm_s16le " +
                      quoted(src.string())), 0);
    std::string err;
    ASSERT_EQ(run("file " + quoted(src.string()) + " 'MPEG-2 DVD (NTSC)' -d out", &err), 0) << err;
    const auto planes = [&](const zt::fs::path& file, const std::string& name) {
        zt::run("ffmpeg -v error -y -i " + quoted(file.string()) + " -frames:v 10 -vf scale=out_range=tv -pix_fmt yuv420p"
                " -f rawvideo " + quoted((dir / name).string()));
        return zt::read_file(dir / name);
    };
    const std::vector<uint8_t> ours = planes(dir / "out" / "bars.mpg", "ours.yuv"), theirs = planes(src, "theirs.yuv");
    const size_t luma = 720 * 480, chroma = luma / 4, frame = luma + 2 * chroma;
    ASSERT_EQ(ours.size(), 10 * frame);
    ASSERT_EQ(theirs.size(), ours.size());
    const struct {
        const char* name;
        size_t from, size;
    } parts[] = {{"Y", 0, luma}, {"Cb", luma, chroma}, {"Cr", luma + chroma, chroma}};
    for (const auto& part : parts) {
        double difference = 0, spread = 0;
        for (size_t f = 0; f < 10; ++f)
            for (size_t i = part.from; i < part.from + part.size; ++i) {
                const double d = double(ours[f * frame + i]) - theirs[f * frame + i];
                difference += d;
                spread += std::fabs(d);
            }
        const double n = 10.0 * double(part.size);
        EXPECT_LT(std::fabs(difference / n), 0.5) << part.name << ": mean difference " << difference / n;
        EXPECT_LT(spread / n, 1.0) << part.name << ": mean absolute difference " << spread / n;
    }
}

// MPEG files as sources: an MPEG-2 program stream (with MPEG-1's layer II sound) and an MPEG-1
// system stream encode to QuickTime with ffmpeg's pictures of the file, its length and its sound.
TEST_F(zentrel_mpeg, mpeg_program_streams_are_sources)
{
    // Photo-JPEG at its best quality and 16-bit PCM sound, at the source's size and rate.
    settings_record r;
    set_curr_deflt(r);
    r.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
    r.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
    r.video_encode_quicktime_spatial_quality_value = 1023;
    r.video_encode_frame_rate_value = 300000;
    r.audio_encode_quicktime_codec = tb_fourcc("twos");
    r.audio_encode_sample_rate_hz = 44100;
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_stereo_on = 1;
    save_setting(r, "From MPEG");
    for (const char* codec : {"mpeg2video -f vob", "mpeg1video -f mpeg"}) {
        SCOPED_TRACE(codec);
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
        const zt::fs::path src = dir / "in.mpg";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30:duration=2 -f lavfi -i "
                          "sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -b:v 3M -c:a mp2 -b:a 192k -c:v " +
                          std::string(codec) + " " + quoted(src.string())), 0);
        std::string err;
        ASSERT_EQ(run("file " + quoted(src.string()) + " 'From MPEG' -d out", &err), 0) << err;
        const zt::fs::path out = dir / "out" / "in.mov";
        ASSERT_TRUE(zt::fs::exists(out)) << err;
        const decoded ours = decode(out), theirs = decode(src);
        EXPECT_EQ(ours.complaints, "");
        const size_t frame = 320 * 240;
        EXPECT_EQ(ours.luma.size() / frame, theirs.luma.size() / frame);
        EXPECT_GT(worst_psnr(ours.luma, theirs.luma, frame), 35.0);
        EXPECT_NEAR(double(ours.sound.size()), double(theirs.sound.size()), 44100 / 30.0);
        EXPECT_GT(tone_snr(theirs.sound, ours.sound), 40.0);
    }
}

TEST_F(zentrel_mpeg, two_pass_job_spends_its_bytes_on_the_noisy_half)
{
    settings_record r;
    set_curr_deflt(r);
    settings_set_mpeg1_vcd(r);
    r.video_encode_mpeg_data_rate_mode = 3;
    r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 400000;
    save_setting(r, "Two pass");
    const zt::fs::path src = dir / "half.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i \"smptebars=size=352x240:rate=30000/1001:duration=4,"
                      "noise=alls=60:allf=t+u:enable='gte(t,2)'\" -f lavfi -i sine=frequency=440:duration=4"
                      " -c:v mjpeg -q:v 3 -c:a pcm_s16le " + quoted(src.string())), 0);
    std::string err;
    zt::fs::create_directories(dir / "out");
    ASSERT_EQ(run("file " + quoted(src.string()) + " 'Two pass' -d out", &err), 0) << err;
    const zt::fs::path out = dir / "out" / "half.mpg";
    only_outputs_remain({"half.mpg"});
    EXPECT_TRUE(decodes_cleanly(out));
    const std::vector<int64_t> gops = gop_sizes(probe(out));
    ASSERT_GE(gops.size(), 8u);
    // The still GOPs (the first two seconds) are smaller than every noisy one.
    for (size_t noisy = 5; noisy + 1 < gops.size(); ++noisy)
        for (size_t still = 0; still < 3; ++still)
            EXPECT_LT(gops[still], gops[noisy]) << still << " " << noisy;
}

}  // namespace
}  // namespace TEST_FILE_NAMESPACE
}  // namespace zr
