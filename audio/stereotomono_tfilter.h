// Presents any upstream as one channel: the average of all its channels, truncated toward
// zero. The channel asked for is ignored.
#pragma once

#include "framework/std_time_audio.h"

#include <cstdint>
#include <vector>

// A one-channel view of an upstream, with an empty configuration that takes no bytes in a stream.
// The constructor runs init, and get_data works with the limit and buffers that init leaves. After
// release, init must run again before samples are asked for.
class stereotomono_tfilter : public std_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;
    };

    explicit stereotomono_tfilter(time_audio* upstream) : std_time_audio(upstream) { init(); }
    ~stereotomono_tfilter() override { release(); }

    int16_t get_num_channels() override { return 1; }
    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return config().write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override;

private:
    // get_data returns a pointer into this, so its samples last only until the next get_data,
    // set_config or release.
    std::vector<int16_t> output;
    std::vector<std::vector<int16_t>> inputs;
};
