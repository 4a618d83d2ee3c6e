/*
 * Keeps one rendered picture of the current frame and makes it again only when it is out of date.
 * A slider drag arrives at winwiz_render_still_preview without render and just moves an XOR
 * outline; a render request or a page redraw goes to winwiz_preview_ensure, which builds the
 * setting and renders through render_picture. Both take the position from place_now and share
 * g_preview, whose `rendering` flag turns away calls that arrive during a render.
 * winwiz_preview_release forgets the picture, so the next visit starts anew.
 */
#include "app/windows/wizard/winwiz_preview.h"

#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_build_env.h"
#include "base/format.h"
#include "engine/video_render_temp.h"
#include "platform/win/w32_menus.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int16_t strip_height = 46;
constexpr int16_t area_inset = 4;
constexpr int16_t text_seconds = 23190;
constexpr int16_t text_move_sliders = 23191;

wizard_preview_state g_preview;

std::string wizard_text(int16_t id)
{
    return wizard_environment().text ? wizard_environment().text(id) : std::string();
}

wizard_preview_place place_now()
{
    const wizard_build_facts facts = winwiz_facts();
    const winwiz_state& s = winwiz_now();
    // A source without video passes 0 for both sides, which gives an empty place and so no
    // picture.
    return winwiz_preview_place(s.page_rect, facts.has_video ? facts.width : 0, facts.has_video ? facts.height : 0,
                                s.scale);
}

void drop_picture()
{
    if (g_preview.picture)
        qt_dispose_gworld(g_preview.picture);
    // Clearing the pointer makes a second call harmless. The byte count goes with it, as it
    // describes this picture only.
    g_preview.picture = nullptr;
    g_preview.bytes = 0;
}

// A new picture of the preview's size with the frame rendered into it; none for an empty size
// or a failed render.
void render_picture(const wizard_preview_place& place)
{
    drop_picture();
    if (place.width <= 0 || place.height <= 0)
        return;
    const qt_rect box{0, 0, place.height, place.width};
    if (qt_new_gworld(&g_preview.picture, 32, &box, nullptr, 0) != 0) {
        // Nulled so that drop_picture never disposes of something a failed allocation left behind.
        g_preview.picture = nullptr;
        return;
    }
    // Rendering may let a redraw in. While this is set the public entry points return at once, so
    // the picture being drawn into is not disposed of.
    g_preview.rendering = true;
    const int16_t error = video_render_temp_frame(g_preview.picture);
    g_preview.rendering = false;
    if (error != 0) {
        drop_picture();
        return;
    }
    g_preview.bytes = video_render_temp_frame_bytes();
}

// Replaces the first "%.1f" of a text with the number; the text is never a format string.
std::string with_number(std::string text, double value)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", value);
    // A text without the marker comes back unchanged; 4 is the marker's length. The value 12.34
    // goes in as "12.3".
    const size_t at = text.find("%.1f");
    if (at != std::string::npos)
        text.replace(at, 4, number);
    return text;
}

}  // namespace

wizard_preview_place winwiz_preview_place(const wizard_rect& page, int32_t source_width, int32_t source_height,
                                          int16_t scale_percent)
{
    wizard_preview_place p;
    const double scale = std::max<int16_t>(scale_percent, 0) / 100.0;
    p.width = int16_t(std::clamp(int32_t(std::max(source_width, 0) * scale), 0, 32767));
    p.height = int16_t(std::clamp(int32_t(std::max(source_height, 0) * scale), 0, 32767));
    // If either side truncates to 0, both become 0: a 320 x 1 source at 50 percent would be 160 x
    // 0.
    if (p.width == 0 || p.height == 0) {
        p.width = p.height = 0;
        return p;
    }
    const int32_t top = page.top + area_inset, left = page.left + area_inset;
    const int32_t bottom = page.bottom - strip_height - area_inset, right = page.right - area_inset;
    // Only the rectangle is cut to the area; `width` and `height` keep the full scaled size. On a
    // page of 400 by 300 at the origin the area is 392 x 246, so a 320 x 240 picture stands at
    // left 40, top 7.
    const int32_t w = std::min<int32_t>(p.width, std::max(0, right - left));
    const int32_t h = std::min<int32_t>(p.height, std::max(0, bottom - top));
    const int32_t x = left + (right - left - w) / 2, y = top + (bottom - top - h) / 2;
    p.rect = wizard_rect{int16_t(y), int16_t(x), int16_t(y + h), int16_t(x + w)};
    return p;
}

wizard_preview_state& winwiz_preview()
{
    return g_preview;
}

wizard_preview_view_ops& wizard_preview_view()
{
    static wizard_preview_view_ops ops;
    return ops;
}

void winwiz_render_still_preview(bool render)
{
    winwiz_state& s = winwiz_now();
    if (!s.window || s.page != 24 || g_preview.rendering)
        return;
    const wizard_preview_place place = place_now();
    if (!render) {
        // The slider's release reports its value once more after the render: the picture
        // already stands at that place, and no outline is drawn over it.
        if (!g_preview.outline_shown && place.rect == g_preview.place.rect)
            return;
        const wizard_preview_view_ops& view = wizard_preview_view();
        // Drawing the same rectangle again in XOR removes it, so the stored outline must be used
        // here and not the new place.
        if (g_preview.outline_shown && view.xor_outline)
            view.xor_outline(g_preview.outline);
        g_preview.outline_shown = false;
        // The drag stores the new place already, so winwiz_preview_ensure sees no change of place
        // afterwards. A new render at the release then depends on the `rerender` flag if a picture
        // stands.
        g_preview.place = place;
        if (place.width > 0 && place.height > 0 && view.xor_outline) {
            view.xor_outline(place.rect);
            g_preview.outline = place.rect;
            g_preview.outline_shown = true;
        }
        return;
    }
    // Rendering comes before the redraw, so the page's own call to winwiz_preview_ensure normally
    // finds the picture ready.
    winwiz_preview_ensure();
    if (wizard_preview_view().redraw)
        wizard_preview_view().redraw();
}

void winwiz_preview_ensure()
{
    winwiz_state& s = winwiz_now();
    if (!s.window || s.page != 24 || g_preview.rendering)
        return;
    const wizard_preview_place place = place_now();
    // The outline is only forgotten, not drawn away, so the next drag will not try to erase it.
    g_preview.outline_shown = false;
    // A render that failed is not tried again at every redraw, only when the page asks again.
    const bool again = s.rerender || (!g_preview.picture && !g_preview.tried) || !(place.rect == g_preview.place.rect);
    g_preview.place = place;
    if (!again)
        return;
    // Cleared before the work, so a failed render does not repeat at each redraw and a request
    // raised meanwhile is kept.
    s.rerender = false;
    // The setting must be built first, so that the frame is rendered with the current answers.
    if (wizard_environment().build_setting)
        wizard_environment().build_setting(false);
    render_picture(place);
    g_preview.tried = true;
    w32_trace_line(("wizard preview " + std::to_string(place.width) + " x " + std::to_string(place.height) +
                    (g_preview.picture ? " rendered" : " empty"))
                       .c_str());
}

std::vector<std::string> winwiz_preview_info_lines()
{
    std::vector<std::string> lines;
    lines.push_back(std::to_string(g_preview.place.width) + " x " + std::to_string(g_preview.place.height));
    if (!g_preview.picture || g_preview.bytes <= 0)
        return lines;
    char size[format_size_text_max] = {};
    format_size_units(float(g_preview.bytes), size, 0, 0, 1024);
    lines.push_back(size);
    // 20 kbit/s is 20 x 1024 / 8 = 2560 bytes per second, so a frame of 12800 bytes gives 5.0
    // seconds.
    lines.push_back(with_number(wizard_text(text_seconds), g_preview.bytes / 2560.0));
    lines.push_back(wizard_text(text_move_sliders));
    return lines;
}

void winwiz_preview_release()
{
    drop_picture();
    g_preview.place = {};
    g_preview.outline_shown = false;
    // Allows one fresh attempt on the next visit, even if the last render failed.
    g_preview.tried = false;
}

void winwiz_preview_install()
{
    wizard_environment().render_preview = winwiz_render_still_preview;
}
