// The commands that open, close and look at the current source and the front window: adding
// an image sequence, opening a media file for viewing, closing the source or the front window,
// choosing the selected item's setting and saving the front picture's colour table. The
// remote control and the File and Batch menus run them. Results: 0, -1 for cancelled or
// refused, else an engine error (which the engine has reported).
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <string>
#include <vector>

// The frame rates the image-sequence dialog offers, as shown, and as 16.16 values.
const std::vector<std::string>& sequence_rate_names();
uint32_t sequence_rate_value(int32_t index);

// Asks for the first image of a numbered sequence and its frame rate, builds the sequence's
// movie and adds it to the emptied batch.
int16_t cmd_open_sequence();
// Opens the file (asks for one when null) as the current source; `flag` and `value` go to the
// media layer's open as they came.
int16_t cmd_open_media_fsspec(const tb_fsspec* file, uint8_t flag, int32_t value);
// Closes the input window (and with it the current source) and lets the wizard start over.
int16_t app_close_source();
// Closes the front program window; nothing when there is none.
int16_t cmd_close_window();
// Opens the setting choice for the one selected batch item.
int16_t cmd_specify_settings();
// The preset item that asks for a setting rather than starting a handed-over source.
inline constexpr uint8_t nle_custom_preset_item = 15;
// A source another application hands over (the editing application's export plug-in, or a
// QuickTime export in another process) becomes the only item of the batch, with the current
// setting, and is started (or a setting is asked for, with the custom preset). The result of
// adding it: 0, or the error of opening the hand-over (-36 when nobody offers one).
int16_t cmd_open_nle(const tb_fsspec& file);
// The pseudo file of the editing application's hand-over, or of the QuickTime export's.
tb_fsspec app_handover_fsspec(bool editing_application);
// Saves the colour table of the front input or output picture where the user says.
int16_t cmd_save_color_table();
