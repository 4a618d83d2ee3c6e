// Two-pass variable-rate planning: at the start of the final pass the analysis encoder is
// ended, its statistics (one line per GOP) are read, every GOP is given a target size at the
// highest quality the analysis pass's total allows, the plan (one target rate per GOP) is
// written, and the encoder restarts following it.
#pragma once

#include <cstdint>
#include <cstdio>

struct mpeg_encoder_job;

// One statistics line: the frame count at the GOP's end, its size (after planning: its
// planned size) and the coding averages whose sum is the GOP's complexity.
struct vbr_gop_stats {
    int32_t frame;
    int64_t size;
    double r1, r2, r3, r4;
};

int16_t mpeg_vbr_start();
int16_t mpeg_vbr_plan(mpeg_encoder_job& job);
// Reads the job's open statistics file: 0, or -1 when the records cannot be allocated.
int16_t mpeg_vbr_read_stats(mpeg_encoder_job& job);
int16_t mpeg_vbr_allocate(mpeg_encoder_job& job);
int16_t mpeg_vbr_gop_quality(const mpeg_encoder_job& job, const vbr_gop_stats& record);
// The plan's lines for the planned records.
int16_t mpeg_vbr_write_plan(const mpeg_encoder_job& job, std::FILE* plan);
