// The event side of the Windows Media writer: the item's event stream prepared for the file's
// script commands, the open-URL, display-text and replace-movie annotations written as script
// commands when their time comes, and after writing the metadata texts and the chapter
// markers written through the writer's metadata editor.
#pragma once

#include <cstdint>
#include <string>

class media_ano;

// Position of the next annotation in the global event list; at the end before any job.
extern uint32_t wm_event_cursor;

// Trims and rescales the global event list to milliseconds on the output's timeline and puts
// the cursor on its first annotation.
void wm_prepare_events();
// Consumes at most one annotation: time `t` is a frame number (f != 0) or whole seconds
// (f == 0). 0, or -1 when a script command could not be written.
int16_t winmedia_event_win(int32_t t, int32_t f);
int16_t winmedia_events_win_auto_url(const media_ano& a);
int16_t winmedia_events_win_text(const media_ano& a);
int16_t winmedia_events_win_replace_movie(const media_ano& a);
// A frame number's time in milliseconds at the job's frame rate, rounded to the nearest.
int64_t wm_frame_ms(int64_t frame);
// The open-URL command's text: the address, and "&&" and the target when there is one.
std::string wm_url_command(const std::string& href, const std::string& target);
// Always 0: a text that cannot be set stops the later ones but fails nothing.
int16_t wm_write_metadata();
// 0, or -1 when the editor could not be opened or released.
int16_t wm_write_chapter_markers();
