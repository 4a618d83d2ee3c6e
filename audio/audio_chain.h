// The audio path of one encoding pass: the stages the job's setting asks for, stacked on the
// source's first sound track, and the interleaved 16-bit samples pulled through them.
#pragma once

#include <cstdint>

class kx_source;
class time_audio;
class stereotomono_tfilter;
class resample_tfilter;
class volume_tfilter;
class fade_tfilter;
class clamp_tfilter;
class dyn_range_tfilter;
class reverb_tfilter;
class monotostereo_tfilter;
class lowbp_filter;
class highbp_filter;
class colornoise_filter;
class notch_filter;
class fft_filter;
class ifft_filter;
class audio_config;

// Every stage and configuration is owned by the record; the source's track is not.
struct audio_chain {
    int32_t channels = 0;
    time_audio* p_head = nullptr;
    time_audio* p_source = nullptr;  // the source's; never deleted here
    stereotomono_tfilter* p_stereotomono = nullptr;
    resample_tfilter* p_resample = nullptr;
    volume_tfilter* p_volume = nullptr;
    fade_tfilter* p_fade = nullptr;
    clamp_tfilter* p_noise_gate = nullptr;
    dyn_range_tfilter* p_dyn_range = nullptr;
    reverb_tfilter* p_reverb = nullptr;
    monotostereo_tfilter* p_monotostereo = nullptr;
    lowbp_filter* p_lowpass = nullptr;
    highbp_filter* p_highpass = nullptr;
    colornoise_filter* p_noise_removal = nullptr;
    notch_filter* p_notch = nullptr;
    fft_filter* p_eq_fft = nullptr;
    fft_filter* p_noise_fft = nullptr;
    ifft_filter* p_eq_ifft = nullptr;
    ifft_filter* p_noise_ifft = nullptr;
    audio_config* p_resample_cfg = nullptr;
    audio_config* p_volume_cfg = nullptr;
    audio_config* p_fade_cfg = nullptr;
    audio_config* p_lowpass_cfg = nullptr;
    audio_config* p_highpass_cfg = nullptr;
    audio_config* p_noise_removal_cfg = nullptr;
    audio_config* p_dyn_range_cfg = nullptr;
    audio_config* p_noise_gate_cfg = nullptr;
    audio_config* p_notch_cfg = nullptr;
    audio_config* p_reverb_cfg = nullptr;
    audio_config* p_eq_fft_cfg = nullptr;
    audio_config* p_noise_fft_cfg = nullptr;
};

extern audio_chain* g_audio_chain;

// The current source adapter's source, or null when there is none; the engine installs it.
using audio_chain_source_fn = kx_source* (*)();
void audio_chain_install_source(audio_chain_source_fn current_source);
bool audio_chain_source_installed();

// Starts the chain for output at `rate` Hz with 1 or 2 channels and sets the request bounds to
// one and three seconds of output. -1 without a source adapter, -108 out of memory; a rate or
// channel count that cannot be used throws audio_exception.
int16_t audio_chain_create(int32_t rate, int32_t channels);

// The values of the job's setting; 0 or -108. Stage failures pass as audio_exception.
int16_t audio_chain_build(int32_t rate, float gain, float fade_in, float fade_out, float lowpass_hz,
                          float highpass_hz, uint32_t noise_threshold, uint32_t dyn_lookahead, uint32_t dyn_min,
                          uint32_t dyn_max, uint32_t gate_threshold, float gate_min_duration, float notch_center,
                          float notch_width, int32_t notch_overtones, uint32_t reverb_decay, uint32_t reverb_mix);

// Writes `count` sample frames from output sample `start` (interleaved left, right for
// stereo); `out` holds count x channels samples. 0, or -1 without a chain or a source track.
int16_t audio_fp_chunk(int16_t* out, int32_t start, int32_t count);

void audio_chain_dispose();
