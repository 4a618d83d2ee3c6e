// Small movies made with the ffmpeg CLI for the movie-reading tests, and helpers that ask
// ffmpeg and ffprobe what they see in them.
#pragma once

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace mf {

struct movie_kind {
    const char* name;       // file name
    const char* ffmpeg;     // encoding options
    bool pcm;               // sound is linear PCM (read back sample for sample)
    int channels;
};

// A MOV with Cinepak and IMA 4:1, a MOV with Photo-JPEG and PCM, an AVI with Motion-JPEG and
// PCM and an MP4 with MPEG-4 video and AAC, each a second and a half of 64 x 48 at 10 fps.
inline void PrintTo(const movie_kind& kind, std::ostream* out) { *out << kind.name; }

inline const std::vector<movie_kind>& movie_kinds()
{
    static const std::vector<movie_kind> kinds = {
        {"cinepak_ima4.mov", "-c:v cinepak -c:a adpcm_ima_qt -ac 1", false, 1},
        {"jpeg_pcm.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16be -ac 2", true, 2},
        {"mjpeg_pcm.avi", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2", true, 2},
        {"mpeg4_aac.mp4", "-c:v mpeg4 -q:v 4 -c:a aac -ac 2", false, 2},
    };
    return kinds;
}

inline std::string q(const zt::fs::path& p) { return "'" + p.string() + "'"; }

// Makes a movie in `dir`: testsrc pictures and a sine tone with a frequency sweep.
inline zt::fs::path make_movie(const zt::temp_dir& dir, const std::string& name, const std::string& options,
                               const std::string& video = "testsrc=size=64x48:rate=10",
                               const std::string& seconds = "1.5", int rate = 22050)
{
    zt::fs::path out = dir / name;
    std::string audio = "aevalsrc='0.4*sin(2*PI*(300+200*t)*t)|0.3*sin(2*PI*500*t)':s=" + std::to_string(rate);
    std::string cmd = "ffmpeg -v error -y -f lavfi -i " + video + ":duration=" + seconds + " -f lavfi -i \"" + audio +
                      ":d=" + seconds + "\" " + options + " " + q(out);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return out;
}

inline zt::fs::path make_video_only(const zt::temp_dir& dir, const std::string& name, const std::string& options)
{
    zt::fs::path out = dir / name;
    std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 " + options + " " + q(out);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return out;
}

inline zt::fs::path make_sound_only(const zt::temp_dir& dir, const std::string& name, const std::string& options)
{
    zt::fs::path out = dir / name;
    std::string cmd = "ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=22050:duration=2\" " + options +
                      " " + q(out);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return out;
}

inline std::string probe(const zt::fs::path& file, const std::string& options)
{
    std::string out;
    zt::run("ffprobe -v error " + options + " " + q(file), &out);
    return out;
}

// One value per line.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

inline std::string stream_value(const zt::fs::path& file, const char* stream, const char* entry)
{
    auto v = lines(probe(file, std::string("-select_streams ") + stream + " -show_entries stream=" + entry +
                                    " -of default=nw=1:nk=1"));
    return v.empty() ? std::string() : v.front();
}

// The pictures ffmpeg decodes from the first video stream, as 32-bit pad, red, green, blue.
inline std::vector<uint8_t> ffmpeg_argb(const zt::temp_dir& dir, const zt::fs::path& file,
                                        const std::string& before_input = "", const std::string& after = "")
{
    zt::fs::path raw = dir / "frames.argb";
    std::string cmd = "ffmpeg -v error -y " + before_input + " -i " + q(file) + " -map 0:v:0 " + after +
                      " -fps_mode passthrough -f rawvideo -pix_fmt argb " + q(raw);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return zt::read_file(raw);
}

inline std::vector<int16_t> ffmpeg_s16(const zt::temp_dir& dir, const zt::fs::path& file, int channels)
{
    zt::fs::path raw = dir / "sound.s16";
    std::string cmd = "ffmpeg -v error -y -i " + q(file) + " -map 0:a:0 -ac " + std::to_string(channels) +
                      " -f s16le " + q(raw);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    std::vector<uint8_t> bytes = zt::read_file(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// Peak signal-to-noise ratio of the colour bytes (the pad byte is left out); 999 when equal.
inline double psnr_argb(const uint8_t* a, const uint8_t* b, size_t pixels)
{
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 1; c < 4; ++c) {
            double d = double(a[i * 4 + c]) - double(b[i * 4 + c]);
            sum += d * d;
        }
    }
    if (sum == 0) return 999;
    double mse = sum / double(pixels * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace mf
