/*
 * Builds the setting a job runs with by starting from the current setting and laying a batch
 * item's switched-on options over it. A constant table pairs each overlaid option with the byte
 * ranges that hold its values; the apply step tests the options in the item copy and carries
 * switch and bytes into the job copy, then does the same for the free metadata entries. Everything
 * works on global copies, so the job copy has to be reset and the item loaded before the overlay
 * runs.
 */
#include "settings/settings_overlay.h"

#include "settings/settings_current.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "settings/settings_option.h"
#include "settings/settings_record.h"

namespace {

// A byte range inside settings_record, valid for both copies because they share one layout. The
// bytes are copied raw, so a span may name only members that survive a plain memcpy; one that
// owned memory would end up shared by two records.
struct field_span {
    int32_t offset;
    int32_t size;
};

// The size comes from the member's declared type, so an array member travels whole and a changed
// type needs no edit here. sizeof does not evaluate its operand, so no record is made.
#define SPAN(member)                                                       \
    field_span{static_cast<int32_t>(offsetof(settings_record, member)),    \
               static_cast<int32_t>(sizeof(std::declval<settings_record&>().member))}

// The fields of each overlaid option, in the order the options are visited. The unnamed
// values between some fields belong to their option and travel with it.
constexpr field_span crop[] = {
    SPAN(video_process_crop_type), SPAN(video_process_crop_coordinates_top),
    SPAN(video_process_crop_coordinates_left), SPAN(video_process_crop_coordinates_bottom),
    SPAN(video_process_crop_coordinates_right),
};
// Image size and display size both hang on option (3, 3); copying only one pair would mix the
// item's numbers with those of the current setting.
constexpr field_span display_size_option[] = {
    SPAN(video_encode_image_size_scale_quality), SPAN(video_encode_image_size_height),
    SPAN(video_encode_image_size_width), SPAN(video_encode_display_size_height),
    SPAN(video_encode_display_size_width), SPAN(video_encode_display_size_display_at),
};
constexpr field_span deinterlace_option[] = {
    SPAN(video_process_deinterlace_type), SPAN(video_process_deinterlace_adaptive),
};
constexpr field_span blur[] = {
    SPAN(video_process_blur_type), SPAN(video_process_blur_radius), SPAN(video_process_blur_amount),
};
constexpr field_span sharpen[] = {
    SPAN(video_process_sharpen_mode), SPAN(video_process_sharpen_radius), SPAN(video_process_sharpen_amount),
};
constexpr field_span noise_reduction[] = {
    SPAN(video_process_noise_reduction_type), SPAN(video_process_noise_reduction_after_type),
    SPAN(video_process_noise_reduction_amount), SPAN(video_process_noise_reduction_threshold),
};
constexpr field_span gamma[] = {SPAN(video_process_gamma_amount)};
constexpr field_span brightness[] = {SPAN(video_process_brightness_amount)};
constexpr field_span contrast[] = {SPAN(video_process_contrast_amount)};
constexpr field_span black_restore[] = {
    SPAN(video_process_black_restore_amount), SPAN(video_process_black_restore_smoothness),
};
constexpr field_span white_restore[] = {
    SPAN(video_process_white_restore_amount), SPAN(video_process_white_restore_smoothness),
};
constexpr field_span hue[] = {SPAN(video_process_hue_amount)};
constexpr field_span saturation[] = {SPAN(video_process_saturation_amount)};
constexpr field_span video_data[] = {
    SPAN(video_encode_data_rate_bytes_per_second), SPAN(video_encode_data_rate_mode),
    SPAN(video_encode_data_rate_size), SPAN(video_encode_quicktime_data_rate_vbr_peak_limit),
    SPAN(video_encode_quicktime_data_rate_vbr_peak_bytes_per_second),
};
constexpr field_span frame_rate_option[] = {SPAN(video_encode_frame_rate_value)};
constexpr field_span sample_rate[] = {SPAN(audio_encode_sample_rate_hz)};
constexpr field_span audio_data_rate[] = {SPAN(audio_encode_data_rate_bits_per_second)};
constexpr field_span volume[] = {
    SPAN(audio_process_volume_type), SPAN(audio_process_volume_volume_percent),
    SPAN(audio_process_volume_normalize_percent),
};
constexpr field_span low_pass[] = {SPAN(audio_process_low_pass_limit)};
constexpr field_span high_pass[] = {SPAN(audio_process_high_pass_limit)};
constexpr field_span notch[] = {
    SPAN(audio_process_notch_kind), SPAN(audio_process_notch_center), SPAN(audio_process_notch_width),
    SPAN(audio_process_notch_after_width), SPAN(audio_process_notch_overtones),
    SPAN(audio_process_notch_after_overtones),
};
constexpr field_span noise_removal[] = {
    SPAN(audio_process_noise_removal_type), SPAN(audio_process_noise_removal_after_type),
    SPAN(audio_process_noise_removal_threshold),
};
// The type travels with the amplitudes: custom amplitudes under another type's preset would
// not be what the item asks for.
constexpr field_span dynamic_range[] = {
    SPAN(audio_process_dynamic_range_type), SPAN(audio_process_dynamic_range_min_amplitude), SPAN(audio_process_dynamic_range_max_amplitude),
    SPAN(audio_process_dynamic_range_lookahead),
};
constexpr field_span noise_gate[] = {
    SPAN(audio_process_noise_gate_type), SPAN(audio_process_noise_gate_threshold),
    SPAN(audio_process_noise_gate_min_duration),
};
// Both ends of the fade belong to option (9, 1), so an item that wants only a fade-in still brings
// its own fade-out values along.
constexpr field_span video_fade[] = {
    SPAN(begin_end_video_fade_in), SPAN(begin_end_video_fade_out), SPAN(begin_end_video_fade_from_color),
    SPAN(begin_end_video_fade_from_color_rgb), SPAN(begin_end_video_fade_to_color),
    SPAN(begin_end_video_fade_to_color_rgb), SPAN(begin_end_video_fade_in_duration),
    SPAN(begin_end_video_fade_out_duration),
};
constexpr field_span audio_fade[] = {
    SPAN(begin_end_audio_fade_in), SPAN(begin_end_audio_fade_out), SPAN(begin_end_audio_fade_in_duration),
    SPAN(begin_end_audio_fade_out_duration),
};
constexpr field_span in_point[] = {SPAN(begin_end_in_point_time)};
constexpr field_span out_point[] = {SPAN(begin_end_out_point_time)};
constexpr field_span title[] = {SPAN(metadata_title_value)};
constexpr field_span author[] = {SPAN(metadata_author_value)};
constexpr field_span copyright[] = {SPAN(metadata_copyright_value)};
constexpr field_span album[] = {SPAN(metadata_album_value)};
constexpr field_span software[] = {SPAN(metadata_software_value)};

#undef SPAN

struct overlay_row {
    uint8_t group;
    uint8_t item;
    const field_span* spans;
    int32_t span_count;
};

// std::size counts the array at compile time and rejects a plain pointer, so count and list cannot
// disagree: ROW(3, 2, crop) gets 5. The telecine row has no array and is therefore spelled out.
#define ROW(group, item, spans) overlay_row{group, item, spans, static_cast<int32_t>(std::size(spans))}

// Only options listed here or in the free metadata range reach the job copy. Key frames (5, 17),
// for instance, have no row, so an item's state for them is not carried over. A new overlaid
// option needs a row, and a span array if it has fields.
constexpr overlay_row rows[] = {
    ROW(3, 2, crop),
    ROW(3, 3, display_size_option),
    ROW(3, 4, deinterlace_option),
    ROW(3, 6, blur),
    ROW(3, 7, sharpen),
    ROW(3, 8, noise_reduction),
    overlay_row{3, 5, nullptr, 0},  // telecine: the option alone
    ROW(4, 1, gamma),
    ROW(4, 2, brightness),
    ROW(4, 3, contrast),
    ROW(4, 4, black_restore),
    ROW(4, 5, white_restore),
    ROW(4, 6, hue),
    ROW(4, 7, saturation),
    ROW(5, 18, video_data),
    ROW(5, 8, frame_rate_option),
    ROW(8, 2, sample_rate),
    ROW(8, 4, audio_data_rate),
    ROW(8, 20, volume),
    ROW(8, 21, low_pass),
    ROW(8, 22, high_pass),
    ROW(8, 26, notch),
    ROW(8, 23, noise_removal),
    ROW(8, 24, dynamic_range),
    ROW(8, 25, noise_gate),
    ROW(9, 1, video_fade),
    ROW(9, 2, audio_fade),
    ROW(9, 6, in_point),
    ROW(9, 7, out_point),
    ROW(11, 1, title),
    ROW(11, 2, author),
    ROW(11, 3, copyright),
    ROW(11, 4, album),
    ROW(11, 5, software),
};

#undef ROW

// Free metadata entries 1 to 20 are options (11, 6) to (11, 25).
constexpr uint8_t first_other_item = 6;
// Subtracting first_other_item gives the array place: item 6 is place 0 and item 25 is place 19,
// so metadata_other has to hold at least 20 entries.
constexpr uint8_t last_other_item = 25;

void copy_span(const field_span& span)
{
    std::memcpy(reinterpret_cast<char*>(&g_settings_process) + span.offset,
                reinterpret_cast<const char*>(&g_settings_item) + span.offset, span.size);
}

}  // namespace

// The overlay only adds: an option that is off in the item copy is skipped, so an item cannot
// switch off what the current setting has on. Switches go through selectors and values through the
// globals, so settings_sel_item and settings_sel_process have to name g_settings_item and
// g_settings_process.
int16_t settings_apply_present_options()
{
    for (const overlay_row& row : rows) {
        if (!settings_option_is_on(settings_sel_item, row.group, row.item))
            continue;
        settings_option_set(settings_sel_process, row.group, row.item, 1);
        // For telecine the count is 0, so its null span pointer is never read.
        for (int32_t i = 0; i < row.span_count; ++i)
            copy_span(row.spans[i]);
    }
    for (uint8_t item = first_other_item; item <= last_other_item; ++item) {
        if (!settings_option_is_on(settings_sel_item, 11, item))
            continue;
        settings_option_set(settings_sel_process, 11, item, 1);
        settings_metadata_entry& entry = g_settings_process.metadata_other[item - first_other_item];
        entry = g_settings_item.metadata_other[item - first_other_item];
    }
    return 0;
}

namespace {

int32_t (*g_current_item)() = nullptr;

}  // namespace

// Only the pointer is kept. The function is called each time settings_apply_item_override runs, so
// it has to stay callable until replaced; installing null takes it out again.
void settings_item_index_install(int32_t (*current_item)())
{
    g_current_item = current_item;
}

bool settings_item_index_installed()
{
    return g_current_item != nullptr;
}

// The job's copy is the current setting; the batch item the queue is on lays its own options
// over it when its modified setting loads (an item without one leaves the copy as it is).
void settings_apply_item_override()
{
    // This has to come first. The job copy may still hold an earlier item's options, and since the
    // overlay switches nothing off, they would otherwise stay on in this job.
    g_settings_process = g_settings_current;
    if (!g_current_item)
        return;
    const int32_t item = g_current_item();
    // A negative index never reaches the loader. The overlay reads g_settings_item, so it runs
    // only when the load for this item returned 0; after any other result the job keeps the plain
    // current setting.
    if (item >= 0 && settings_load_item_modified(item) == 0)
        settings_apply_present_options();
}
