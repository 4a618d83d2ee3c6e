// The noise gate: every run of at least `min_samples` quiet samples (magnitude below the
// threshold) is silenced, with a linear fade over `fade_samples` at each end so the cut makes
// no click. Each request reads its block widened by a margin on both sides, so a run that
// crosses a block boundary is judged and faded as if the blocks were one.
#pragma once

#include "audio/buf_time_audio.h"

#include <cstdint>
#include <vector>

class clamp_tfilter : public buf_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        // Stored as 10 bytes: threshold (2), min_samples (4), fade_samples (4), little-endian.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int16_t threshold = 10;      // a sample x is quiet when -threshold < x < threshold
        int32_t min_samples = 100;   // the shortest quiet run that is gated
        int32_t fade_samples = 10;   // the fade at each end of a gated run
    };

    explicit clamp_tfilter(time_audio* upstream);
    ~clamp_tfilter() override { release(); }

    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override;

    // The margin read on each side of a request.
    int32_t get_margin() const { return margin; }

private:
    // Refuses lengths that would leave output unwritten or a cache that cannot exist.
    static void check(const config& given, const char* operation);
    // Fades and silences the run of `run` quiet samples that ends just before input index i.
    void gate(int64_t i, int64_t run, int32_t count);

    config settings;
    int32_t margin = 0;
    const int16_t* input = nullptr;  // the cache's samples for the current request
    std::vector<int16_t> output;
};
