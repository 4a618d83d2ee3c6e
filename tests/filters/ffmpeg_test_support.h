// Helpers of the tests that compare filters with ffmpeg's: small clips made by ffmpeg and
// GStreamer as raw planes, readers of them, and comparisons of raw files.
#pragma once

#include "filter_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fftest {

using bytes = std::vector<uint8_t>;

inline std::string q(const zt::fs::path& path)
{
    return "'" + path.string() + "'";
}

// The raw layouts the tests use: ffmpeg's planar 4:2:0 ('Y22 ') and planar RGB ('RGB ',
// its planes in ffmpeg's G, B, R order: the filters treat the layers alike).
struct layout {
    const char* pix_fmt;
    const char* type;
};
inline constexpr layout yuv420 = {"yuv420p", "Y22 "};
inline constexpr layout planar_rgb = {"gbrp", "RGB "};

inline std::string raw_input(int w, int h, const std::string& rate, const zt::fs::path& file, const layout& l = yuv420)
{
    return std::string("-f rawvideo -pix_fmt ") + l.pix_fmt + " -s " + std::to_string(w) + "x" + std::to_string(h) +
           " -r " + rate + " -i " + q(file);
}

// The per-frame checksums ffmpeg gives a raw yuv420p file after the filter graph (none: "null").
inline std::vector<std::string> framemd5(const zt::fs::path& file, int w, int h, const std::string& rate,
                                  const std::string& graph = "null", const layout& l = yuv420)
{
    std::string out;
    zt::run("ffmpeg -v error " + raw_input(w, h, rate, file, l) + " -vf " + graph + " -f framemd5 -", &out);
    std::vector<std::string> sums;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            sums.push_back(line.substr(line.rfind(',') + 1));
    for (std::string& s : sums)
        s.erase(0, s.find_first_not_of(' '));
    return sums;
}

// A small clip of yuv420p pictures: ffmpeg's lavfi sources, or GStreamer's ball.
inline bytes make_clip(const zt::temp_dir& dir, const std::string& source, int w, int h, const std::string& rate, int frames,
                const layout& l = yuv420)
{
    const zt::fs::path file = dir / "clip.yuv";
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string cmd;
    if (source == "ball") {
        const std::string gst_rate = rate.find('/') != std::string::npos ? rate : rate + "/1";
        cmd = "gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=" + std::to_string(frames) +
              " ! video/x-raw,format=I420,width=" + std::to_string(w) + ",height=" + std::to_string(h) +
              ",framerate=" + gst_rate + " ! filesink location=" + q(file);
    } else {
        cmd = "ffmpeg -v error -f lavfi -i " + source + "=size=" + size + ":rate=" + rate + " -frames:v " +
              std::to_string(frames) + " -pix_fmt " + l.pix_fmt + " -f rawvideo -y " + q(file);
    }
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return zt::read_file(file);
}

inline size_t frame_bytes(int w, int h, const layout& l = yuv420)
{
    if (l.type == planar_rgb.type)
        return 3 * size_t(w) * h;
    return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2);
}

inline std::unique_ptr<ftest::sequence_reader> reader_of(const bytes& data, int w, int h, int32_t scale, int32_t duration,
                                                  const layout& l = yuv420)
{
    auto shared = std::make_shared<const bytes>(data);
    ftest::sequence_reader::value_function value = ftest::yuv420_file(shared, w, h);
    if (l.type == planar_rgb.type)
        value = [shared, w, h](int32_t n, int32_t layer, int32_t x, int32_t y) {
            return (*shared)[(size_t(n) * 3 + size_t(layer)) * size_t(w) * h + size_t(y) * w + size_t(x)];
        };
    return std::make_unique<ftest::sequence_reader>(ftest::code(l.type), int16_t(w), int16_t(h), scale, duration,
                                                    int32_t(data.size() / frame_bytes(w, h, l)), value);
}

// Frames at the given times from the track, as one raw file of planes.
inline bytes pull_all(space_video& track, const std::vector<int32_t>& times)
{
    bytes out;
    for (int32_t t : times) {
        auto frame = ftest::pull(track, t);
        const bytes planes = ftest::planes_of(*frame);
        out.insert(out.end(), planes.begin(), planes.end());
    }
    return out;
}

inline std::vector<int32_t> times(int32_t count, int32_t step)
{
    std::vector<int32_t> out;
    for (int32_t k = 0; k < count; ++k)
        out.push_back(k * step);
    return out;
}

// The peak signal-to-noise ratio of two raw files of equal size, in dB (99 when equal).
inline double psnr(const bytes& a, const bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// A test that runs ffmpeg: skipped without it, and under ThreadSanitizer (these compare
// pictures on the calling thread; the worker-pool tables cover threads). Files go into its
// own folder.
class ffmpeg_fixture : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "no threads to check: left to the other builds";
#endif
        if (!zt::have_program("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
    }

    zt::fs::path write(const std::string& name, const bytes& data)
    {
        const zt::fs::path path = dir / name;
        zt::write_file(path, data);
        return path;
    }

    // ffmpeg's filter graph on the clip, as raw planes.
    bytes ffmpeg_raw(const zt::fs::path& clip, int w, int h, const std::string& rate, const std::string& graph,
                     const layout& l = yuv420)
    {
        const zt::fs::path out = dir / "ffmpeg.yuv";
        EXPECT_EQ(zt::run("ffmpeg -v error " + raw_input(w, h, rate, clip, l) + " -vf " + graph + " -pix_fmt " +
                          l.pix_fmt + " -f rawvideo -y " + q(out)),
                  0);
        return zt::read_file(out);
    }

    zt::temp_dir dir;
};

// The largest difference of two raw files of equal size, and whether their sizes agree.
inline int max_difference(const bytes& a, const bytes& b)
{
    if (a.size() != b.size())
        return 1000;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

}  // namespace fftest
