// The Image tab (3) of the settings window: TV standard, crop, image size with its aspect
// constraint and the display size, deinterlacing, telecine, blur, sharpening, noise reduction,
// the static-mask and watermark images, and the still source (groups 1 to 11).
#pragma once

#include "platform/quicktime/qt_types.h"
#include "platform/toolbox/tb_files.h"
#include "platform/win/win.h"

#include <cstdint>

// Applies one control change of the tab.
void win_set_image_changed(w32_hwnd window, int32_t id, int32_t value);
// Shows or hides group `item` (1 to 11) and its controls for the edited setting and loads them.
void win_set_image_refresh(int16_t item);

// The numeric crop of a picture as the crop marquee shows it: the insets measured from each
// edge, held inside the picture (an inset past the picture or below 0 gives an empty edge
// rather than an inverted rectangle).
qt_rect win_set_numeric_crop_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t picture_height,
                                  int16_t picture_width);

// Keeps `file` as the static mask (group 9, in the edited setting) or the watermark (group 10,
// always in the current setting), replacing the one kept before. A file that cannot be
// referenced leaves none kept and a note naming it; false then.
bool win_set_image_store_file(int16_t item, const tb_fsspec& file);

// The entry of the aspect pop-up that shows an aspect mode.
int16_t win_set_aspect_entry_of_mode(int32_t mode);

// Fills the handlers of the Image, Adjust and Begin & End tabs in the settings window's table.
void win_set_picture_tabs_install();
