// The fast Hartley transform engine: radix-4 passes (radix 8 first when log2 n is odd) in
// place in single precision, twiddles read from one process-wide sine table.
#pragma once

#include "audio/fft_engine.h"

#include <cstdint>
#include <vector>

class hartley_fft : public fft_engine {
public:
    hartley_fft();
    ~hartley_fft() override { release(); }

    void set_size(int32_t n) override;
    int32_t get_size() override { return size; }
    void forward(const float* input, float* re, float* im, int32_t window) override;
    void inverse(float* output, const float* re, const float* im) override;

    // The transform of `data` (n values, n a power of two from 4): H, or 2/n x H when scaled.
    static void fht_scaled(float* data, int32_t n);
    static void fht_unscaled(float* data, int32_t n);

    const std::vector<float>& get_window() const { return window; }

private:
    void set_fft_size();
    void release();

    int32_t size = 1024;
    int32_t quarter = 0;
    int32_t half = 0;
    float inverse_scale = 0.0f;
    std::vector<float> window;
    std::vector<float> work;
};
