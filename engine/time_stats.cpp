/*
 * Works as a stopwatch with one running phase at a time. time_phase_begin notes the tick it starts
 * at, and time_phase_end adds the ticks since then to that phase and to phase 0, the total. The
 * ratio and estimate functions set that total against the job's media seconds, so time_stats has
 * to reset the record before the first phase is marked.
 */
#include "engine/time_stats.h"

#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "platform/toolbox/tb_time.h"

#include <cstdio>

time_stats_rec g_time_stats = {};

namespace {

time_tick_fn g_clock = tb_tick_count;

bool app_quitting()
{
    return engine_ui().quitting && engine_ui().quitting();
}

void set_name(int phase, const char* name)
{
    std::snprintf(g_time_stats.phases[phase].name, sizeof g_time_stats.phases[phase].name, "%s", name);
}

void set_name_res(int phase, int16_t id)
{
    // Read straight into the 32-byte name, which keeps what fits.
    text_res_get_into(g_time_stats.phases[phase].name, id, sizeof g_time_stats.phases[phase].name);
}

}  // namespace

void time_stats_set_clock(time_tick_fn clock)
{
    // A null clock puts the platform's tick count back.
    g_clock = clock ? clock : tb_tick_count;
}

uint32_t time_now()
{
    return g_clock();
}

void time_stats()
{
    set_name_res(0, 4500);
    set_name(1, "Read");
    set_name(2, "Decompress");
    set_name_res(3, 4502);
    set_name_res(4, 4503);
    set_name_res(5, 4504);
    set_name(6, "Aud. read");
    set_name(7, "Aud. filter");
    set_name(8, "Aud. compress");
    set_name_res(9, 4506);
    set_name_res(10, 4507);
    // -1 means that no phase runs, so the next time_phase_begin finds nothing to close.
    g_time_stats.running_phase = -1;
    for (time_phase& p : g_time_stats.phases)
        p.ticks = 0;
    g_time_stats.steps = 0;
    g_time_stats.video_bytes = 0;
    g_time_stats.audio_bytes = 0;
    g_time_stats.last_frame_size = 0;
    g_time_stats.last_key_frame = false;
    g_time_stats.max_out_pos = 0;
    g_time.out_frame_duration = 0;
}

void time_stats_clear()
{
    // Zeroing leaves running_phase at 0, which is a valid phase, and the names empty; time_stats
    // has to follow to set both.
    g_time_stats = {};
    time_stats();
}

void time_phase_begin(int16_t phase)
{
    time_phase_end();
    g_time_stats.running_phase = phase;
    if (!app_quitting())
        g_time_stats.phase_start = time_now();
}

void time_phase_end()
{
    const int16_t phase = g_time_stats.running_phase;
    if (phase < 0 || phase >= time_phase_count) {
        g_time_stats.running_phase = -1;
        return;
    }
    // While the application quits, the interval is dropped but the phase is still closed.
    if (!app_quitting()) {
        // The unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ticks.
        const int32_t elapsed = static_cast<int32_t>(time_now() - g_time_stats.phase_start);
        g_time_stats.phases[phase].ticks += elapsed;
        g_time_stats.phases[0].ticks += elapsed;
    }
    g_time_stats.running_phase = -1;
}

uint32_t time_phase_elapsed()
{
    return time_now() - g_time_stats.phase_start;
}

namespace {

// The media seconds of the job and the fraction of the pass done; false when unknown.
bool pass_figures(double* media_seconds, float* fraction)
{
    if (g_process.state == 1 || g_time.out_scale == 0)
        return false;
    *media_seconds = double(g_time.src_duration_out) / g_time.out_scale;
    *fraction = g_time_stats.pass_total == 0
                    ? 0.0f
                    : static_cast<float>(double(g_time_stats.pass_done) / g_time_stats.pass_total);
    return true;
}

}  // namespace

float time_item_encode_ratio()
{
    if (g_time.src_scale <= 0 || g_time.src_duration <= 0)
        return 0.0f;
    const double media_seconds = double(g_time.src_duration) / g_time.src_scale;
    // 1800 ticks are 30 seconds; over 10 seconds of media the ratio is 3.0.
    return static_cast<float>(g_time_stats.phases[0].ticks / 60.0 / media_seconds);
}

float time_encode_ratio()
{
    double seconds = 0;
    float fraction = 0;
    if (!pass_figures(&seconds, &fraction))
        return 0.0f;
    if (fraction > 0.0f && seconds > 0.0)
        return static_cast<float>(g_time_stats.phases[0].ticks / (fraction * seconds * 60.0));
    return 0.0f;
}

float time_estimate_remaining()
{
    double seconds = 0;
    float fraction = 0;
    if (!pass_figures(&seconds, &fraction))
        return 0.0f;
    // With a ratio of 2.0 and half of 20 media seconds done, 2.0 x 20 x 0.5 leaves 20 seconds.
    // Before any progress the ratio is 0, and so is the estimate.
    return static_cast<float>(time_encode_ratio() * seconds * (1.0 - fraction));
}
