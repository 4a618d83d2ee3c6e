// Helpers of the filter tests: a reader of a known picture in any frame type, pulling one
// frame through a track, and running the same frame under several worker pools.
#pragma once

#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/toolbox/tb_types.h"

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

class picture_reader : public space_video {
public:
    picture_reader(uint32_t type, int16_t width, int16_t height, int16_t interlace = 0)
        : type(type), width(width), height(height), interlace(interlace)
    {
        init(nullptr);
    }

    const char* get_compression_name() override { return "picture"; }
    int32_t get_timescale() override { return 600; }
    int32_t get_duration() override { return 600; }
    int32_t get_frame_count() override { return 30; }
    int32_t get_frame_duration() override { return 20; }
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
        frame.allocate(kx_alloc::get_current(), nullptr);
        const space_frame_info& info = frame.get_info();
        for (int32_t l = 0; l < static_cast<int32_t>(info.layers.size()); ++l) {
            const auto& layer = info.layers[static_cast<size_t>(l)];
            for (int32_t y = 0; y < space_frame::get_adj_height(info.height, layer); ++y)
                for (int32_t x = 0; x < (info.width + layer.h_sub - 1) / layer.h_sub; ++x)
                    frame.get_rows(l)[y][x * layer.skip] = value ? value(l, x, y) : pattern(l, x, y);
        }
        frame.set_frame_time(frame_time(0, 0, 20, 600));
    }

    std::function<uint8_t(int32_t, int32_t, int32_t)> value;

private:
    uint32_t type;
    int16_t width;
    int16_t height;
    int16_t interlace;
};

// One frame from the track, in a frame of the track's geometry.
inline std::unique_ptr<space_frame> pull(space_video& track)
{
    std::unique_ptr<space_frame> frame(frame_format::create_frame_for_info(track.get_frame_info()));
    frame->set_time(0);
    track.get_frame(*frame);
    return frame;
}

}  // namespace ftest
