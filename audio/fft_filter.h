// The forward transform of a frequency-domain group: cuts each channel into blocks of n
// samples overlapping by half (block k starts at k x n/2), weights each with a Hann window and
// answers its spectrum. Samples are read through an owned cache of two blocks per channel.
#pragma once

#include "audio/aud_cache_filter.h"
#include "audio/fft_engine.h"
#include "framework/freq_audio.h"

#include <cstdint>
#include <memory>
#include <vector>

class fft_filter : public freq_audio {
public:
    class fft_filter_config : public audio_config {
    public:
        fft_filter_config* clone() const override { return new fft_filter_config(*this); }
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int32_t fft_size = 1024;
        // 0: Hartley engine in single precision; 1: windowed complex FFT in double precision.
        int16_t engine_kind = 1;
    };

    // `source` is not owned.
    explicit fft_filter(time_audio* source);
    ~fft_filter() override;

    kx_source* get_owner() override { return cache->get_owner(); }
    const char* get_compression_name() override { return cache->get_compression_name(); }
    int16_t get_num_channels() override { return cache->get_num_channels(); }
    int32_t get_num_samples(int16_t channel) override { return cache->get_num_samples(channel); }
    int32_t get_rate(int16_t channel) override { return cache->get_rate(channel); }
    int16_t get_sample_size() override { return cache->get_sample_size(); }
    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const double* get_spectrum(int32_t block, int16_t channel) override;
    int32_t get_num_bins(int16_t /*channel*/) override { return settings.fft_size / 2; }

    // The track the blocks are cut from (the cache's upstream).
    time_audio* get_upstream() const { return cache->get_upstream(); }

private:
    void init();
    void size_cache();
    void release();
    void make_window();
    void read_block(int32_t block, int16_t channel);

    std::vector<float> time;
    std::vector<float> re;
    std::vector<float> im;
    std::vector<double> window;
    std::vector<double> complex_input;
    std::vector<double> spectrum;
    std::unique_ptr<fft_engine> engine;
    fft_filter_config settings;
    aud_cache_filter* cache = nullptr;
};
