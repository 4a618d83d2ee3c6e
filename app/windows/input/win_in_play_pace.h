#pragma once
// When the input window's player shows its next picture. The controller steps one sample a
// call, so the window asks here whether a step is due. Steps are kept on a schedule of whole
// sample durations in microseconds (a 29.97 fps movie steps every 33,366 µs, not every 33 or
// 34 ms), so that playing keeps the movie's rate however the loop's turns fall; a player that
// has fallen more than a few steps behind (a slow draw, the window dragged) starts a new
// schedule instead of racing to catch up.
#include <cstdint>

class win_in_play_pace {
public:
    // Whether a step is due at now_us; when it is, the next one is scheduled step_us later.
    bool step_due(int64_t now_us, int64_t step_us);
    // Forgets the schedule: the next call steps at once (playing starts again).
    void reset() { due_us = -1; }

private:
    static constexpr int64_t max_steps_behind = 4;
    int64_t due_us = -1;
};
