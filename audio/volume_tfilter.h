// Multiplies every sample by a constant gain given in percent, truncating toward zero and
// limiting to 16 bits.
#pragma once

#include "framework/std_time_audio.h"

#include <cstdint>
#include <vector>

// A gain stage with one setting and one buffer. The constructor runs init, which sizes the buffer
// that get_data fills and returns, so the samples last only until the next get_data, set_config or
// release. After release, init must run again before samples are asked for.
class volume_tfilter : public std_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        // The default leaves the sound unchanged; neither read nor set_config checks the range.
        float percent = 100.0f;
    };

    explicit volume_tfilter(time_audio* upstream) : std_time_audio(upstream) { init(); }
    ~volume_tfilter() override { release(); }

    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override { output = {}; }

private:
    config settings;
    std::vector<int16_t> output;
};
