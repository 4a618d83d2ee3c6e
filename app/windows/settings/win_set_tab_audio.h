// The Audio tab of the settings window: 28 groups that choose how sound is compressed (groups
// 1 to 19) and processed (20 to 27), and a line with the resulting data rate (28).
//
// The refresh shows a group and its controls for the edited setting's output format and
// sound compressor, brings values the compressor cannot take into its range and loads the
// controls; the change handler stores a changed control into the setting and refreshes the
// groups that depend on it. Both are installed in the panes' per-tab table.
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>

class settings_record;

inline constexpr int16_t win_set_audio_tab = 8;

// Puts the tab's handlers in the per-tab table and notes the current setting's rate as the
// custom one when it is not a standard rate (start-up of the panes).
void win_set_tab_audio_install();

void win_set_audio_refresh(int16_t item);
void win_set_audio_changed(w32_hwnd window, int32_t id, int32_t value);

// The sample-rate pop-up of group 2, filled for the edited setting with its rate selected.
void win_set_rate_menu();
// A typed rate that is none of the standard ones, offered first in the rate pop-up (0: none).
int32_t win_set_custom_rate();
void win_set_set_custom_rate(int32_t hz);
void win_set_note_custom_rate();

// The options page that lists the compressors without an encoder here (the music
// compressor's note; the video compressor's note opens the same page).
std::string win_set_options_page_address();

// Pure helpers the handlers use, kept apart so they can be checked alone.

// Hz of a rate typed in kHz with up to four decimals ("22.05" is 22050); false for a text that
// is not such a number, or a rate that is not 1 to 2,147,483,647 Hz.
bool win_set_audio_parse_khz(const char* text, int32_t* hz);
// Bits per second of a data rate in thousands of the shown unit (bytes when `bytes`); false
// when the result leaves 1 to 2,147,483,647.
bool win_set_audio_kilo_to_bps(double kilo, bool bytes, int32_t* bps);
// A number of a text field truncated toward zero times `scale`; false when it is not a number
// or the result leaves [lo, hi].
bool win_set_audio_scaled(double value, double scale, int64_t lo, int64_t hi, int32_t* out);
// The speech compressor's mode and stream format from its kept settings block: the type at
// byte 24 and the 32-bit value after it. A block shorter than 32 bytes changes nothing
// (false).
bool win_set_audio_read_speech_settings(const uint8_t* block, int64_t size, int16_t* mode, int16_t* stream_format);
// A plain decimal number read the same in every locale ("22.050" is never 22); false for a
// text that is not wholly one.
bool win_set_audio_parse_number(const char* text, double* out);
