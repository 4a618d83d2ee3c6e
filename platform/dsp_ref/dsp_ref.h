// Reference signal processing on FFmpeg, for measuring the audio path against: resampling
// with libswresample and the overlapped-block low-pass with libavutil's real transform.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved 16-bit samples of `channels` at in_rate to out_rate; empty on failure.
std::vector<int16_t> dsp_ref_resample(const std::vector<int16_t>& in, int channels, int in_rate, int out_rate);

// The brick-wall low-pass of one channel in Hann-windowed blocks of n overlapping by half:
// bins below `cut` pass, the rest are cleared, and the Nyquist term passes whenever `cut` is at
// least 1; the halves are added and rounded to 16 bits.
// Output sample t lines up with input sample t. Empty on failure.
std::vector<int16_t> dsp_ref_lowpass(const std::vector<int16_t>& in, int n, int cut);
