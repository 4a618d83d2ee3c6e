/*
 * Fills in the default movie's picture and text options in g_multi_movie from two dialogs. Both
 * functions write to it only after the user confirms, so a cancel leaves the former choice in
 * place.
 */
#include "app/shell/app_default_movie_dialogs.h"

#include "app/services/app_state.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/app_frame.h"
#include "base/error_hook.h"
#include "engine/quicktime/multi_movie.h"
#include "platform/win/controls.h"

#include <algorithm>
#include <string>

namespace {

constexpr int16_t msg_picture_not_kept = 1527;
constexpr int16_t cancelled = -998;

}  // namespace

int16_t multi_movie_choose_file()
{
    static const tb_ostype types[] = {tb_fourcc("BMPf"), tb_fourcc("JPEG"), tb_fourcc("8BPS"), tb_fourcc("PICT")};
    std_file_reply reply{};
    hi_get_file(nullptr, nullptr, 4, types, &reply);
    if (!reply.good)
        return cancelled;
    // Cleared before the new path is checked, so that a reply with an empty name does not leave
    // the old picture behind.
    g_multi_movie.picture_path.clear();
    // The name is length-prefixed: name[0] is the count and the characters start at name + 1.
    const std::string path(reinterpret_cast<const char*>(reply.file_spec.name + 1), reply.file_spec.name[0]);
    if (path.empty()) {
        error_report(-1, msg_picture_not_kept);
        return -999;
    }
    g_multi_movie.picture_path = path;
    return 0;
}

int16_t multi_movie_options_dialog()
{
    multi_movie_text_options& kept = g_multi_movie.text_options;
    w32_text_options o;
    o.text = kept.text;
    o.fonts = w32_font_families();
    const auto at = std::find(o.fonts.begin(), o.fonts.end(), kept.font);
    o.font = at == o.fonts.end() ? 0 : int32_t(at - o.fonts.begin());
    o.second = kept.second_menu;
    for (int i = 0; i < 3; ++i)
        o.numbers[i] = kept.numbers[i];
    // Only the low seven bits reach the box: a stored -1 goes in as 0x7F.
    o.style = uint32_t(kept.style) & 0x7F;
    if (!w32_text_options_box(app_frame_window(), app_get_title(), &o))
        return cancelled;
    kept.text = o.text;
    kept.font = o.fonts[size_t(o.font)];
    // Held to the 16-bit range instead of wrapping: 70000 is kept as 32767.
    kept.second_menu = int16_t(std::clamp<int32_t>(o.second, INT16_MIN, INT16_MAX));
    for (int i = 0; i < 3; ++i)
        kept.numbers[i] = o.numbers[i];
    kept.style = int16_t(o.style);
    return 0;
}
