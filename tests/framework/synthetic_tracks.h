// Synthetic tracks and sources for the framework tests: a video reader that draws a known
// picture, in-place filters with visible effects, an audio reader with known samples, an
// annotation track and a source that registers them.
#pragma once

#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/kx_source.h"
#include "framework/space_frame.h"
#include "framework/space_inplace_filter.h"
#include "framework/space_task.h"
#include "framework/time_audio.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/video_config.h"
#include "platform/toolbox/tb_types.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace synth {

// Counts destructions of every synthetic track, so tests see what a chain deleted.
inline int& destroyed()
{
    static int count = 0;
    return count;
}

// The sample of layer l at (x, y) of picture n.
inline uint8_t sample(int l, int x, int y, int n)
{
    return static_cast<uint8_t>(x + 3 * y + 50 * l + n);
}

class video_reader : public space_video {
public:
    video_reader(uint32_t type, int16_t width, int16_t height) : type(type), width(width), height(height) {}
    ~video_reader() override { ++destroyed(); }

    const char* get_compression_name() override { return "synthetic"; }
    int32_t get_timescale() override { return 600; }
    int32_t get_duration() override { return 200; }
    int32_t get_frame_count() override { return 10; }
    int32_t get_frame_duration() override { return 20; }
    video_config* get_config() override { return new vid_rdr_cfg(0, 0); }

    void init(const video_config* configuration) override
    {
        base_video::init(configuration);
        out_info = frame_format::get_info(type, width, height, frame_insets(0));
    }

    void prepare_frame(space_frame& frame) override { frame.allocate(kx_alloc::get_current(), nullptr); }

    // Picture n is the one whose time span holds the asked time (or the asked location).
    void get_frame(space_frame& frame) override
    {
        frame_time& t = frame.get_time();
        int32_t n = !frame_time::is_bad_frame_loc(t.get_frame_loc()) ? t.get_frame_loc() : t.get_time() / 20;
        frame.allocate(kx_alloc::get_current(), nullptr);
        const space_frame_info& info = frame.get_info();
        for (int32_t l = 0; l < static_cast<int32_t>(info.layers.size()); ++l) {
            const auto& layer = info.layers[static_cast<size_t>(l)];
            for (int32_t y = 0; y < space_frame::get_adj_height(info.height, layer); ++y)
                for (int32_t x = 0; x < (info.width + layer.h_sub - 1) / layer.h_sub; ++x)
                    frame.get_rows(l)[y][x * layer.skip] = sample(l, x, y, n);
        }
        frame.set_frame_time(frame_time(n, n * 20, 20, 600));
        ++frames_read;
        last_target = &frame;
    }

    int frames_read = 0;
    const space_frame* last_target = nullptr;  // the frame the last picture was written into

private:
    uint32_t type;
    int16_t width;
    int16_t height;
};

// The settings of the synthetic filters: one value, written as " value ".
class amount_config : public video_config {
public:
    explicit amount_config(int32_t amount = 1) : amount(amount) {}
    amount_config* clone() const override { return new amount_config(*this); }
    int32_t write(std::ostream& stream) const override
    {
        stream << ' ' << amount << ' ';
        return 4;
    }
    int32_t read(std::istream& stream) override
    {
        stream >> amount;
        return 4;
    }

    int32_t amount;
};

// Adds its amount to every colour sample of the strip, in place.
class add_filter : public space_inplace_filter {
public:
    explicit add_filter(space_video* upstream) : space_inplace_filter(upstream) {}
    ~add_filter() override { ++destroyed(); }

    video_config* get_config() override { return new amount_config(1); }

    void do_task(space_task& task) override
    {
        ++tasks_run;
        last_rows = {task.start_row, task.end_row};
        int32_t layers = prepare_strip_alpha(task);
        int32_t amount = config ? static_cast<const amount_config*>(config)->amount : 1;
        const space_frame_info& info = task.dst->get_info();
        for (int32_t l = 0; l < layers; ++l) {
            const auto& layer = info.layers[static_cast<size_t>(l)];
            for (int32_t y = task.start_row / layer.v_sub; y < task.end_row / layer.v_sub; ++y)
                for (int32_t x = 0; x < info.width / layer.h_sub; ++x)
                    task.dst->get_rows(l)[y][x * layer.skip] =
                        static_cast<uint8_t>(task.dst->get_rows(l)[y][x * layer.skip] + amount);
        }
    }

    int tasks_run = 0;
    std::vector<int16_t> last_rows;
};

// Inverts every colour sample of the strip, in place.
class invert_filter : public add_filter {
public:
    explicit invert_filter(space_video* upstream) : add_filter(upstream) {}

    void do_task(space_task& task) override
    {
        ++tasks_run;
        int32_t layers = prepare_strip_alpha(task);
        const space_frame_info& info = task.dst->get_info();
        for (int32_t l = 0; l < layers; ++l) {
            const auto& layer = info.layers[static_cast<size_t>(l)];
            for (int32_t y = task.start_row / layer.v_sub; y < task.end_row / layer.v_sub; ++y)
                for (int32_t x = 0; x < info.width / layer.h_sub; ++x)
                    task.dst->get_rows(l)[y][x * layer.skip] =
                        static_cast<uint8_t>(255 - task.dst->get_rows(l)[y][x * layer.skip]);
        }
    }
};

// An audio reader whose sample at position p of channel c is p * (c + 1), cut to 16 bits.
class audio_reader : public time_audio {
public:
    audio_reader(int16_t channels, int32_t rate, int32_t length, int32_t limit)
        : channels(channels), rate(rate), length(length), limit(limit), buffer(static_cast<size_t>(limit))
    {
    }
    ~audio_reader() override { ++destroyed(); }

    const char* get_compression_name() override { return "pcm"; }
    int16_t get_num_channels() override { return channels; }
    int32_t get_num_samples(int16_t /*channel*/) override { return length; }
    int32_t get_rate(int16_t /*channel*/) override { return rate; }
    int16_t get_sample_size() override { return 16; }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    int32_t get_limit() override { return limit; }

    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override
    {
        requests.push_back(count);
        for (int32_t i = 0; i < count; ++i)
            buffer[static_cast<size_t>(i)] = static_cast<int16_t>((start + i) * (channel + 1));
        return buffer.data();
    }

    std::vector<int32_t> requests;

private:
    int16_t channels;
    int32_t rate;
    int32_t length;
    int32_t limit;
    std::vector<int16_t> buffer;
};

// An annotation track: no configuration, an empty compression name.
class annotation_track : public kx_track {
public:
    ~annotation_track() override { ++destroyed(); }
    uint8_t get_media_type() override { return kx_track::annotation; }
    const char* get_compression_name() override { return ""; }
    int32_t get_timescale() override { return 600; }
    int32_t get_duration() override { return 0; }
    kx_track_config* get_default_config() override { return nullptr; }
};

// A source whose analysis registers a video track, an audio track, a video track carrying
// the subtypes 'GROL' and 'MASK' (with alpha, so a video chain can merge it), and an
// annotation track carrying 'CHAP'.
class synthetic_source : public kx_source {
public:
    ~synthetic_source() override { unanalyze(); }

    int16_t analyze(uint8_t mode) override
    {
        int16_t error = kx_source::analyze(mode);
        if (error)
            return error;
        source.mode[kx_track::video] = mode;
        auto* video = new video_reader(tb_fourcc("RGB "), 32, 24);
        video->set_owner(this);
        video_id = add_track(video);
        auto* sound = new audio_reader(2, 22050, 44100, 4096);
        sound->set_owner(this);
        audio_id = add_track(sound);
        const std::vector<uint32_t> overlay = {tb_fourcc("GROL"), tb_fourcc("MASK")};
        auto* second = new video_reader(tb_fourcc("RGBA"), 16, 8);
        second->set_owner(this);
        overlay_id = add_track(second, &overlay);
        const std::vector<uint32_t> chapters = {tb_fourcc("CHAP")};
        auto* notes = new annotation_track;
        notes->set_owner(this);
        annotation_id = add_track(notes, &chapters);
        return 0;
    }

    void init() override
    {
        for (int32_t id : {video_id, overlay_id})
            if (auto* reader = dynamic_cast<space_video*>(get_source_track(id)))
                reader->init(dynamic_cast<video_config*>(get_source_track_config(id)));
        kx_source::init();
    }

    void uninit() override { set_analyzed(); }
    int32_t get_duration() override { return 200; }
    media_view* make_media_view() override { return nullptr; }
    void get_name(char* name) override { std::strcpy(name, "synthetic"); }

    int32_t video_id = -1;
    int32_t audio_id = -1;
    int32_t overlay_id = -1;
    int32_t annotation_id = -1;
};

}  // namespace synth
