// Files made by ffmpeg and GStreamer for the DirectShow source tests, the decoders' own view
// of them (ffmpeg's BGR pictures and 16-bit samples) and a source opened on one of them.
#pragma once

#include "framework/kx_source.h"
#include "platform/toolbox/tb_files.h"
#include "sources/directshow/ds_file_source.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dsf {

inline std::string q(const zt::fs::path& p) { return "'" + p.string() + "'"; }

inline bool have_gstreamer() { return zt::run("gst-launch-1.0 --version >/dev/null 2>&1") == 0; }

// Runs "ffmpeg -v error -y <options> <out>" or "gst-launch-1.0 -q <pipeline>" with {} standing
// for the output; true when it made the file.
inline bool make_file(const std::string& tool, std::string command, const zt::fs::path& out)
{
    if (tool == "gst") {
        command.replace(command.find("{}"), 2, q(out));
        command = "gst-launch-1.0 -q " + command;
    } else {
        command = "ffmpeg -v error -y " + command + " " + q(out);
    }
    const int rc = zt::run(command + " >/dev/null 2>&1");
    EXPECT_EQ(rc, 0) << command;
    return rc == 0 && zt::fs::exists(out);
}

inline tb_fsspec spec_of(const std::string& path)
{
    tb_fsspec spec{};
    const size_t n = std::min<size_t>(path.size(), 255);
    spec.name[0] = uint8_t(n);
    std::memcpy(spec.name + 1, path.data(), n);
    return spec;
}

// ffmpeg's pictures of the first video stream, blue, green, red, one after another.
inline std::vector<uint8_t> ffmpeg_bgr(const zt::temp_dir& dir, const zt::fs::path& file)
{
    const zt::fs::path raw = dir / "frames.bgr";
    const std::string cmd = "ffmpeg -v error -y -i " + q(file) + " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 " + q(raw);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return zt::read_file(raw);
}

// ffmpeg's samples of the first sound stream as 16-bit values in `channels` channels.
inline std::vector<int16_t> ffmpeg_s16(const zt::temp_dir& dir, const zt::fs::path& file, int channels)
{
    const zt::fs::path raw = dir / "sound.s16";
    const std::string cmd = "ffmpeg -v error -y -i " + q(file) + " -map 0:a:0 -ac " + std::to_string(channels) +
                            " -f s16le " + q(raw);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    const std::vector<uint8_t> bytes = zt::read_file(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// One value ffprobe gives of the first stream of a kind ("v:0", "a:0").
inline std::string probe_value(const zt::fs::path& file, const char* stream, const char* entry)
{
    std::string out;
    zt::run(std::string("ffprobe -v error -select_streams ") + stream + " -show_entries stream=" + entry +
                " -of default=nw=1:nk=1 " + q(file),
            &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The number of pictures ffmpeg decodes from the first video stream.
inline int ffmpeg_frames(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1:nk=1 " +
                q(file),
            &out);
    return out.empty() ? 0 : std::stoi(out);
}

// A source analysed (and initialised when asked) on a file, wound back at the end of the scope.
struct open_source {
    std::unique_ptr<ds_file_source> source;
    int16_t analysed = 0;
    explicit open_source(const zt::fs::path& file, bool init = true)
        : source(std::make_unique<ds_file_source>(spec_of(file.string())))
    {
        analysed = source->analyze(kx_source::mixdown_mode);
        if (analysed == 0 && init) source->init();
    }
    ~open_source()
    {
        if (source->get_state() == kx_source::initialized) source->uninit();
        source->unanalyze();
    }
    open_source(const open_source&) = delete;
    open_source& operator=(const open_source&) = delete;
    size_t count(uint8_t media_type) const { return source->get_source_config().tracks[media_type].size(); }
    kx_track* first(uint8_t media_type) const
    {
        const auto& list = source->get_source_config().tracks[media_type];
        return list.empty() ? nullptr : source->get_track(list.front().id);
    }
};

}  // namespace dsf
