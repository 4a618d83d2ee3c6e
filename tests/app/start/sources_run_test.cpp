// The whole program encoding the files a user has besides QuickTime movies: an AVI, a WAVE
// file, an ASF file, a PNG and a JPEG picture, each with the default setting and with "AVI 2X
// CD-ROM", one batch per setting. Every output is read by ffprobe, mediainfo and GStreamer;
// pictures come within 3 dB of ffmpeg's own encoder of the same codec from the same source; sound is
// there and as long as the source's.
#include "app/zentrel_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::quoted;
using zr::zentrel_run;

namespace {

// The average PSNR of a file's pictures against a source's, scaled to 320 x 240 (both at most
// `frames` pictures, each counted from its first).
double psnr(const zt::fs::path& made, const zt::fs::path& source, int frames)
{
    std::string out;
    zt::run("ffmpeg -v info -nostats -i " + quoted(made.string()) + " -i " + quoted(source.string()) +
                " -lavfi \"[1:v]setpts=PTS-STARTPTS,scale=320:240:flags=bicubic,format=yuv420p[r];"
                "[0:v]setpts=PTS-STARTPTS,format=yuv420p[o];[o][r]psnr\" -frames:v " +
                std::to_string(frames) + " -f null - 2>&1",
            &out);
    const size_t at = out.find("average:");
    return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + 8);
}

double seconds(const zt::fs::path& file, const char* stream)
{
    std::string out;
    zt::run("ffprobe -v error -select_streams " + std::string(stream) +
                " -show_entries stream=duration -of default=nw=1:nk=1 " + quoted(file.string()),
            &out);
    if (out.empty() || out.rfind("N/A", 0) == 0) {
        // A WAVE or AVI stream without its own duration: the file's.
        zt::run("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + quoted(file.string()), &out);
    }
    return std::atof(out.c_str());
}

bool read_by(const std::string& command) { return zt::run(command + " >/dev/null 2>&1") == 0; }

}  // namespace

TEST_F(zentrel_run, avi_wave_asf_and_pictures_encode_with_both_settings)
{
    const std::string video = "-f lavfi -i testsrc2=size=160x120:rate=15:duration=1 ";
    const std::string sound = "-f lavfi -i \"sine=f=440:sample_rate=22050:d=1\" ";
    struct source {
        const char* name;
        std::string make;
        bool video, sound;
    } sources[] = {
        {"movie.avi", video + sound + "-c:v mjpeg -q:v 3 -c:a pcm_s16le", true, true},
        {"tone.wav", "-f lavfi -i \"sine=f=440:sample_rate=44100:d=1.5\" -ac 2", false, true},
        {"stream.asf", video + sound + "-c:v wmv2 -b:v 800k -c:a wmav2", true, true},
        {"picture.png", "-f lavfi -i testsrc2=size=160x120 -frames:v 1", true, false},
        {"photo.jpg", "-f lavfi -i testsrc2=size=160x120 -frames:v 1 -q:v 2", true, false},
    };
    for (const source& s : sources)
        ASSERT_EQ(zt::run("ffmpeg -v error -y " + s.make + " " + quoted((dir / s.name).string())), 0) << s.name;
    zt::fs::create_directory(dir / "out");
    for (const char* setting : {"Untitled", "AVI 2X CD-ROM"}) {
        std::string files;
        int n = 0;
        for (const source& s : sources) {
            ++n;
            files += "file" + std::to_string(n) + "=" + s.name + "\nsetting" + std::to_string(n) + "=" + setting + "\n";
        }
        zt::write_text(dir / "jobs.ini", "[batch]\nname=Sources.batch\ndestination=out\n[files]\n" + files);
        std::string err;
        ASSERT_EQ(run("text jobs.ini", &err), 0) << setting << "\n" << err;
    }
    for (const source& s : sources) {
        // What the outputs of both settings are held to, measured once: ffmpeg's own Cinepak
        // of the source and the source's sound length.
        double theirs = 0, source_seconds = 0;
        const int frames = s.sound ? 15 : 1;
        if (s.video) {
            // ffmpeg's own Cinepak from the same source, at the same size and rate.
            const zt::fs::path reference = dir / (std::string(s.name) + ".reference.mov");
            ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + quoted((dir / s.name).string()) +
                              " -vf scale=320:240:flags=bicubic,fps=15 -c:v cinepak " + quoted(reference.string())),
                      0);
            theirs = psnr(reference, dir / s.name, frames);
        }
        if (s.sound)
            source_seconds = seconds(dir / s.name, "a:0");
        for (const char* suffix : {".mov", ".avi"}) {
            const zt::fs::path made = dir / "out" / (zt::fs::path(s.name).stem().string() + suffix);
            SCOPED_TRACE(made.string());
            ASSERT_TRUE(zt::fs::exists(made));
            EXPECT_TRUE(decodes_cleanly(made));
            EXPECT_TRUE(read_by("mediainfo --Output=General\\;%Format% " + quoted(made.string())));
            EXPECT_TRUE(read_by("gst-discoverer-1.0 " + quoted(made.string())));
            if (s.video) {
                const double ours = psnr(made, dir / s.name, frames);
                EXPECT_GT(ours, theirs - 3.0) << "ours " << ours << " dB, ffmpeg's " << theirs << " dB";
            }
            if (s.sound) {
                EXPECT_NEAR(seconds(made, "a:0"), source_seconds, 0.06);
            }
        }
    }
}

// AVI files cut short at three places, in one batch: the run ends (never waits), each cut file
// gives either an output that decodes cleanly or a failure named on standard error.
TEST_F(zentrel_run, cut_avi_files_end_with_an_error_or_a_clean_output)
{
    const zt::fs::path whole = dir / "whole.avi";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=15:duration=1 -f lavfi -i "
                      "\"sine=f=440:sample_rate=22050:d=1\" -c:v mjpeg -c:a adpcm_ima_wav " + quoted(whole.string())),
              0);
    const std::vector<uint8_t> bytes = zt::read_file(whole);
    std::string files;
    for (int cut = 1; cut <= 3; ++cut) {
        const std::string name = "cut" + std::to_string(cut) + ".avi";
        zt::write_file(dir / name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * size_t(cut) / 4)));
        files += "file" + std::to_string(cut) + "=" + name + "\nsetting" + std::to_string(cut) + "=AVI 2X CD-ROM\n";
    }
    zt::fs::create_directory(dir / "out");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=Cut.batch\ndestination=out\n[files]\n" + files);
    std::string err;
    const int rc = run("text jobs.ini", &err);
    ASSERT_TRUE(rc == 0 || rc == 1) << rc << "\n" << err;
    for (int cut = 1; cut <= 3; ++cut) {
        const std::string name = "cut" + std::to_string(cut);
        const zt::fs::path made = dir / "out" / (name + ".avi");
        if (zt::fs::exists(made))
            EXPECT_TRUE(decodes_cleanly(made)) << name;
        else
            EXPECT_TRUE(zr::contains(err, name + ".avi")) << name << "\n" << err;
    }
}

// An AVI without its index, its "idx1" chunk renamed or the file cut just before it, reads as
// the whole file does: the same outputs, picture by picture and sample by sample (such a file
// once read as its first picture lasting the whole movie).
TEST_F(zentrel_run, an_avi_without_its_index_reads_as_the_whole_file)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=2 -f lavfi -i "
                      "\"sine=f=440:sample_rate=22050:d=2\" -c:v mjpeg -c:a pcm_s16le -ac 1 " +
                      quoted((dir / "whole.avi").string())),
              0);
    std::vector<uint8_t> bytes = zt::read_file(dir / "whole.avi");
    const uint8_t idx1[] = {'i', 'd', 'x', '1'};
    const auto at = std::find_end(bytes.begin(), bytes.end(), std::begin(idx1), std::end(idx1));
    ASSERT_NE(at, bytes.end());
    zt::write_file(dir / "cut.avi", std::vector<uint8_t>(bytes.begin(), at));
    std::copy_n("JUNK", 4, at);
    zt::write_file(dir / "renamed.avi", bytes);
    std::string files;
    int n = 0;
    for (const char* name : {"whole.avi", "renamed.avi", "cut.avi"}) {
        ++n;
        files += "file" + std::to_string(n) + "=" + name + "\nsetting" + std::to_string(n) + "=AVI 2X CD-ROM\n";
    }
    zt::fs::create_directory(dir / "out");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=Index.batch\ndestination=out\n[files]\n" + files);
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    const auto decoded = [&](const char* name) {
        std::string out;
        zt::run("ffmpeg -v error -i " + quoted((dir / "out" / name).string()) + " -f framemd5 - | grep -v '^#'", &out);
        return out;
    };
    const std::string whole = decoded("whole.avi");
    EXPECT_GT(std::count(whole.begin(), whole.end(), '\n'), 30);
    EXPECT_EQ(decoded("renamed.avi"), whole);
    EXPECT_EQ(decoded("cut.avi"), whole);
}

}  // namespace TEST_FILE_NAMESPACE
