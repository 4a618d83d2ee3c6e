/*
 * Holds one due time and moves it on by whole steps, so a late call doesn't delay the steps after
 * it.
 */
#include "app/windows/input/win_in_play_pace.h"

bool win_in_play_pace::step_due(int64_t now_us, int64_t step_us)
{
    if (step_us <= 0)
        step_us = 1;
    if (due_us < 0) {
        due_us = now_us + step_us;
        return true;
    }
    if (now_us < due_us)
        return false;
    due_us += step_us;
    // With steps of 10 and a due time of 100, a call at 150 leaves 110, 40 behind, and keeps the
    // schedule; one at 155 is 45 behind and restarts it at 165.
    if (now_us - due_us > max_steps_behind * step_us)
        due_us = now_us + step_us;
    return true;
}
