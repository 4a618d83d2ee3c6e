// The colour quantiser: one per process. A palette pass starts it, hands it every filtered
// frame, and finishes it to get the palette; the final pass maps each frame to that palette
// with error diffusion. Entry points answer 0, -1 (no quantiser, bad argument or a call out
// of order), -50 (a buffer of the wrong depth), -108 (out of memory) or a video_exception's
// code.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <memory>

// Dither modes of the setting.
enum : int16_t { quant_dither_fast = 1, quant_dither_accurate = 2, quant_dither_posterize = 3,
                 quant_dither_animation = 4, quant_dither_custom = 5 };

// What the engine tells the quantiser about the job and the pass: the setting's dither mode,
// whether this job builds a palette, and whether the current pass is the palette pass.
// While a palette is being built, start, examine and finish act only in the palette pass.
void quant_set_job(int16_t dither_mode, bool building_palette, bool palette_pass);

// No quantiser and no palette until the next start (program start).
void quant_reset();

// True when the output carries video at a depth below 16 with the setting's palette on.
bool video_needs_palette_pass(bool output_video, int16_t depth, bool palette_on);

// Starts (or restarts) with `colours` palette entries, clamped to 2..256.
int16_t quant_start(int16_t colours, int16_t from_batch);
// Adds one filtered 32-bit frame of the palette pass, over its working rectangle.
int16_t quant_examine(qt_gworld frame);
// Builds the palette and hands it to `out`.
int16_t quant_finish(std::unique_ptr<qt_color_table>* out);
// Maps the 32-bit `source` into the 8-bit `dest` over `rect`. With no palette yet it maps to
// `table`, or to the destination's own table, each colour to its own index.
int16_t quant_dither(qt_gworld source, qt_gworld dest, const qt_rect& rect, const qt_color_table* table);

// The object core behind the entry points.
int16_t quant_ob_start(int16_t colours, int16_t dither_mode);
int16_t quant_ob_examine(qt_gworld frame, const qt_rect& rect);
int16_t quant_ob_finish(std::unique_ptr<qt_color_table>* out);
int16_t quant_ob_provide_table(const qt_color_table& table);
