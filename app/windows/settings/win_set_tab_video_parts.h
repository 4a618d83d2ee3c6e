// What the video tab's refresh and change handler share: the edited setting and its output
// family, the facts that decide which groups apply, and the small conversions both sides use.
#pragma once

#include "app/windows/settings/win_set_tab_video.h"
#include "settings/settings_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win_set_video {

enum : uint8_t {
    fmt_quicktime = 1,
    fmt_real = 2,
    fmt_qt_export = 6,
    fmt_asf = 8,
    fmt_avi = 9,
    fmt_windows_media = 10,
    fmt_mpeg1 = 51,
    fmt_mpeg2 = 52,
    fmt_jpeg = 101,
    fmt_png = 103,
    fmt_pict = 104,
    fmt_qtif = 105,
    fmt_ps_export = 106,
};

uint8_t target();
bool batch();
settings_record& edited();
settings_record& current();
uint8_t format();  // the edited setting's output format as stored
uint8_t family();  // mapped: asf counts as avi, aiff as quicktime
bool qt_family();  // the formats whose compressor is a QuickTime one (1, 6, 101, 104, 105)

bool option_on(uint8_t group, uint8_t item);
bool group_on(int16_t item);
int32_t control(int16_t item, int16_t k);
void show(int16_t item, int16_t from, int16_t to, bool on);
void set_entries(int32_t index, const std::vector<std::string>& entries);

bool video_processed();
bool hardware_able();
bool hardware();
uint8_t software_mode();
bool vcd();
bool sorenson();
bool pro();
bool recent();
// The QuickTime data-rate mode while option (5, 15) is on, else 0.
int16_t qt_mode();
bool is_msmpeg4(uint32_t avi_fourcc);

// A compressor quality (0..1024) as a percentage, and back.
int32_t percent_of(uint32_t quality);
uint32_t quality_of(int32_t percent);
// Bytes per shown data-rate unit.
double rate_unit();
// The data-rate field's text: a total size, or the rate in the shown unit.
std::string rate_text(const settings_record& s);
// The depths group 2's pop-up offers, in its order.
std::vector<int16_t>& depth_codes();

}  // namespace win_set_video
