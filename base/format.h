// Durations, sizes, versions, time codes and aspect ratios as text. Callers own the buffers;
// nothing here keeps state.
#pragma once

#include <cstdint>

// Size of the buffers the formatting routines below write into, terminator included.
inline constexpr int format_text_max = 64;
// format_size_units appends a unit text of up to 255 characters.
inline constexpr int format_size_text_max = 320;

// "1h2m5s" of a duration in ticks (1/60 s): hours only when there are any, minutes when hours
// were written or there are any, seconds always.
void format_duration_ticks(int32_t ticks, char* out);

// A byte count or rate with a unit prefix: base 1000 gives k, m, g; any other base K, M, G
// over 1024. Kind 2 shows bytes as bits (times 8). Unit 0 or 1 picks the unit text; any other
// unit shows none.
void format_size_units(float value, char* out, uint8_t kind, uint8_t unit, int32_t base);

// "%d.%d" of the high and low 16 bits.
void format_version_fixed(uint32_t value, char* out);

// The current local time ("14:05:09") and date ("2026-12-14").
void sys_get_time_text(char* out);
void sys_get_date_text(char* out);

// One "hh:" piece of a time code: empty for 0 in mode 2, "--:" for 0 in mode 1.
void format_time_part(int32_t number, char* out, uint8_t mode);
// "01:02:05.250": hours, minutes (as format_time_part pieces) and seconds with three decimals
// of a time value in units of 1/scale second. An empty text for a scale that is not positive.
void format_timecode_secs(int32_t value, int32_t scale, char* out, uint8_t mode);
// The reverse: "h:m:s.f" read from the hours on, the digits after the point as a decimal
// fraction of a second ("0:0:5.5" is 5.5 s). A null or empty text gives 0.
void parse_timecode(const char* text, int32_t scale, int32_t* value);

// "01:02:03:04": hours, minutes, seconds and frames at 30 frames per second. Nothing is
// written for a null text; an empty text for a scale that is not positive.
void format_smpte_timecode(int32_t value, int32_t scale, char* out);
// The reverse: one to four fields taken from the right (frames, seconds, minutes, hours).
// Returns 0, or -1 for a null text or out pointer, or a text of no or more than four fields.
int16_t parse_smpte_timecode(const char* text, int32_t* value, int32_t scale);

// Aspect choice: 1 source, 2 crop, 3 custom (width and height in ten-thousandths), 4 = 4:3,
// 5 = 16:9, 6 = 2.21:1.
struct aspect_choice {
    int32_t choice;
    int32_t width;
    int32_t height;
};
// The project window answers for choices 1 (its picture) and 2 (the crop rectangle) once it
// exists: it installs a function that gives the width and height, or false when it cannot.
using aspect_rect_fn = bool (*)(int32_t choice, int32_t* width, int32_t* height);
void aspect_rect_install(aspect_rect_fn rect);
bool aspect_rect_installed();
// Height / width of the choice; 0, or -1 when the choice has no ratio (no project window, an
// empty rectangle, a zero custom width, an unknown choice).
int16_t aspect_ratio_value(const aspect_choice* choice, float* ratio);
