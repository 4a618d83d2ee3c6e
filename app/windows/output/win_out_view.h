// The output window on screen: window kind 2 of resource 2000, which the engine drives while a
// job runs (the frame being encoded with a before-and-after divider, a bar per pass, the data
// rates and where the time goes) and which plays the finished movie afterwards. Every routine
// does nothing without a window.
#pragma once

#include <cstdint>

struct window_record;

void win_out_init();
void win_out_shutdown();
// 0, -1 when the window cannot be made, -999 when the last output cannot be shown.
int16_t win_out_show();
int16_t win_out_reset();
void win_out_compression_started();
void win_out_compression_stopped();
// Marks parts dirty; draws them at once when `now`, only one of four throttled requests with
// the reduced-refresh preference on.
void win_out_invalidate(uint32_t parts, bool now, bool throttle);
void win_out_draw();
void win_out_draw_status();
void win_out_draw_rate_curr_frame();
void win_out_sv_size(int16_t code);
void win_out_resize();
void win_out_dispose_movie();
// Closes the window; while a job runs it asks (text 6010) and stops the job, and the window
// goes once the driver is idle.
void win_out_dispose();
// A click at (h, v) in the window with Control held or not.
void win_out_click(int16_t h, int16_t v, bool control);
int16_t win_out_add_controller();
int16_t win_out_movie_action();
// Each loop turn: the finished movie moves on while it plays; true while it plays.
bool win_out_idle();
void win_out_activate();
void win_out_deactivate();
// The divider's x and the percentage kept in the preferences.
int16_t win_out_divider();
// Fills the slots of the engine, the batch and the shell that the window answers.
void win_out_install();
