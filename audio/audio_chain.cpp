/*
 * Builds a stack of audio stages over a source's first sound track and pulls finished 16-bit
 * samples from its top. The calls go in order: install a source function, create the chain, build
 * its stages, fetch chunks, dispose. They share one global record, whose p_head names the topmost
 * stage; each new stage takes the current head as its upstream and then replaces it. A chunk
 * request therefore enters at the last stage built, and the record keeps every stage and
 * configuration so that disposal can free them.
 */
#include "audio/audio_chain.h"

#include "audio/clamp_tfilter.h"
#include "audio/colornoise_filter.h"
#include "audio/dyn_range_tfilter.h"
#include "audio/fade_tfilter.h"
#include "audio/fft_filter.h"
#include "audio/highbp_filter.h"
#include "audio/ifft_filter.h"
#include "audio/lowbp_filter.h"
#include "audio/monotostereo_tfilter.h"
#include "audio/notch_filter.h"
#include "audio/reverb_tfilter.h"
#include "audio/resample_tfilter.h"
#include "audio/stereotomono_tfilter.h"
#include "audio/volume_tfilter.h"
#include "base/audio_exception.h"
#include "base/trace.h"
#include "framework/audio_request.h"
#include "framework/kx_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// Null except between a successful audio_chain_create and the next audio_chain_dispose; the build
// and chunk functions return -1 while it is null.
audio_chain* g_audio_chain = nullptr;

namespace {

audio_chain_source_fn g_current_source = nullptr;

// Builds a stage over `below` and records it; out of memory leaves nothing behind.
template <typename stage, typename track>
stage* make_stage(track* below, stage*& field)
{
    auto made = std::make_unique<stage>(below);
    // The field is written only once the constructor has succeeded, so it never names a half-built
    // stage that audio_chain_dispose would delete.
    field = made.release();
    return field;
}

// Takes the stage's configuration (the chain keeps it), lets `change` set its values and
// hands it back.
template <typename config_type, typename stage, typename change_fn>
void configure(stage& filter, audio_config*& kept, change_fn change)
{
    // The configuration is recorded before the cast and the change, either of which may throw, so
    // audio_chain_dispose can still free it.
    kept = filter.get_config();
    auto& values = dynamic_cast<config_type&>(*kept);
    change(values);
    filter.set_config(kept);
}

// A forward transform of n points over the head, the spectrum stages `add_stages` stacks on
// it, and the inverse transform, which becomes the head.
template <typename add_fn>
void transform_group(audio_chain& chain, int32_t n, fft_filter*& forward, audio_config*& forward_cfg,
                     ifft_filter*& inverse, add_fn add_stages)
{
    freq_audio* spectra = make_stage(chain.p_head, forward);
    configure<fft_filter::fft_filter_config>(*forward, forward_cfg, [n](fft_filter::fft_filter_config& c) {
        c.fft_size = n;
        c.engine_kind = 0;
    });
    // The callback receives spectra by reference and moves it up with each stage it adds, so the
    // inverse transform sits on the last of them. The chain's head changes only when the whole
    // group stands.
    add_stages(spectra);
    chain.p_head = make_stage(spectra, inverse);
}

// The gate's hold: the source's request limit times the minimum duration, truncated; one too
// long for 32 bits is held at the largest, which the gate refuses as too long.
int32_t gate_hold(int32_t source_limit, float min_duration)
{
    // A limit of 44100 and a duration of 0.5 give 22050. The test uses 2147483648.0f because that
    // power of two is exact in a float while INT32_MAX is not; a product of 3000000000 fails it
    // and becomes INT32_MAX instead of an undefined conversion.
    const float samples = std::trunc(static_cast<float>(source_limit) * min_duration);
    return samples < 2147483648.0f ? static_cast<int32_t>(samples) : INT32_MAX;
}

}  // namespace

void audio_chain_install_source(audio_chain_source_fn current_source)
{
    g_current_source = current_source;
}

bool audio_chain_source_installed()
{
    return g_current_source != nullptr;
}

int16_t audio_chain_create(int32_t rate, int32_t channels)
{
    // The source is looked up afresh for each chain. This check and the two after it come before
    // the disposal, so a refused call leaves the previous chain in place.
    kx_source* source = g_current_source ? g_current_source() : nullptr;
    if (!source)
        return -1;
    if (rate <= 0 || (channels != 1 && channels != 2))
        KX_THROW(audio_exception, -50, "audio_chain", "audio_chain_create: %ld Hz with %ld channels",
                 static_cast<long>(rate), static_cast<long>(channels));
    // Keeps the tripled rate below from overflowing: 715827882 is the largest accepted rate, and
    // three times that is 2147483646.
    if (rate > INT32_MAX / 3)
        KX_THROW(audio_exception, -50, "audio_chain", "audio_chain_create: %ld Hz", static_cast<long>(rate));
    audio_chain_dispose();
    try {
        g_audio_chain = new audio_chain;
    } catch (const std::bad_alloc&) {
        return -108;
    }
    const auto& tracks = source->get_source_config().tracks[kx_track::audio];
    // With no sound track, or one that is not a time_audio, p_source stays null and creation still
    // returns 0; audio_chain_build and audio_fp_chunk then report -1.
    if (!tracks.empty())
        g_audio_chain->p_source = dynamic_cast<time_audio*>(source->get_track(tracks.front().id));
    g_audio_chain->p_head = g_audio_chain->p_source;
    audio_min_request = rate;
    audio_max_request = 3 * rate;
    g_audio_chain->channels = channels;
    return 0;
}

// Every stage is built over the head in a fixed order, each only when the setting asks for it;
// the spectrum stages share one 256-point group (noise removal) and one 8192-point group
// (notch, low-pass, high-pass). The dynamic range and gate scalings are unsigned 32-bit
// arithmetic and truncate.
int16_t audio_chain_build(int32_t rate, float gain, float fade_in, float fade_out, float lowpass_hz,
                          float highpass_hz, uint32_t noise_threshold, uint32_t dyn_lookahead, uint32_t dyn_min,
                          uint32_t dyn_max, uint32_t gate_threshold, float gate_min_duration, float notch_center,
                          float notch_width, int32_t notch_overtones, uint32_t reverb_decay, uint32_t reverb_mix)
{
    // Meant to run once per created chain: a second build would stack onto the finished head and
    // overwrite the pointers that audio_chain_dispose frees by.
    if (!g_audio_chain || !g_audio_chain->p_source)
        return -1;
    audio_chain& chain = *g_audio_chain;
    // Half the output rate, not the source's: filter frequencies at or above it do not switch
    // their stage on.
    const float nyquist = static_cast<float>(rate) * 0.5f;
    const int32_t src_rate = chain.p_source->get_rate(0);
    const int16_t src_channels = chain.p_source->get_num_channels();
    if (src_rate <= 0)
        KX_THROW(audio_exception, -50, "audio_chain", "audio_chain_build: the source's sample rate is %ld",
                 static_cast<long>(src_rate));
    const bool noise = 1 <= noise_threshold && noise_threshold <= 100;
    // Lowering the sample rate needs a low-pass even if none was asked for, since content above
    // the new half rate would fold back as aliasing when the resampler runs later.
    const bool down = rate < src_rate;
    const bool lp = 0.0f < lowpass_hz && lowpass_hz < nyquist;
    const bool hp = 0.0f < highpass_hz && highpass_hz < nyquist;
    const bool nt = 0.0f < notch_center && notch_center < nyquist;
    const bool eq = down || lp || hp || nt;
    try {
        // Folding to mono comes first, so the stages above handle one channel; the opposite
        // conversion comes last for the same reason.
        if (src_channels == 2 && chain.channels == 1)
            chain.p_head = make_stage(chain.p_head, chain.p_stereotomono);
        if (noise)
            transform_group(chain, 256, chain.p_noise_fft, chain.p_noise_fft_cfg, chain.p_noise_ifft, [&](freq_audio*& head) {
                head = make_stage(head, chain.p_noise_removal);
                configure<colornoise_filter::config>(*chain.p_noise_removal, chain.p_noise_removal_cfg,
                                                     [&](colornoise_filter::config& c) {
                                                         c.smoothing = 0;
                                                         c.average_profile = 1;
                                                         // A setting of 20 gives 655.35 and the top setting
                                                         // of 100 gives 3276.75; the double factors keep the
                                                         // fraction.
                                                         c.threshold = noise_threshold * 65535.0 * 0.0005;
                                                     });
            });
        if (eq)
            transform_group(chain, 8192, chain.p_eq_fft, chain.p_eq_fft_cfg, chain.p_eq_ifft, [&](freq_audio*& head) {
                if (nt) {
                    head = make_stage(head, chain.p_notch);
                    configure<notch_filter::config>(*chain.p_notch, chain.p_notch_cfg, [&](notch_filter::config& c) {
                        c.center = notch_center;
                        c.width = notch_width;
                        c.overtones = notch_overtones;
                        c.zero_band = 1;
                        c.odd_only = 0;
                    });
                }
                if (down || lp) {
                    head = make_stage(head, chain.p_lowpass);
                    // Going from 44100 to 22050 Hz, nyquist is 11025: a requested 15000 is cut to
                    // 11025, 8000 stays, and 0 becomes 11025.
                    const float cutoff = lowpass_hz > 0.0f ? std::min(lowpass_hz, nyquist) : nyquist;
                    configure<lowbp_filter::config>(*chain.p_lowpass, chain.p_lowpass_cfg,
                                                    [&](lowbp_filter::config& c) { c.cutoff = cutoff; });
                }
                if (hp) {
                    head = make_stage(head, chain.p_highpass);
                    configure<highbp_filter::config>(*chain.p_highpass, chain.p_highpass_cfg,
                                                     [&](highbp_filter::config& c) { c.cutoff = highpass_hz; });
                }
            });
        if (reverb_decay != 0 && reverb_mix != 0) {
            chain.p_head = make_stage(chain.p_head, chain.p_reverb);
            configure<reverb_tfilter::config>(*chain.p_reverb, chain.p_reverb_cfg, [&](reverb_tfilter::config& c) {
                // Decay is capped, so 95 gives 0.8 just as 80 does; mix is only scaled, 25 giving
                // 0.25.
                c.decay = static_cast<float>(std::min<uint32_t>(reverb_decay, 80)) * 0.01f;
                c.mix = static_cast<float>(reverb_mix) * 0.01f;
            });
        }
        if (1 <= dyn_lookahead && dyn_lookahead <= 100) {
            chain.p_head = make_stage(chain.p_head, chain.p_dyn_range);
            configure<dyn_range_tfilter::config>(*chain.p_dyn_range, chain.p_dyn_range_cfg, [&](dyn_range_tfilter::config& c) {
                // A percentage of full scale: 50 gives 16383 and 100 gives 32767, the largest
                // int16_t. Only dyn_lookahead is range-checked here, so callers must keep dyn_min
                // and dyn_max within 100.
                c.min_amplitude = static_cast<int16_t>(dyn_min * 32767u / 100u);
                c.max_amplitude = static_cast<int16_t>(dyn_max * 32767u / 100u);
                c.lookahead = static_cast<int32_t>(dyn_lookahead * 32767u / 100u);
                c.edge_fill = 1;
            });
        }
        if (gate_threshold != 0 && gate_min_duration > 0.0f) {
            // Taken from the source rather than the head, so the gate's lengths do not depend on
            // which stages lie below it.
            const int32_t source_limit = chain.p_source->get_limit();
            chain.p_head = make_stage(chain.p_head, chain.p_noise_gate);
            configure<clamp_tfilter::config>(*chain.p_noise_gate, chain.p_noise_gate_cfg, [&](clamp_tfilter::config& c) {
                // The threshold counts in thousandths, unlike the percentages above: 10 gives 327
                // and 1000 gives 32767. With a source limit of 44100, fade_samples comes to 44.
                c.threshold = static_cast<int16_t>(gate_threshold * 32767u / 1000u);
                c.min_samples = gate_hold(source_limit, gate_min_duration);
                c.fade_samples = source_limit / 1000;
            });
        }
        if (fade_in > 0.0f || fade_out > 0.0f) {
            chain.p_head = make_stage(chain.p_head, chain.p_fade);
            configure<fade_tfilter::config>(*chain.p_fade, chain.p_fade_cfg, [&](fade_tfilter::config& c) {
                c.fade_in = fade_in;
                c.fade_out = fade_out;
            });
        }
        // Exactly -1 means no volume stage. Any other gain builds one, including 0, which becomes
        // 0 percent, and 1, which becomes 100.
        if (gain != -1.0f) {
            chain.p_head = make_stage(chain.p_head, chain.p_volume);
            configure<volume_tfilter::config>(*chain.p_volume, chain.p_volume_cfg,
                                              [&](volume_tfilter::config& c) { c.percent = gain * 100.0f; });
        }
        // Resampling follows the filters, gate, fade and volume, so those work at the source's
        // rate. The cast avoids integer division: 22050 over 44100 gives 0.5, not 0.
        if (rate > 0 && rate != src_rate) {
            chain.p_head = make_stage(chain.p_head, chain.p_resample);
            configure<resample_tfilter::config>(*chain.p_resample, chain.p_resample_cfg, [&](resample_tfilter::config& c) {
                c.ratio = static_cast<double>(rate) / src_rate;
            });
        }
        if (src_channels == 1 && chain.channels == 2)
            chain.p_head = make_stage(chain.p_head, chain.p_monotostereo);
    } catch (const std::bad_alloc&) {
        // Stages finished before the failure stay recorded in the chain, and the next
        // audio_chain_dispose or audio_chain_create frees them.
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
        // The head's limit bounds each request: 100000 frames with a limit of 44100 are served as
        // 44100, 44100 and 11800. A limit below 1 would never advance the loop, hence the throw.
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
            // The pointer counts samples while done counts frames, so stereo moves it two places
            // per frame.
            out += 2 * n;
        }
        done += n;
    }
    trace_label("audio_fp_chunk 2");
    return 0;
}

// In build order, each stage before its configuration; no stage deletes its upstream.
void audio_chain_dispose()
{
    // Makes a repeated call harmless and lets audio_chain_create call this without checking first.
    if (!g_audio_chain)
        return;
    // Stages the setting left out are null, which delete ignores. The header only forward-declares
    // the stage classes, so a new stage needs its own header included here for its destructor to
    // run, as well as a delete below.
    audio_chain& c = *g_audio_chain;
    delete c.p_stereotomono;
    delete c.p_noise_fft;
    delete c.p_noise_fft_cfg;
    delete c.p_noise_removal;
    delete c.p_noise_removal_cfg;
    delete c.p_noise_ifft;
    delete c.p_eq_fft;
    delete c.p_eq_fft_cfg;
    delete c.p_notch;
    delete c.p_notch_cfg;
    delete c.p_lowpass;
    delete c.p_lowpass_cfg;
    delete c.p_highpass;
    delete c.p_highpass_cfg;
    delete c.p_eq_ifft;
    delete c.p_reverb;
    delete c.p_reverb_cfg;
    delete c.p_dyn_range;
    delete c.p_dyn_range_cfg;
    delete c.p_noise_gate;
    delete c.p_noise_gate_cfg;
    delete c.p_volume;
    delete c.p_volume_cfg;
    delete c.p_fade;
    delete c.p_fade_cfg;
    delete c.p_resample;
    delete c.p_resample_cfg;
    delete c.p_monotostereo;
    // The head is not deleted separately: it names either a stage freed above or the source's own
    // track.
    delete g_audio_chain;
    g_audio_chain = nullptr;
}
