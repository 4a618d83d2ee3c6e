// Runs of the real program from its command line in a test's own folder (its own data and
// temporary folders, no display, no session bus), and what tests ask of the files it makes:
// pictures matched against ffmpeg's decode of the source, sound as 16-bit samples.
#pragma once

#include "support/hang_limit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace zp {

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class program_run : public testing::Test {
protected:
    zt::temp_dir dir;

    void SetUp() override
    {
        for (const char* sub : {"home", "tmp", "out"}) zt::fs::create_directories(dir / sub);
    }

    // Runs zentrel with `args` in the test's folder; what it wrote to standard error goes to
    // `err`. A run that would wait for ever is cut off (exit 124).
    int run(const std::string& args, std::string* err = nullptr)
    {
        const std::string script = "cd " + quoted(dir.path().string()) +
                                   " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                                   quoted((dir / "tmp").string()) +
                                   " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS && timeout " +
                                   zt::hang_limit() + " " + quoted((zt::bin_dir() / "zentrel").string()) + " " + args +
                                   " 2>err.txt";
        zt::write_text(dir / "run.sh", script + "\n");
        const int rc = zt::run("bash " + quoted((dir / "run.sh").string()));
        if (err) *err = zt::read_text(dir / "err.txt");
        return rc;
    }

    // The stock settings, and "Fast": the default setting (QuickTime, 320 x 240 at 15 frames a
    // second) with Photo-JPEG pictures and no noise reduction, quick to make and to compare.
    void fast_setting()
    {
        run("batch no-such.batch");
        const zt::fs::path settings = dir / "home" / "Zentrel Settings";
        std::string text = zt::read_text(settings / "Untitled");
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"type=\"1668704612\"", "type=\"1785750887\""},  // 'cvid' -> 'jpeg'
              {"type=\"mild\" active=\"True\"/>", "type=\"mild\" active=\"False\"/>"}}) {
            ASSERT_TRUE(contains(text, from)) << from;
            text.replace(text.find(from), from.size(), to);
        }
        zt::write_text(settings / "Fast", text);
    }

    std::vector<std::string> outputs() const
    {
        std::vector<std::string> out;
        for (const auto& e : zt::fs::directory_iterator(dir / "out")) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Makes a file with "ffmpeg -v error -y <options> <file>".
    bool ffmpeg(const std::string& options, const std::string& name)
    {
        const std::string command = "ffmpeg -v error -y " + options + " " + quoted((dir / name).string());
        const int rc = zt::run(command + " >/dev/null 2>&1");
        EXPECT_EQ(rc, 0) << command;
        return rc == 0;
    }
};

// The pictures of a file's first video stream, each scaled to 80 x 60 grey, as ffmpeg decodes
// them, with their times in seconds.
struct small_pictures {
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<double> times;
};

inline small_pictures pictures_of(const zt::fs::path& file)
{
    constexpr size_t size = 80 * 60;
    small_pictures out;
    const zt::fs::path raw = file.string() + ".grey";
    zt::run("ffmpeg -v error -y -i " + quoted(file.string()) +
            " -map 0:v:0 -fps_mode passthrough -vf scale=80:60 -f rawvideo -pix_fmt gray " + quoted(raw.string()));
    const std::vector<uint8_t> bytes = zt::read_file(raw);
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        out.pictures.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    std::string text;
    zt::run("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + quoted(file.string()),
            &text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.times.push_back(std::atof(line.c_str()));
    zt::fs::remove(raw);
    return out;
}

// For each picture of `output`, how many source pictures the source picture it shows lies
// from the one that covers its time (`rate` source pictures a second): 0 everywhere when the
// output shows each picture at its time.
inline std::vector<int> picture_offsets(const small_pictures& source, const small_pictures& output, double rate)
{
    std::vector<int> offsets;
    for (size_t k = 0; k < output.pictures.size() && k < output.times.size(); ++k) {
        size_t best = 0;
        int64_t best_difference = INT64_MAX;
        for (size_t i = 0; i < source.pictures.size(); ++i) {
            int64_t difference = 0;
            for (size_t p = 0; p < output.pictures[k].size(); ++p)
                difference += std::abs(int(source.pictures[i][p]) - int(output.pictures[k][p]));
            if (difference < best_difference) {
                best_difference = difference;
                best = i;
            }
        }
        offsets.push_back(int(best) - int(output.times[k] * rate + 1e-6));
    }
    return offsets;
}

// The pictures of a file's first video stream as ffmpeg decodes them (with `input_options`
// before the file, such as "-lowres 1"), through the filter `filter` ("null" for none), as
// grey `width` x `height` pictures one after another.
inline std::vector<std::vector<uint8_t>> grey_pictures(const zt::fs::path& file, int width, int height,
                                                       const std::string& filter = "null",
                                                       const std::string& input_options = "")
{
    const size_t size = size_t(width) * size_t(height);
    const zt::fs::path raw = file.string() + ".grey";
    zt::run("ffmpeg -v error -y " + input_options + " -i " + quoted(file.string()) + " -map 0:v:0 -fps_mode passthrough -vf " +
            quoted(filter) + " -f rawvideo -pix_fmt gray " + quoted(raw.string()));
    const std::vector<uint8_t> bytes = zt::read_file(raw);
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at + size <= bytes.size(); at += size) out.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    zt::fs::remove(raw);
    return out;
}

// PSNR in dB of picture `b` against `a` (grey, `width` wide), with `b` read `shift` rows lower
// (linear between rows), over the rows that stay inside both.
inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, double shift = 0)
{
    const int height = int(a.size()) / width;
    double error = 0;
    int64_t count = 0;
    for (int y = 2; y < height - 3; ++y) {
        const double at = y + shift;
        const int row = int(at >= 0 ? at : at - 1);
        const double part = at - row;
        if (row < 0 || row + 1 >= height) continue;
        for (int x = 0; x < width; ++x) {
            const double value = b[size_t(row * width + x)] * (1 - part) + b[size_t((row + 1) * width + x)] * part;
            const double d = a[size_t(y * width + x)] - value;
            error += d * d;
            ++count;
        }
    }
    return error <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(count) / error);
}

// A file's first sound stream as ffmpeg decodes it: 16-bit mono samples at `rate`.
inline std::vector<int16_t> mono_samples(const zt::fs::path& file, int rate)
{
    const zt::fs::path raw = file.string() + ".s16";
    zt::run("ffmpeg -v error -y -i " + quoted(file.string()) + " -map 0:a:0 -ac 1 -ar " + std::to_string(rate) +
            " -f s16le " + quoted(raw.string()));
    const std::vector<uint8_t> bytes = zt::read_file(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    zt::fs::remove(raw);
    return samples;
}

// The lag (in samples, within +-`reach`) at which `output` best matches `source` over a
// stretch from `from` on: positive when the output's sound comes late.
inline int sound_lag(const std::vector<int16_t>& source, const std::vector<int16_t>& output, size_t from, int reach)
{
    constexpr size_t stretch = 4000;
    int best = 0;
    double best_error = -1;
    for (int lag = -reach; lag <= reach; ++lag) {
        if (int64_t(from) + lag < 0 || from + size_t(std::max(lag, 0)) + stretch > output.size() ||
            from + stretch > source.size())
            continue;
        double error = 0;
        for (size_t i = 0; i < stretch; ++i) {
            const double d = double(source[from + i]) - double(output[size_t(int64_t(from + i) + lag)]);
            error += d * d;
        }
        if (best_error < 0 || error < best_error) {
            best_error = error;
            best = lag;
        }
    }
    return best;
}

}  // namespace zp
