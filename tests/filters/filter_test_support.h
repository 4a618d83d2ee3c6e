// Helpers of the filter tests: a reader of a known picture in any frame type, pulling one
// frame through a track, and running the same frame under several worker pools.
#pragma once

#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/toolbox/tb_types.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ftest {

// A four-character type code from its text.
inline uint32_t code(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

// A picture with edges and gradients, so resamplers and converters have work to do.
inline uint8_t pattern(int32_t layer, int32_t x, int32_t y)
{
    int32_t v = (x * 7 + y * 3 + layer * 61) & 255;
    if (((x / 9) + (y / 7)) % 3 == 0)
        v = 255 - v;
    return static_cast<uint8_t>(v);
}

// A clip of `count` frames of `duration` ticks at `scale` ticks a second: frame n is the one
// whose span holds the asked time (the first or the last outside the clip), with the time
// {n, n duration, duration, scale}. Its samples come from `value` (n, layer, x, y).
class sequence_reader : public space_video {
public:
    using value_function = std::function<uint8_t(int32_t n, int32_t layer, int32_t x, int32_t y)>;

    sequence_reader(uint32_t type, int16_t width, int16_t height, int32_t scale, int32_t duration, int32_t count,
                    value_function value, int16_t interlace = 0)
        : type(type), width(width), height(height), scale(scale), duration(duration), count(count),
          value(std::move(value)), interlace(interlace)
    {
        init(nullptr);
    }

    const char* get_compression_name() override { return "sequence"; }
    int32_t get_timescale() override { return scale; }
    int32_t get_duration() override { return duration * count; }
    int32_t get_frame_count() override { return count; }
    int32_t get_frame_duration() override { return reports_duration ? duration : -1; }
    video_config* get_config() override { return new vid_rdr_cfg(0, 0); }

    void init(const video_config* configuration) override
    {
        base_video::init(configuration);
        out_info = frame_format::get_info(type, width, height, frame_insets(0));
        out_info.set_flags(interlace);
    }

    void prepare_frame(space_frame& frame) override { frame.allocate(kx_alloc::get_current(), nullptr); }

    void get_frame(space_frame& frame) override
    {
        const int32_t t = frame.get_time_value();
        const int32_t n = t < 0 ? 0 : std::min(t / duration, count - 1);
        frame.allocate(kx_alloc::get_current(), nullptr);
        const space_frame_info& info = frame.get_info();
        for (int32_t l = 0; l < static_cast<int32_t>(info.layers.size()); ++l) {
            const auto& layer = info.layers[static_cast<size_t>(l)];
            for (int32_t y = 0; y < space_frame::get_adj_height(info.height, layer); ++y)
                for (int32_t x = 0; x < (info.width + layer.h_sub - 1) / layer.h_sub; ++x)
                    frame.get_rows(l)[y][x * layer.skip] = value(n, l, x, y);
        }
        frame.set_frame_time(frame_time(n, n * duration, duration, scale));
        ++reads;
        read_frames.push_back(n);
    }

    int reads = 0;
    std::vector<int32_t> read_frames;
    bool reports_duration = true;

private:
    uint32_t type;
    int16_t width;
    int16_t height;
    int32_t scale;
    int32_t duration;
    int32_t count;
    value_function value;
    int16_t interlace;
};

// One picture (the pattern, or `value` (layer, x, y) when set) as a clip of 30 frames of 20
// ticks at 600 a second.
class picture_reader : public sequence_reader {
public:
    picture_reader(uint32_t type, int16_t width, int16_t height, int16_t interlace = 0)
        : sequence_reader(
              type, width, height, 600, 20, 30,
              [this](int32_t, int32_t l, int32_t x, int32_t y) { return value ? value(l, x, y) : pattern(l, x, y); },
              interlace)
    {
    }

    std::function<uint8_t(int32_t, int32_t, int32_t)> value;
};

// Frame n of a file of packed planar 4:2:0 pictures (Y, U, V), as ffmpeg's rawvideo writes
// yuv420p.
inline sequence_reader::value_function yuv420_file(std::shared_ptr<const std::vector<uint8_t>> data, int32_t width,
                                                   int32_t height)
{
    return [data, width, height](int32_t n, int32_t l, int32_t x, int32_t y) {
        const size_t luma = size_t(width) * size_t(height);
        const int32_t cw = (width + 1) / 2;
        const size_t chroma = size_t(cw) * size_t((height + 1) / 2);
        const size_t frame = luma + 2 * chroma;
        size_t at = size_t(n) * frame;
        if (l == 0)
            return (*data)[at + size_t(y) * size_t(width) + size_t(x)];
        at += luma + (l == 2 ? chroma : 0);
        return (*data)[at + size_t(y) * size_t(cw) + size_t(x)];
    };
}

// The visible samples of every layer of a planar frame, layer after layer: ffmpeg's rawvideo
// layout for the planar types.
inline std::vector<uint8_t> planes_of(const space_frame& frame)
{
    std::vector<uint8_t> out;
    const space_frame_info& info = frame.get_info();
    for (int32_t l = 0; l < static_cast<int32_t>(info.layers.size()); ++l) {
        const auto& layer = info.layers[static_cast<size_t>(l)];
        for (int32_t y = 0; y < space_frame::get_adj_height(info.height, layer); ++y)
            for (int32_t x = 0; x < (info.width + layer.h_sub - 1) / layer.h_sub; ++x)
                out.push_back(frame.get_rows(l)[y][x * layer.skip]);
    }
    return out;
}

// The frame at `time` from the track, in a frame of the track's geometry.
inline std::unique_ptr<space_frame> pull(space_video& track, int32_t time = 0)
{
    std::unique_ptr<space_frame> frame(frame_format::create_frame_for_info(track.get_frame_info()));
    frame->set_time(time);
    track.get_frame(*frame);
    return frame;
}

}  // namespace ftest
