// Presents a one-channel upstream as two identical channels; a two-channel upstream passes
// through channel by channel.
#pragma once

#include "framework/std_time_audio.h"

#include <cstdint>
#include <vector>

// The channel mapping lives in source_channel alone: length, rate, granularity and data all go
// through it, so they agree on which upstream channel they describe.
class monotostereo_tfilter : public std_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;
    };

    explicit monotostereo_tfilter(time_audio* upstream) : std_time_audio(upstream) { init(); }
    ~monotostereo_tfilter() override { release(); }

    // Two is reported whatever the upstream has.
    int16_t get_num_channels() override { return 2; }
    int32_t get_num_samples(int16_t channel) override { return upstream->get_num_samples(source_channel(channel)); }
    int32_t get_rate(int16_t channel) override { return upstream->get_rate(source_channel(channel)); }
    int32_t get_granularity(int16_t channel) override { return upstream->get_granularity(source_channel(channel)); }
    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return config().write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override { output = {}; }

private:
    // For a one-channel upstream both 0 and 1 become 0; otherwise the number is handed on
    // unchanged. The upstream is asked on every call, so no stored count can go stale.
    int16_t source_channel(int16_t channel) { return upstream->get_num_channels() == 1 ? 0 : channel; }

    // Sized to limit by init and overwritten by each get_data, so a returned pointer shows the
    // latest request only.
    std::vector<int16_t> output;
};
