// Small movies made with the ffmpeg CLI for the movie-reading tests, and helpers that ask
// ffmpeg and ffprobe what they see in them.
#pragma once

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// A movie opened for a test and disposed of at the end of the scope.
struct open_movie {
    qt_movie movie = nullptr;
    int16_t error = 0;
    explicit open_movie(const zt::fs::path& path) { error = qt_open_movie(path.c_str(), &movie); }
    ~open_movie() { qt_dispose_movie(movie); }
    open_movie(const open_movie&) = delete;
    open_movie& operator=(const open_movie&) = delete;
};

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

// A few indexed-colour (or other) pictures of 32 x 32 made with the given encoding options.
inline zt::fs::path make_pictures(const zt::temp_dir& dir, const std::string& name, const std::string& options)
{
    zt::fs::path out = dir / name;
    std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=32x32:rate=5 -frames:v 3 " + options + " " + q(out);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return out;
}

// The first picture as ffmpeg decodes it: its colour indices and 256-colour palette
// (0xAARRGGBB) when it is indexed, and its colours as red, green, blue bytes.
struct first_picture {
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> rgb;
};

inline first_picture ffmpeg_first_picture(const zt::temp_dir& dir, const zt::fs::path& file, int pixels)
{
    first_picture p;
    zt::fs::path pal = dir / "first.pal8";
    zt::fs::path rgb = dir / "first.rgb";
    std::string cmd = "ffmpeg -v error -y -i " + q(file) + " -frames:v 1 -f rawvideo -pix_fmt pal8 " + q(pal);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    cmd = "ffmpeg -v error -y -i " + q(file) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + q(rgb);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    std::vector<uint8_t> bytes = zt::read_file(pal);
    // A raw indexed picture is its indices followed by the palette, four bytes a colour
    // (blue, green, red, alpha).
    if (bytes.size() == size_t(pixels) + 1024) {
        p.indices.assign(bytes.begin(), bytes.begin() + pixels);
        for (size_t i = 0; i < 256; ++i) {
            const uint8_t* c = &bytes[size_t(pixels) + i * 4];
            p.palette.push_back(uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16) | (uint32_t(c[3]) << 24));
        }
    }
    p.rgb = zt::read_file(rgb);
    return p;
}

inline uint32_t get_be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void put_be16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void put_be32(std::vector<uint8_t>& out, uint32_t v)
{
    put_be16(out, v >> 16);
    put_be16(out, v);
}

// Adds a colour table atom ('ctab') to the movie atom ('moov') of a file whose movie atom
// comes last (as ffmpeg writes it without faststart, so no sample offset moves). `declared`
// is the size field (colours - 1) and may disagree with the colours given, to make a
// damaged table.
inline void add_color_atom(const zt::fs::path& file, const std::vector<std::array<uint16_t, 3>>& colors,
                           int declared, uint32_t seed = 7, uint16_t flags = 0x8000)
{
    std::vector<uint8_t> bytes = zt::read_file(file);
    size_t pos = 0, moov = 0;
    bool found = false;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = get_be32(&bytes[pos]);
        if (get_be32(&bytes[pos + 4]) == 0x6D6F6F76u) {
            moov = pos;
            found = true;
        }
        ASSERT_GE(size, 8u);
        pos += size;
    }
    ASSERT_TRUE(found);
    ASSERT_EQ(moov + get_be32(&bytes[moov]), bytes.size()) << "the movie atom must come last";
    std::vector<uint8_t> atom;
    put_be32(atom, uint32_t(16 + 8 * colors.size()));
    put_be32(atom, 0x63746162u);
    put_be32(atom, seed);
    put_be16(atom, flags);
    put_be16(atom, uint32_t(declared) & 0xFFFF);
    for (size_t i = 0; i < colors.size(); ++i) {
        put_be16(atom, uint32_t(i));
        put_be16(atom, colors[i][0]);
        put_be16(atom, colors[i][1]);
        put_be16(atom, colors[i][2]);
    }
    uint32_t moov_size = get_be32(&bytes[moov]) + uint32_t(atom.size());
    bytes[moov] = uint8_t(moov_size >> 24);
    bytes[moov + 1] = uint8_t(moov_size >> 16);
    bytes[moov + 2] = uint8_t(moov_size >> 8);
    bytes[moov + 3] = uint8_t(moov_size);
    bytes.insert(bytes.end(), atom.begin(), atom.end());
    zt::write_file(file, bytes);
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

// Whether 4:2:0 planes, as a decoder gave them with their strides, hold picture `index` (from
// 0) of `expected`: ffmpeg's raw yuv420p pictures of width x height, one after another.
inline bool planes_equal_420(const qt_yuv_planes& planes, const std::vector<uint8_t>& expected, size_t index,
                             int width, int height)
{
    const size_t luma = size_t(width) * size_t(height), picture_bytes = luma * 3 / 2;
    if (expected.size() < picture_bytes * (index + 1)) return false;
    const uint8_t* want = expected.data() + picture_bytes * index;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
        const uint8_t* at = want + (plane == 0 ? 0 : plane == 1 ? luma : luma + luma / 4);
        for (int y = 0; y < h; ++y) {
            if (memcmp(planes.data[plane] + ptrdiff_t(y) * planes.stride[plane], at + size_t(y) * size_t(w), size_t(w)))
                return false;
        }
    }
    return true;
}

// Types of a file's top-level atoms, in order (64-bit sizes followed).
inline std::vector<std::string> top_atoms(const zt::fs::path& file)
{
    std::vector<uint8_t> b = zt::read_file(file);
    std::vector<std::string> out;
    size_t at = 0;
    while (at + 8 <= b.size()) {
        uint64_t size = get_be32(&b[at]);
        if (size == 1 && at + 16 <= b.size()) size = (uint64_t(get_be32(&b[at + 8])) << 32) | get_be32(&b[at + 12]);
        out.emplace_back(reinterpret_cast<const char*>(&b[at + 4]), 4);
        if (size < 8) break;
        at += size;
    }
    return out;
}

// What ffmpeg says while decoding the whole file ("" when it decodes cleanly).
inline std::string ffmpeg_errors(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffmpeg -v error -i " + q(file) + " -f null - 2>&1", &out);
    return out;
}

}  // namespace mf
