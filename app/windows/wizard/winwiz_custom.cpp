/*
 * Works out the page as plain data and touches no window. wiz_custom_layout fills one layout
 * record from the top of the page down: text goes in through add_label, control positions mostly
 * through place, and video_rows and sound_rows add their blocks when the rates call for them. A
 * control slot that nothing sets keeps `shown` false, so a control is hidden unless a row claims
 * it. wiz_custom_contents does not depend on the layout and turns the values into edit texts and
 * menu positions.
 */
#include "app/windows/wizard/winwiz_custom.h"

#include "base/tenk.h"
#include "platform/toolbox/tb_types.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int16_t custom_label_x = 360;    // labels end here
constexpr int16_t custom_control_x = 365;  // controls start here
constexpr int16_t custom_row_rise = 13;    // a control's top above its row's baseline
constexpr int16_t custom_row_step = 23;

void add_label(wizard_custom_layout* l, const wizard_custom_label& label)
{
    // A label beyond the 24 slots is dropped. The fullest page, QuickTime with every row shown,
    // uses 18.
    if (l->labels_used < int(l->labels.size()))
        l->labels[size_t(l->labels_used++)] = label;
}

void place(wizard_custom_layout* l, int16_t control, int16_t left, int16_t baseline)
{
    // The control number must lie in 50 to 59, as the difference is the array index. A baseline of
    // 84 puts the top at 71.
    l->control[size_t(control - wizard_custom_first)] = wizard_custom_place{true, left, int16_t(baseline - custom_row_rise)};
}

// A row: its label right-aligned to the label edge, its control beside it.
void row(wizard_custom_layout* l, int16_t text, int16_t control, int16_t baseline)
{
    add_label(l, wizard_custom_label{text, custom_label_x, baseline, true, false, 4});
    place(l, control, custom_control_x, baseline);
}

bool motion_jpeg(uint32_t codec)
{
    return codec == tb_fourcc("jpeg") || codec == tb_fourcc("mjpa") || codec == tb_fourcc("mjpb");
}

void video_rows(wizard_custom_layout* l, const wizard_custom_facts& f)
{
    l->video_rows = true;
    l->rules[0] = 51;
    add_label(l, wizard_custom_label{23032, 230, 66, false, false, 4});
    int16_t y = 84;
    if (f.quicktime) {
        row(l, 23035, 50, y);
        y = int16_t(y + custom_row_step);
    }
    if (!motion_jpeg(f.video_codec)) {
        row(l, 23034, 53, y);
        add_label(l, wizard_custom_label{23083, 403, y, false, false, 4});
    }
    // The size row sits one step below y even when the row of control 53 was left out, so the gap
    // stays. With QuickTime it stands at 130 for every codec, otherwise at 107.
    const int16_t size_y = int16_t(y + custom_row_step);
    row(l, 23036, 51, size_y);
    add_label(l, wizard_custom_label{23022, 401, size_y, false, false, 4});
    place(l, 52, 415, size_y);
    add_label(l, wizard_custom_label{23023, 453, size_y, false, false, 4});
    add_label(l, wizard_custom_label{23037, 393, int16_t(y + 60), false, true, 513});
}

void sound_rows(wizard_custom_layout* l)
{
    l->sound_rows = true;
    row(l, 23035, 56, 223);
    row(l, 23041, 57, 246);
    add_label(l, wizard_custom_label{23187, 447, 246, false, false, 4});
    row(l, 23043, 58, 269);
    row(l, 23042, 59, 292);
}

}  // namespace

const std::array<const char*, 7>& wiz_custom_sample_rates()
{
    static const std::array<const char*, 7> rates{"8.000", "11.025", "16.000", "22.050", "32.000", "44.100", "48.000"};
    return rates;
}

wizard_custom_layout wiz_custom_layout(const wizard_custom_facts& f, bool kilobytes)
{
    wizard_custom_layout l;
    add_label(&l, wizard_custom_label{23033, 393, 38, false, true, 513});
    const double video = f.has_video && f.video_rate > 0 ? f.video_rate : 0;
    if (video > 0)
        video_rows(&l, f);
    else
        add_label(&l, wizard_custom_label{23038, 393, 130, false, true, 1028});
    l.rules[1] = 190;
    add_label(&l, wizard_custom_label{23040, 230, 205, false, false, 4});
    // Three cases: rows for a positive rate with QuickTime, the italic text for no sound, and the
    // heading alone for sound in another format.
    if (f.audio_rate > 0 && f.quicktime)
        sound_rows(&l);
    else if (f.audio_rate <= 0)
        add_label(&l, wizard_custom_label{23039, 393, 223, false, true, 1028});
    if (f.setting_video_rate != 0) {
        l.data_rate_row = true;
        l.rules[2] = 320;
        add_label(&l, wizard_custom_label{23044, custom_label_x, 349, true, false, 4});
        l.control[54 - wizard_custom_first] = wizard_custom_place{true, custom_control_x, 336};
        add_label(&l, wizard_custom_label{int16_t(kilobytes ? 23025 : 23283), 453, 349, false, false, 4});
    }
    add_label(&l, wizard_custom_label{23045, 393, 375, false, true, 513});
    return l;
}

wizard_custom_contents wiz_custom_contents(const wizard_custom_values& v, double total_rate, bool kilobytes)
{
    wizard_custom_contents c;
    c.width = std::to_string(v.width);
    c.height = std::to_string(v.height);
    char rate[tenk_text_max] = {};
    tenk_to_text(v.frame_rate, rate);
    c.frame_rate = rate;
    // The rate comes in bytes per second; 128 bytes are 1024 bits. A rate of 50000 shows as 48 in
    // kilobytes and as 390 in kilobits, both truncated.
    const int32_t unit = kilobytes ? 1024 : 128;
    c.total_rate = std::to_string(int64_t(std::trunc(total_rate / unit)));
    char khz[32];
    std::snprintf(khz, sizeof khz, "%.3f", double(v.sample_rate) / 1000.0);
    const auto& rates = wiz_custom_sample_rates();
    // Rates are matched as text with three decimals: 22050 gives "22.050" and position 4, while
    // 24000 matches no entry and leaves 0.
    for (size_t i = 0; i < rates.size(); ++i)
        if (khz == std::string(rates[i]))
            c.sample_rate_position = int32_t(i + 1);
    c.channels_position = v.stereo ? 2 : 1;
    c.sample_size_position = v.sample_bits == 8 ? 1 : 2;
    return c;
}
