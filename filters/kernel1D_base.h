// One-dimensional convolution weights in double precision, applied the same way vertically
// and horizontally by the separable blur. Built once; read-only afterwards.
#pragma once

#include <cstdint>
#include <vector>

class kernel1D_base {
public:
    kernel1D_base(const double* weights, int16_t taps);
    virtual ~kernel1D_base() = default;

    std::vector<double> weights;
    int16_t taps;
    int16_t centre;  // taps / 2
    int16_t last;    // taps - 1
};

// A normalised Gaussian of `n` taps (odd) and standard deviation `sigma`.
class gauss1D_kernel : public kernel1D_base {
public:
    gauss1D_kernel(int16_t n, double sigma);

private:
    static std::vector<double> make(int16_t n, double sigma);
};
