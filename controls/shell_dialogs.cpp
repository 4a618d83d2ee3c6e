/*
 * Wraps the window layer's font lookup, progress box, ratio box and colour chooser, turning their
 * answers into small result codes. The shared state sits in function-local statics built on first
 * use, so nothing has to be set up beforehand. A long operation shows the progress dialog, updates
 * it repeatedly and then closes it; the ratio and colour calls write to the caller's record only
 * after the user accepts.
 */
#include "controls/shell_dialogs.h"

#include "base/tenk.h"
#include "platform/win/controls.h"

namespace {

// The program's own font name: "MS Sans Serif" of its dialogs, drawn in the face fontconfig
// has for it.
gdi_font make_font(int16_t height, int16_t style)
{
    // Runs once per accessor, since each keeps its result in a static; the face lookup is not
    // repeated on later calls.
    return {w32_font_resolve("MS Sans Serif"), height, style};
}

struct progress_state {
    std::string message;
    int16_t maximum = 0;
};

progress_state& progress()
{
    static progress_state s;
    return s;
}

}  // namespace

const gdi_font& gdi_small_font()
{
    static const gdi_font f = make_font(13, 0);
    return f;
}

const gdi_font& gdi_font_14_style()
{
    static const gdi_font f = make_font(14, 1);
    return f;
}

const gdi_font& gdi_font_12()
{
    static const gdi_font f = make_font(12, 0);
    return f;
}

const gdi_font& gdi_font_12_style()
{
    static const gdi_font f = make_font(12, 1);
    return f;
}

const gdi_font& gdi_font_13()
{
    static const gdi_font f = make_font(13, 0);
    return f;
}

const gdi_font& gdi_font_14()
{
    static const gdi_font f = make_font(14, 0);
    return f;
}

const gdi_font& gdi_font_14_style_2()
{
    static const gdi_font f = make_font(14, 1);
    return f;
}

shell_dialog_services& shell_dialog_hooks()
{
    static shell_dialog_services services;
    return services;
}

int16_t progress_dialog_show(const char* message, int16_t maximum)
{
    if (w32_progress_is_open())
        return 0;
    // A null message becomes empty text, as a std::string must not be assigned null. The copy is
    // static, so the pointer passed on stays valid after this call returns.
    progress().message = message ? message : "";
    progress().maximum = maximum;
    return w32_progress_open(nullptr, "Zentrel VO", progress().message.c_str(), maximum) ? 0 : -1;
}

bool progress_dialog_update(int32_t position)
{
    // The pump is optional and goes first, so a Cancel press it handles can show in this call's
    // result instead of the next one's.
    if (shell_dialog_hooks().pump)
        shell_dialog_hooks().pump();
    w32_progress_set(position);
    return w32_progress_cancelled();
}

void progress_dialog_close()
{
    w32_progress_close();
}

int16_t aspect_dialog_run(w32_hwnd owner, const char* message, aspect_ratio_rec* ratio)
{
    if (!ratio)
        return 2;
    // Edited in place by the box. Both arrays must stay the same size, because one size is passed
    // for the two.
    char width[30] = {};
    char height[30] = {};
    tenk_to_text(ratio->width, width);
    tenk_to_text(ratio->height, height);
    if (!w32_ratio_box(owner, "Aspect Ratio", message,
                       "For example,   4:3,  1.333:1,  1:0.75,   and    640:480 are all the same aspect ratio.", width,
                       height, sizeof width))
        return 2;
    ratio->width = text_to_tenk(width);
    ratio->height = text_to_tenk(height);
    return 1;
}

int16_t color_pick(const ui_rgb& in_colour, ui_rgb* out_colour, const char* prompt)
{
    if (!out_colour)
        return -1;
    // Comes back as 0xRRGGBB: 0x3366CC gives red 0x3333, green 0x6666 and blue 0xCCCC.
    uint32_t chosen = 0;
    if (!w32_choose_color(nullptr, prompt, ui_rgb_hex(in_colour), &chosen))
        return -1;
    // 8-bit components spread over the 16 bits: 0xAB becomes 0xABAB, so white stays 0xFFFF.
    auto wide = [](uint32_t c) { return static_cast<uint16_t>((c & 0xFF) * 257); };
    *out_colour = {wide(chosen >> 16), wide(chosen >> 8), wide(chosen)};
    return 0;
}
