// Where a job's time goes: every piece of work marks the phase it is in, and the time between
// two marks is added to that phase and to the total (phase 0). The record also keeps the
// progress of the current pass and the data-rate figures the output window and the batch log
// read. Time is counted in ticks of 1/60 second.
#pragma once

#include <cstdint>

inline constexpr int time_phase_count = 11;

struct time_phase {
    int32_t ticks;
    char name[32];
};

struct time_stats_rec {
    int32_t steps;
    int32_t pass_total;
    int32_t pass_done;
    int32_t max_out_pos;
    int32_t video_bytes;
    int32_t audio_bytes;
    int32_t last_frame_size;
    bool last_key_frame;
    int32_t avg_rate;
    int32_t peak_second;
    uint32_t phase_start;
    time_phase phases[time_phase_count];
    int16_t running_phase;
};

extern time_stats_rec g_time_stats;

// Resets the record for a job or a still job (rates and peak kept).
void time_stats();
// A pass change: clears the whole record, then resets it.
void time_stats_clear();
void time_phase_begin(int16_t phase);
void time_phase_end();
uint32_t time_phase_elapsed();
// Seconds of encoding per second of media in the current pass; 0 when idle or unknown.
float time_encode_ratio();
// Seconds of encoding per second of media of the job just done, from its own times (the
// ticks of its last pass over the source's duration); 0 when the source has no length.
float time_item_encode_ratio();
// Seconds still needed for the current pass.
float time_estimate_remaining();

// The tick clock (the platform's tick count); tests may install their own.
using time_tick_fn = uint32_t (*)();
void time_stats_set_clock(time_tick_fn clock);
uint32_t time_now();
