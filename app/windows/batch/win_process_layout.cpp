/*
 * Works out where the parts of the batch window go and what its strip and buttons show, from plain
 * numbers and flags. Right-hand items hang from the window's width, and the list fills the space
 * between the fixed preview and a summary box measured up from the bottom. The preview's own
 * rectangle is found separately because it depends on the picture. No state is kept between calls,
 * so they need no order.
 */
#include "app/windows/batch/win_process_layout.h"

#include "app/commands/win_process.h"
#include "base/text_res.h"
#include "batch/batch_entry.h"

#include <cstdio>

namespace {

constexpr int16_t preview_left = 15;
constexpr int16_t preview_top = 76;
constexpr int16_t preview_width = 433;
constexpr int16_t preview_height = 160;
// 76 + 160 + 20 is 256, which leaves 10 between the list and the grown preview area ending at 246.
constexpr int16_t list_top = preview_top + preview_height + 20;

qt_rect rect_of(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return qt_rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// The text of an entry status in the strip; empty for a status it does not name.
const char* status_name(int16_t status)
{
    switch (status) {
    case batch_no_setting: return text_res_get(1971);
    case batch_ready: return text_res_get(1972);
    case batch_encoding: return text_res_get(1973);
    case batch_analyzed: return text_res_get(1974);
    case batch_setting_error: return text_res_get(1975);
    case batch_flattening: return text_res_get(1976);
    case batch_stopped: return text_res_get(1977);
    case batch_unflattened: return text_res_get(1978);
    case batch_done_status: return text_res_get(1979);
    case batch_error: return text_res_get(1980);
    case batch_flattened: return text_res_get(1981);
    default: return "";
    }
}

}  // namespace

win_process_geometry win_process_layout(int16_t width, int16_t height, bool summary_expanded)
{
    const int32_t r = width;
    const int32_t b = height;
    win_process_geometry g{};
    g.status = rect_of(10, 10, 58, r - 100);
    g.text = rect_of(10, 10, 44, r - 100);
    g.strip = rect_of(44, 10, 58, r - 100);
    g.start = rect_of(4, r - 85, 24, r - 10);
    g.stop = rect_of(28, r - 85, 48, r - 10);
    g.preview_area = rect_of(preview_top - 10, preview_left - 10, preview_top + preview_height + 10,
                             preview_left + preview_width + 10);
    // The summary comes first because the list, the disclosure mark and the preset bar are all
    // measured from it. At height 440 and collapsed, its top is 388 and the list runs from 256 to
    // 378.
    g.summary = rect_of(b - (summary_expanded ? 150 : 52), 10, b - 10, r - 15);
    g.list = rect_of(list_top, 10, g.summary.top - 10, r - 15);
    g.disclosure = rect_of(g.summary.top + 5, g.summary.left + 5, g.summary.top + 17, g.summary.left + 17);
    g.preset_bar = rect_of(g.summary.top + 3, g.summary.left + 100, g.summary.top + 26, g.summary.right - 6);
    return g;
}

qt_rect win_process_stock_rect()
{
    // This is 160 x 120 centred in the preview: 15 + (433 - 160) / 2 is 151, and 76 + (160 - 120)
    // / 2 is 96.
    return rect_of(96, 151, 216, 311);
}

qt_rect win_process_preview_rect(bool has_picture, bool stock, int32_t picture_width, int32_t picture_height)
{
    if (!has_picture || stock || picture_width <= 0 || picture_height <= 0)
        return win_process_stock_rect();
    win_rect bounds{0, 0, preview_height, preview_width};
    win_process_fit_rect(win_rect{0, 0, int16_t(picture_height), int16_t(picture_width)}, &bounds);
    // The bounds start at 0, 0, so right and bottom serve as the fitted width and height. A 200 x
    // 100 picture keeps its size and lands at left 131, top 106.
    const int32_t w = bounds.right;
    const int32_t h = bounds.bottom;
    const int32_t left = preview_left + (preview_width - w) / 2;
    const int32_t top = preview_top + (preview_height - h) / 2;
    return rect_of(top, left, top + h, left + w);
}

std::string win_process_strip_text(const std::vector<int16_t>& statuses, int32_t output_count)
{
    if (statuses.empty())
        return text_res_get(1970);
    std::string text;
    for (int32_t i = 0; i <= output_count && i < int32_t(statuses.size()); ++i) {
        // The loop condition lets index output_count through so that count 0 still shows one
        // entry; with count 3 this stops after the third.
        if (output_count > 1 && i >= output_count)
            break;
        if (output_count > 1) {
            char number[64];
            std::snprintf(number, sizeof number, text_res_get(23172), int(i + 1));
            text += number;
        }
        text += status_name(statuses[size_t(i)]);
        text += ", ";
    }
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0)
        text.resize(text.size() - 2);
    return text;
}

win_process_button_state win_process_buttons(bool front, bool foreground, bool can_start, bool can_stop)
{
    const bool shown = front && foreground;
    return win_process_button_state{shown && can_start, shown && can_stop};
}
