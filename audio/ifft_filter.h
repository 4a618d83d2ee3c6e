// The inverse transform closing a frequency-domain group: answers samples by transforming
// back every block that overlaps the request, adding the overlapping halves and rounding to
// 16 bits. Output sample t lines up with source sample t.
// The last few blocks of each channel are kept transformed back: requests shorter than a block,
// or running on from the last one, share their edge blocks with the request before, and
// without the keep each of those blocks was asked of the group again (a second spectrum from
// upstream, a second inverse, and a noise profile that learnt the block twice).
#pragma once

#include "audio/fft_engine.h"
#include "framework/freq_audio.h"
#include "framework/time_audio.h"

#include <cstdint>
#include <memory>
#include <vector>

class ifft_filter : public time_audio {
public:
    // `source` is not owned.
    explicit ifft_filter(freq_audio* source);
    ~ifft_filter() override { release(); }

    kx_source* get_owner() override { return source->get_owner(); }
    const char* get_compression_name() override { return source->get_compression_name(); }
    int16_t get_num_channels() override { return source->get_num_channels(); }
    int32_t get_num_samples(int16_t channel) override { return source->get_num_samples(channel); }
    int32_t get_rate(int16_t channel) override { return source->get_rate(channel); }
    int16_t get_sample_size() override { return source->get_sample_size(); }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    int32_t get_limit() override { return limit; }
    int32_t get_granularity(int16_t channel) override { return source->get_num_bins(channel); }
    void reset() override;

    freq_audio* get_upstream() const { return source; }

private:
    // One block of a channel transformed back to n samples; `block` is none while it holds
    // nothing (also after a transform that threw).
    struct kept_block {
        static constexpr int64_t none = INT64_MIN;
        int64_t block = none;
        std::vector<float> samples;
    };
    // Blocks kept per channel: a request of a block or less spans three.
    static constexpr size_t blocks_kept = 4;

    void init();
    void release();
    const float* block_samples(int64_t block, int16_t channel);

    int32_t limit = 0;
    std::vector<int16_t> output;
    std::vector<float> accumulator;
    std::vector<std::vector<kept_block>> kept;  // per channel, replaced in turn
    std::vector<size_t> next_kept;             // per channel, the block to replace next
    std::vector<float> re;
    std::vector<float> im;
    std::unique_ptr<fft_engine> engine;
    freq_audio* source;
};
