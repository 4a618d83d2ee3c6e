#include "audio/audio_chain.h"

#include "audio/fade_tfilter.h"
#include "audio/fft_filter.h"
#include "audio/ifft_filter.h"
#include "audio/lowbp_filter.h"
#include "audio/monotostereo_tfilter.h"
#include "audio/resample_tfilter.h"
#include "audio/stereotomono_tfilter.h"
#include "audio/volume_tfilter.h"
#include "base/audio_exception.h"
#include "base/trace.h"
#include "framework/audio_request.h"
#include "framework/kx_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

audio_chain* g_audio_chain = nullptr;

namespace {

audio_chain_source_fn g_current_source = nullptr;

// Builds a stage over the head and makes it the head; out of memory leaves the head as it was.
template <typename stage>
stage* stack(audio_chain& chain, stage*& field)
{
    auto made = std::make_unique<stage>(chain.p_head);
    field = made.release();
    chain.p_head = field;
    return field;
}

// Takes the stage's configuration (the chain keeps it), lets `change` set its values and
// hands it back.
template <typename config_type, typename stage, typename change_fn>
void configure(stage& filter, audio_config*& kept, change_fn change)
{
    kept = filter.get_config();
    auto& values = dynamic_cast<config_type&>(*kept);
    change(values);
    filter.set_config(kept);
}

}  // namespace

void audio_chain_install_source(audio_chain_source_fn current_source)
{
    g_current_source = current_source;
}

int16_t audio_chain_create(int32_t rate, int32_t channels)
{
    kx_source* source = g_current_source ? g_current_source() : nullptr;
    if (!source)
        return -1;
    if (rate <= 0 || (channels != 1 && channels != 2))
        KX_THROW(audio_exception, -50, "audio_chain", "audio_chain_create: %ld Hz with %ld channels",
                 static_cast<long>(rate), static_cast<long>(channels));
    if (rate > INT32_MAX / 3)
        KX_THROW(audio_exception, -50, "audio_chain", "audio_chain_create: %ld Hz", static_cast<long>(rate));
    audio_chain_dispose();
    try {
        g_audio_chain = new audio_chain;
    } catch (const std::bad_alloc&) {
        return -108;
    }
    const auto& tracks = source->get_source_config().tracks[kx_track::audio];
    if (!tracks.empty())
        g_audio_chain->p_source = dynamic_cast<time_audio*>(source->get_track(tracks.front().id));
    g_audio_chain->p_head = g_audio_chain->p_source;
    audio_min_request = rate;
    audio_max_request = 3 * rate;
    g_audio_chain->channels = channels;
    return 0;
}

// Stages whose filters this build lacks (noise removal, notch, high-pass, reverb, dynamic
// range, noise gate) are not stacked; the values for them are accepted and unused.
int16_t audio_chain_build(int32_t rate, float gain, float fade_in, float fade_out, float lowpass_hz,
                          float /*highpass_hz*/, uint32_t /*noise_threshold*/, uint32_t /*dyn_lookahead*/,
                          uint32_t /*dyn_min*/, uint32_t /*dyn_max*/, uint32_t /*gate_threshold*/,
                          float /*gate_min_duration*/, float /*notch_center*/, float /*notch_width*/,
                          int32_t /*notch_overtones*/, uint32_t /*reverb_decay*/, uint32_t /*reverb_mix*/)
{
    if (!g_audio_chain || !g_audio_chain->p_source)
        return -1;
    audio_chain& chain = *g_audio_chain;
    const float nyquist = static_cast<float>(rate) * 0.5f;
    const int32_t src_rate = chain.p_source->get_rate(0);
    const int16_t src_channels = chain.p_source->get_num_channels();
    if (src_rate <= 0)
        KX_THROW(audio_exception, -50, "audio_chain", "audio_chain_build: the source's sample rate is %ld",
                 static_cast<long>(src_rate));
    const bool down = rate < src_rate;
    const bool lp = 0.0f < lowpass_hz && lowpass_hz < nyquist;
    const bool eq = down || lp;
    try {
        if (src_channels == 2 && chain.channels == 1)
            stack(chain, chain.p_stereotomono);
        if (eq) {
            fft_filter* forward = nullptr;
            auto made = std::make_unique<fft_filter>(chain.p_head);
            forward = chain.p_eq_fft = made.release();
            configure<fft_filter::fft_filter_config>(*forward, chain.p_eq_fft_cfg, [](fft_filter::fft_filter_config& c) {
                c.fft_size = 8192;
                c.engine_kind = 0;
            });
            freq_audio* spectra = forward;
            auto low = std::make_unique<lowbp_filter>(spectra);
            chain.p_lowpass = low.release();
            const float cutoff = lowpass_hz > 0.0f ? std::min(lowpass_hz, nyquist) : nyquist;
            configure<lowbp_filter::config>(*chain.p_lowpass, chain.p_lowpass_cfg, [&](lowbp_filter::config& c) { c.cutoff = cutoff; });
            auto inverse = std::make_unique<ifft_filter>(chain.p_lowpass);
            chain.p_eq_ifft = inverse.release();
            chain.p_head = chain.p_eq_ifft;
        }
        if (fade_in > 0.0f || fade_out > 0.0f)
            configure<fade_tfilter::config>(*stack(chain, chain.p_fade), chain.p_fade_cfg, [&](fade_tfilter::config& c) {
                c.fade_in = fade_in;
                c.fade_out = fade_out;
            });
        if (gain != -1.0f)
            configure<volume_tfilter::config>(*stack(chain, chain.p_volume), chain.p_volume_cfg,
                      [&](volume_tfilter::config& c) { c.percent = gain * 100.0f; });
        if (rate > 0 && rate != src_rate)
            configure<resample_tfilter::config>(*stack(chain, chain.p_resample), chain.p_resample_cfg, [&](resample_tfilter::config& c) {
                c.ratio = static_cast<double>(rate) / src_rate;
            });
        if (src_channels == 1 && chain.channels == 2)
            stack(chain, chain.p_monotostereo);
    } catch (const std::bad_alloc&) {
        return -108;
    }
    return 0;
}

int16_t audio_fp_chunk(int16_t* out, int32_t start, int32_t count)
{
    if (!g_audio_chain || !g_audio_chain->p_head || count < 0)
        return -1;
    trace_label("audio_fp_chunk 1");
    trace_label("audio_fp_chunk 1.5");
    time_audio& head = *g_audio_chain->p_head;
    const bool stereo = g_audio_chain->channels == 2;
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(count - done, head.get_limit());
        if (n < 1)
            KX_THROW(audio_exception, -50, "audio_chain", "audio_fp_chunk: the chain's head serves no samples");
        const int16_t* left = head.get_data(start + done, n, 0);
        if (!stereo) {
            std::memcpy(out, left, static_cast<size_t>(n) * sizeof(int16_t));
            out += n;
        } else {
            for (int32_t i = 0; i < n; ++i)
                out[2 * i] = left[i];
            // Every stage answers from one buffer: channel 0 is copied before channel 1 is asked.
            const int16_t* right = head.get_data(start + done, n, 1);
            for (int32_t i = 0; i < n; ++i)
                out[2 * i + 1] = right[i];
            out += 2 * n;
        }
        done += n;
    }
    trace_label("audio_fp_chunk 2");
    return 0;
}

void audio_chain_dispose()
{
    if (!g_audio_chain)
        return;
    audio_chain& c = *g_audio_chain;
    delete c.p_stereotomono;
    delete c.p_eq_fft;
    delete c.p_eq_fft_cfg;
    delete c.p_lowpass;
    delete c.p_lowpass_cfg;
    delete c.p_eq_ifft;
    delete c.p_volume;
    delete c.p_volume_cfg;
    delete c.p_fade;
    delete c.p_fade_cfg;
    delete c.p_resample;
    delete c.p_resample_cfg;
    delete c.p_monotostereo;
    delete g_audio_chain;
    g_audio_chain = nullptr;
}
