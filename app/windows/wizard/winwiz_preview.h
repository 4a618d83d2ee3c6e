// Page 24's still preview: the current frame rendered with the setting the answers make, at
// the scale and quality of the page's sliders, centred in the page above the slider strip;
// while the scale slider moves, only the outline of the new size is drawn (XOR). The model
// keeps the rendered picture and where it was drawn; the window draws it through
// `wizard_preview_view()`.
#pragma once

#include "app/windows/wizard/winwiz_choices.h"
#include "base/hook.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <string>
#include <vector>

// The preview's size (the cropped source times the scale, each side truncated) and the
// rectangle it is drawn in: centred in the page less the slider strip, inset by 4 pixels, and
// cut to that area. A scale of 0 or a source without pictures gives 0 x 0 and an empty
// rectangle.
struct wizard_preview_place {
    int16_t width = 0, height = 0;
    wizard_rect rect;
};
wizard_preview_place winwiz_preview_place(const wizard_rect& page, int32_t source_width, int32_t source_height,
                                          int16_t scale_percent);

struct wizard_preview_state {
    qt_gworld picture = nullptr;  // 32 bits, the preview's size; null when nothing is rendered
    wizard_preview_place place;   // of the last render or outline
    int32_t bytes = 0;            // the compressed size of the rendered frame, 0 for none
    bool rendering = false;
    bool tried = false;           // a render was made for the page (it may have failed)
    bool outline_shown = false;   // an XOR outline stands at `outline`
    wizard_rect outline;
};
wizard_preview_state& winwiz_preview();

// The window's side: the page redrawn with the picture, and an XOR outline drawn or taken away.
struct wizard_preview_view_ops {
    hook<void()> redraw;
    hook<void(const wizard_rect& r)> xor_outline;
};
wizard_preview_view_ops& wizard_preview_view();

// The slot of the scale and quality sliders. With render: builds the setting (not named),
// renders the frame again when the page asked for it (the re-render flag) or no picture
// exists, and redraws the page. Without render (the scale slider moving): the outline drawn
// before is taken away and the new one drawn, both in XOR; nothing is rendered.
void winwiz_render_still_preview(bool render);

// The picture rendered again when the page asked for it, none stands or its place changed;
// the page's drawing calls it, and the slot above before it redraws.
void winwiz_preview_ensure();

// The lines of the information rectangle: "W x H"; after a render with a compressed size, the
// size (one decimal, units of 1024), text 23190 with the seconds at 20 kbit/s and text 23191.
std::vector<std::string> winwiz_preview_info_lines();

// Forgets the picture and the outline (the wizard reset, the page left).
void winwiz_preview_release();

// Fills `wizard_environment().render_preview`.
void winwiz_preview_install();
