// The transform of the frequency-domain audio filters: n real samples to the n/2 complex bins
// of the Hann-windowed block and back. Bin 0 carries the DC term as its real part and the
// Nyquist term as its imaginary part.
#pragma once

#include <cstdint>

class fft_engine {
public:
    virtual ~fft_engine() = default;

    // A new engine of size n, owned by the caller.
    static fft_engine* new_engine(int32_t n);

    virtual void set_size(int32_t n) = 0;
    virtual int32_t get_size() = 0;
    // re and im receive n/2 values each; window 1 applies the Hann window first.
    virtual void forward(const float* input, float* re, float* im, int32_t window) = 0;
    // `output` (n values) is also the work area.
    virtual void inverse(float* output, const float* re, const float* im) = 0;
};
