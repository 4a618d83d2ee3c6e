// A radix-2 decimation-in-time FFT of complex doubles (real, imaginary pairs), out of place,
// with the positive exponent and the result divided by n: Y[f] = 1/n sum x[j] e^(+2 pi i f j / n).
// The unit roots come from one process-wide table refined as far as the largest size so far.
#pragma once

#include <cstdint>

// n from 2 to 65536 and the stride s (1 .. 65536) powers of two; otherwise throws a kx_string,
// "Invalid size in FFT" or "Invalid skip in FFT", and writes nothing.
void complex_fft(const double* input, double* output, int32_t n, int32_t stride);

// The table's refinement step: every entry whose index is a multiple of it is set.
int32_t fft_twiddles_step();
