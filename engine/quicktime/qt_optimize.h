// The two-pass plan of "2-pass VBR": the frame sizes measured in the analysis pass become
// per-frame byte targets for the final pass. The whole clip comes to the data rate over its
// length while every frame keeps its measured proportion: one quantiser for the clip, which
// spends the bytes where they buy the most. (A plan held to the rate in each ten-second
// neighbourhood gave a still stretch bytes it could not use, and the clip fell short of its
// rate.) With the peak limit on, one-second windows over the peak lose bytes from their last
// half second, which return evenly to all frames.
#pragma once

#include <cstdint>

// Plans the frame queue of the compressor (g_qt_vcompress, its queue_index analysed records)
// in place: afterwards each record's size is its planned size. 0, or the first error.
int16_t qt_super_optimize();
// Its steps, on the same queue.
int16_t qt_optim_plan();
int16_t qt_optim_peak_limit(int32_t* surplus);
int16_t qt_optim_spread(int64_t surplus);
// After the analysis pass: plans the queue and starts it again for the final pass; a failure
// is reported and gives -999.
int16_t qt_super_optimize_queue();
