// The shell's small services for windows: the shared fonts, the modeless progress dialog of
// long operations and the modal pixel-aspect-ratio dialog.
#pragma once

#include "controls/gdi_colors.h"
#include "platform/win/win.h"

#include <cstdint>
#include <string>

// A shared font: the face fontconfig gives for the program's font name (DejaVu Sans when it has
// none), its pixel height and style flag. Each accessor keeps its own.
struct gdi_font {
    std::string face;
    int16_t height;
    int16_t style;
};
const gdi_font& gdi_small_font();
const gdi_font& gdi_font_14_style();
const gdi_font& gdi_font_12();
const gdi_font& gdi_font_12_style();
const gdi_font& gdi_font_13();
const gdi_font& gdi_font_14();
const gdi_font& gdi_font_14_style_2();

// What the dialogs ask of the shell: one pass of the modal message pump (the main loop's
// mode 3), so the program stays responsive while a long operation updates its progress.
struct shell_dialog_services {
    void (*pump)() = nullptr;
};
shell_dialog_services& shell_dialog_hooks();

// 0, or -1 when the dialog cannot be made; a dialog already shown keeps its message and maximum.
int16_t progress_dialog_show(const char* message, int16_t maximum);
// Runs one pass of the pump, then moves the bar; true once Cancel was pressed.
bool progress_dialog_update(int32_t position);
void progress_dialog_close();

// The ratio record of the media layer: a kind and the two parts in ten-thousandths.
struct aspect_ratio_rec {
    int32_t kind;
    int32_t width;
    int32_t height;
};
// 1 when closed with OK (the parts read as numbers, as text_to_tenk reads them), 2 when
// cancelled. The kind is left as it is.
int16_t aspect_dialog_run(w32_hwnd owner, const char* message, aspect_ratio_rec* ratio);

// The colour picker with `prompt`, starting on `in_colour`: 0 with the colour chosen in
// `out_colour` (which may be the same record), -1 when cancelled.
int16_t color_pick(const ui_rgb& in_colour, ui_rgb* out_colour, const char* prompt);
