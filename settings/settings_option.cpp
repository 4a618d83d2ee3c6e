/*
 * Reads and writes single option switches in the three setting copies, answers which crop is in
 * force, and holds the table that ties (group, item) pairs to element paths. The crop functions
 * share one lookup that tries the batch item's copy before the current one and does not consult
 * the job copy. The settings parser walks the table once, when constructed, to build its path map.
 * After reading a document it calls the last function here if option (5, 10) got no state of its
 * own.
 */
#include "settings/settings_option.h"

#include <iterator>

bool settings_option_is_on(uint8_t selector, uint8_t group, uint8_t item)
{
    return settings_copy_by_selector(selector).option_is_on(group, item);
}

void settings_option_set(uint8_t selector, uint8_t group, uint8_t item, uint8_t on)
{
    settings_copy_by_selector(selector).option_set(group, item, on != 0 ? 1 : 0);
}

namespace {

// Option (3, 2) is also the pair that the element table below and the crop row of the overlay use,
// so a renumbering has to change all three together.
constexpr uint8_t crop_group = 3;
constexpr uint8_t crop_item = 2;

// The copy whose crop is in force: the batch item's when its crop option is on, else the
// current one when its crop option is on, else none.
const settings_record* crop_source()
{
    // The item's crop hides the current one completely: with both on, no value of the current copy
    // shows through. With the item's option off, its stored rectangle is ignored whatever numbers
    // it holds.
    if (g_settings_item.option_is_on(crop_group, crop_item))
        return &g_settings_item;
    if (g_settings_current.option_is_on(crop_group, crop_item))
        return &g_settings_current;
    return nullptr;
}

}  // namespace

bool settings_crop_is_on()
{
    return crop_source() != nullptr;
}

// A result of 0 covers two cases: no copy crops, or the copy that crops stores type 0.
// settings_crop_is_on tells them apart.
uint8_t settings_crop_type()
{
    const settings_record* r = crop_source();
    return r ? r->video_process_crop_type : 0;
}

// Makes the same lookup as settings_crop_type, so type and rectangle come from one record as long
// as no crop option changes between the two calls.
bool settings_crop_rect(settings_crop_insets& out)
{
    const settings_record* r = crop_source();
    if (!r)
        return false;
    out.top = r->video_process_crop_coordinates_top;
    out.left = r->video_process_crop_coordinates_left;
    out.bottom = r->video_process_crop_coordinates_bottom;
    out.right = r->video_process_crop_coordinates_right;
    return true;
}

namespace {

// Each macro derives the item and the path from one stream number, so the two cannot drift apart:
// REAL_VIDEO(8) is item 23 + 8 - 1 = 30 and ends in "stream8>". The argument has to be a literal
// number, since #n turns its text into a string and a constant's name would land in the path.
#define REAL_VIDEO(n) {5, 23 + n - 1, "video_encode>real>surestream>stream" #n ">"}
// Streams 1 to 5 take items 33 to 37; a sixth would collide with the separate row (5, 38).
#define WM_VIDEO(n) {5, 33 + n - 1, "video_encode>windows_media>intelligent_stream>stream" #n ">"}
#define REAL_AUDIO(n) {8, 10 + n - 1, "audio_encode>real>surestream>stream" #n ">"}
// The offset is 5 + n because items 1 to 5 are the fixed metadata texts: entry 1 is item 6 and
// entry 20 is item 25, the same range the overlay walks.
#define META_OTHER(n) {11, 5 + n, "metadata>other" #n ">"}

// Paths have to be unique and end in '>'. The parser keys its map by path, so a repeated one would
// keep only the last row, and it matches by adding '>' after each element name. A row with a null
// path is left out of that map but still counts as an option here. Numbers may have gaps, such as
// (1, 13) or all of group 7.
constexpr settings_option_element elements[] = {
    // 1: output
    {1, 2, "output>real>player_compatibility>"},
    {1, 3, "output>real>stream_media>"},
    {1, 4, "output>file_suffix>"},
    {1, 5, "output>quicktime>flatten>"},
    {1, 6, "output>quicktime>prepare_for_streaming_server>"},
    {1, 7, "output>quicktime>compress_header>"},
    {1, 8, "output>real>perfectplay>"},
    {1, 9, "output>real>selective_record>"},
    {1, 10, "output>real>mobile_play>"},
    {1, 11, "output>real>create_ram_file>"},
    {1, 12, "output>quicktime>options>"},
    {1, 14, "output>create_html>"},
    {1, 15, "output>quicktime>streaming_server_path>"},
    {1, 16, "output>avi>interleave>"},
    {1, 18, "output>windows_media>create_wmx_file>"},
    {1, 19, "output>quicktime>disable_save>"},
    {1, 20, "output>quicktime>autoplay>"},
    {1, 21, "output>mpeg>multiplexed>"},
    {1, 22, "output>mpeg>vcd_compatible>"},
    // 2: tracks
    {2, 1, "tracks>flatten_only>"},
    {2, 2, "tracks>video>"},
    {2, 3, "tracks>audio>"},
    {2, 4, "tracks>text>"},
    {2, 5, "tracks>sprite>"},
    {2, 6, "tracks>threeD>"},
    {2, 7, "tracks>music>"},
    {2, 8, "tracks>mpeg>"},
    {2, 9, "tracks>timecode>"},
    {2, 10, "tracks>other1>"},
    {2, 11, "tracks>other2>"},
    {2, 12, "tracks>avi_video>"},
    {2, 13, "tracks>asf_video1>"},
    {2, 14, "tracks>avi_audio>"},
    // 3: video processing
    {3, 1, "video_encode>format>"},
    {3, 2, "video_process>crop>"},
    {3, 3, "video_process>display_size>"},
    {3, 4, "video_process>deinterlace>"},
    {3, 5, "video_process>telecine>"},
    {3, 6, "video_process>blur>"},
    {3, 7, "video_process>sharpen>"},
    {3, 8, "video_process>noise_reduction>"},
    {3, 9, "video_process>static_mask>"},
    {3, 10, "video_process>watermark>"},
    {3, 11, nullptr},  // switched on by some stock settings
    // 4: video adjustments
    {4, 1, "video_process>gamma>"},
    {4, 2, "video_process>brightness>"},
    {4, 3, "video_process>contrast>"},
    {4, 4, "video_process>black_restore>"},
    {4, 5, "video_process>white_restore>"},
    {4, 6, "video_process>hue>"},
    {4, 7, "video_process>saturation>"},
    {4, 8, "video_process>quicktime_effects>"},
    // 5: video encoding
    {5, 2, "video_encode>color_depth>"},
    {5, 3, "video_encode>spatial_quality>"},
    {5, 4, "video_encode>temporal_quality>"},
    {5, 5, "video_encode>avid_options>"},
    {5, 8, "video_encode>frame_rate>"},
    {5, 9, "video_encode>frame_mode>"},
    {5, 10, nullptr},  // follows (5, 17): see settings_option_follow_shared
    {5, 11, "video_encode>quicktime>sorenson>block_refresh>"},
    {5, 12, "video_encode>quicktime>sorenson>minimum_quality>"},
    {5, 13, "video_encode>security_protection>"},
    {5, 14, "video_encode>compare_uncompressed_frames>"},
    {5, 15, "video_encode>quicktime>data_rate>"},
    {5, 16, "video_encode>quicktime>options>"},
    {5, 17, "video_encode>keyframes>"},
    {5, 18, "video_encode>video_data>"},
    {5, 21, "video_encode>mpeg>video_buffer_verifier>"},
    {5, 22, nullptr},  // read by the settings summary
    REAL_VIDEO(1), REAL_VIDEO(2), REAL_VIDEO(3), REAL_VIDEO(4),
    REAL_VIDEO(5), REAL_VIDEO(6), REAL_VIDEO(7), REAL_VIDEO(8),
    {5, 31, "video_encode>real>vbr>"},
    WM_VIDEO(1), WM_VIDEO(2), WM_VIDEO(3), WM_VIDEO(4), WM_VIDEO(5),
    {5, 38, "video_encode>mpeg>group_of_pictures>new_gop_on_scene>"},
    {5, 39, "video_encode>mpeg>group_of_pictures>open_gop>"},
    {5, 40, "video_encode>mpeg>chroma_format>"},
    {5, 41, "video_encode>mpeg>sequence_header_frequency>"},
    // 6: Sorenson Video
    {6, 1, "video_encode>quicktime>sorenson>faster_encoding>"},
    {6, 2, "video_encode>quicktime>sorenson>temporal_scalability>"},
    {6, 3, "video_encode>quicktime>sorenson>media_key>"},
    {6, 4, "video_encode>quicktime>sorenson>watermark>"},
    {6, 5, "video_encode>quicktime>sorenson>image_smoothing>"},
    {6, 6, "video_encode>quicktime>sorenson>quicktime_options>"},
    // 8: audio
    {8, 2, "audio_encode>sample_rate>"},
    {8, 3, "audio_encode>sample_depth>"},
    {8, 4, nullptr},  // the audio data rate, carried over by the item overlay
    {8, 5, "audio_encode>stereo>"},
    {8, 9, "audio_encode>speed_vs_quality>"},
    REAL_AUDIO(1), REAL_AUDIO(2), REAL_AUDIO(3), REAL_AUDIO(4),
    REAL_AUDIO(5), REAL_AUDIO(6), REAL_AUDIO(7), REAL_AUDIO(8),
    {8, 18, "audio_encode>dv_locked>"},
    {8, 19, "audio_encode>quicktime>options>"},
    {8, 20, "audio_process>volume>"},
    {8, 21, "audio_process>low_pass>"},
    {8, 22, "audio_process>high_pass>"},
    {8, 23, "audio_process>noise_removal>"},
    {8, 24, "audio_process>dynamic_range>"},
    {8, 25, "audio_process>noise_gate>"},
    {8, 26, "audio_process>notch>"},
    {8, 27, "audio_process>reverb>"},
    // 9: begin and end
    {9, 1, "begin_end>video>fade>"},
    {9, 2, "begin_end>audio>fade>"},
    {9, 3, nullptr},  // the hold values; read by the media layer and the settings summary
    {9, 4, "begin_end>video>high_quality_frames>"},
    {9, 5, "begin_end>end_frame_link>"},
    {9, 6, "begin_end>in_point>"},
    {9, 7, "begin_end>out_point>"},
    // 10: QuickTime alternates
    {10, 1, "output>quicktime>alternate>connection>"},
    {10, 2, "output>quicktime>alternate>language>"},
    {10, 3, "output>quicktime>alternate>platform>"},
    {10, 4, "output>quicktime>alternate>quality>"},
    {10, 5, "output>quicktime>alternate>processor>"},
    {10, 6, "output>quicktime>alternate>version>"},
    {10, 7, "output>quicktime>alternate>custom_path>"},
    {10, 8, "output>quicktime>alternate>fallback>"},
    // 11: metadata
    {11, 1, "metadata>title>"},
    {11, 2, "metadata>author>"},
    {11, 3, "metadata>copyright>"},
    {11, 4, "metadata>album>"},
    {11, 5, "metadata>software>"},
    META_OTHER(1), META_OTHER(2), META_OTHER(3), META_OTHER(4), META_OTHER(5),
    META_OTHER(6), META_OTHER(7), META_OTHER(8), META_OTHER(9), META_OTHER(10),
    META_OTHER(11), META_OTHER(12), META_OTHER(13), META_OTHER(14), META_OTHER(15),
    META_OTHER(16), META_OTHER(17), META_OTHER(18), META_OTHER(19), META_OTHER(20),
};

#undef REAL_VIDEO
#undef WM_VIDEO
#undef REAL_AUDIO
#undef META_OTHER

}  // namespace

const settings_option_element* settings_option_elements()
{
    return elements;
}

int32_t settings_option_elements_count()
{
    // Rows with a null path are counted too: 151 with an element and 5 without make 156.
    return static_cast<int32_t>(std::size(elements));
}

const char* settings_option_element_of(uint8_t group, uint8_t item)
{
    for (const settings_option_element& e : elements)
        if (e.group == group && e.item == item)
            return e.element;
    return nullptr;
}

void settings_option_follow_shared(settings_record& record)
{
    // The list is searched directly because option_is_on yields only a bool, which cannot tell an
    // option that is off from one the record does not hold.
    const settings_option* list = record.options();
    for (int32_t i = 0; i < record.option_count(); ++i) {
        if (list[i].group == 5 && list[i].item == 17) {
            // With (5, 17) present and off, (5, 10) is switched off as well. Returning right after
            // the call means the list pointer is not used again once option_set may have changed
            // the list.
            record.option_set(5, 10, list[i].on);
            return;
        }
    }
}
