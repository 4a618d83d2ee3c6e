/*
 * Turns a raw fixed-offset settings record into a settings_record, driven by constant tables
 * rather than code for each field. A 5,112-byte record goes straight to
 * settings_convert_old_fields, which copies the table rows and then works out the few values that
 * are not plain copies. A 3,056-byte record first passes through a 5,112-byte buffer:
 * settings_old_set_defaults has to fill it before settings_upgrade_3056_fields lays the older
 * values over it. Key paths are looked up on first use and kept in a function-local table shared
 * by later conversions. The functions take bare pointers, so callers must pass buffers of the full
 * layout size.
 */
#include "settings/settings_old_layout.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/kx_require.h"
#include "base/tenk.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"

namespace {

// The member may be an array element, as in output_quicktime_autoplay_after[0]; its constant
// subscript becomes part of the offset.
#define OLD_MEMBER(member) static_cast<int32_t>(offsetof(settings_record, member))
// declval stands inside sizeof, so no record is built, and the size of a reference is that of the
// member it refers to. A U row is therefore exactly as wide as its destination.
#define OLD_SIZE(member) static_cast<int32_t>(sizeof(std::declval<settings_record&>().member))

// A value of the layout that a key path names; its size is the layout's (checked against the
// field table by the tests).
#define K(at, size, path) settings_old_row{at, size, path, 0, settings_conv::block}
// A value no key path carries, copied into the record member as the converter kind says.
#define U(at, member, conv) settings_old_row{at, OLD_SIZE(member), nullptr, OLD_MEMBER(member), settings_conv::conv}

// Each stream takes eight bytes, the codec first and the flavor four bytes later: stream 2 at 2760
// gives rows at 2760 and 2764. #n turns the stream number into a literal that joins its neighbours
// into one key path.
#define REAL_AUDIO_STREAM(n, at)                                              \
    K(at, 4, "audio_encode>real>surestream>stream" #n ">codec<"),             \
    K(at + 4, 4, "audio_encode>real>surestream>stream" #n ">flavor<")
// The same eight-byte pairs as for audio, but starting at 3026, which is not a multiple of four,
// so these values cannot be assumed aligned for a direct 32-bit load.
#define REAL_VIDEO_STREAM(n, at)                                              \
    K(at, 4, "video_encode>real>surestream>stream" #n ">codec<"),             \
    K(at + 4, 4, "video_encode>real>surestream>stream" #n ">flavor<")
// The bitrates lie apart from the codec pairs in an array of their own, four bytes per stream:
// 3076 for stream 1, 3080 for stream 2, up to 3096 for stream 6.
#define REAL_VIDEO_BITRATE_AT(n, at) K(at, 4, "video_encode>real>surestream>stream" #n ">bitrates<")
// This array starts at 3100, directly behind the last bitrate (3096 + 4), with the same step of
// four bytes.
#define REAL_VIDEO_MAX_FPS_AT(n, at) K(at, 4, "video_encode>real>surestream>stream" #n ">max_fps<")

// The values of the 5,112-byte layout that are copied as they are, in offset order. The title
// (193 or 840), the first free metadata entry (321), the image size (2124, 2186, 2190), the
// noise-reduction amount (2160), the sample rate (2732) and the key-frame interval (3138) are
// worked out by the steps after the copy.
constexpr settings_old_row layout_rows[] = {
    K(0, 1, "output>format>name<"),
    K(1, 32, "output>subformat>value<"),
    K(33, 32, "output>file_suffix>value<"),
    K(65, 128, "metadata>copyright>value<"),
    K(456, 1, "output>create_html>add_controller<"),
    K(458, 1, "output>create_html>autoplay<"),
    K(459, 1, "output>create_html>loop<"),
    K(460, 128, "output>create_html>label_text<"),
    K(588, 128, "output>real>html_alt>text<"),
    K(783, 1, "output>quicktime>export>procedural<"),
    U(817, output_quicktime_autoplay_after[0], int_u8),
    K(820, 4, "output>quicktime>poster_frame>codec<"),
    K(824, 4, "output>quicktime>poster_frame>codec_mfg<"),
    K(828, 4, "output>quicktime>poster_frame>quality<"),
    K(836, 1, "output>real>compatibility>version<"),
    K(839, 1, "output>real>stream_media>tracks<"),
    K(904, 65, "metadata>author>value<"),
    K(969, 67, "output>set_server_url>value<"),
    K(1036, 4, "output>avi>interleave>type<"),
    K(1040, 1, "output>mp3>private_use<"),
    K(1041, 1, "output>mp3>copyrighted<"),
    K(1042, 1, "output>mp3>original_copy<"),
    K(1044, 1, "output>quicktime>autoplay>mode<"),
    K(1045, 1, "output>set_server_url>override_default<"),
    K(1288, 4, "output>quicktime>alternate>connection>speed<"),
    K(1292, 4, "output>quicktime>alternate>language>name<"),
    K(1296, 4, "output>quicktime>alternate>platform>operating_system<"),
    K(1300, 4, "output>quicktime>alternate>quality>value<"),
    K(1304, 256, "output>quicktime>alternate>custom_path>location<"),
    K(1560, 2, "output>quicktime>alternate>processor>speed<"),
    K(1562, 2, "output>quicktime>alternate>rating>value<"),
    K(1568, 4, "output>quicktime>alternate>version>number<"),
    K(1824, 1, "tracks>video_tracks>action<"),
    K(1825, 1, "tracks>audio_tracks>action<"),
    K(1826, 1, "tracks>text_tracks>action<"),
    K(1828, 1, "tracks>sprite>action<"),
    K(1829, 1, "tracks>threed>action<"),
    K(1830, 1, "tracks>music>action<"),
    K(1831, 1, "tracks>mpeg>action<"),
    K(1832, 1, "tracks>timecode_tracks>action<"),
    K(1833, 1, "tracks>other_tracks_1>action<"),
    K(1836, 4, "tracks>other_tracks_1>type<"),
    K(1840, 1, "tracks>other_tracks_2>action<"),
    K(1844, 4, "tracks>other_tracks_2>type<"),
    K(1848, 1, "output>quicktime>video_track>high_quality<"),
    K(1849, 1, "tracks>video_tracks>preload<"),
    K(1850, 1, "tracks>audio_tracks>preload<"),
    K(1851, 1, "tracks>text_tracks>preload<"),
    K(1852, 1, "tracks>sprite>preload<"),
    K(1853, 1, "tracks>threeD>preload<"),
    K(1854, 1, "tracks>music>preload<"),
    K(1855, 1, "tracks>mpeg>preload<"),
    K(1856, 1, "tracks>timecode>preload<"),
    K(1857, 1, "tracks>other_tracks_1>preload<"),
    K(1858, 1, "tracks>other_tracks_2>preload<"),
    K(2116, 2, "video_encode>image_size>scale_quality<"),
    K(2118, 2, "video_process>blur>type<"),
    K(2120, 2, "video_process>sharpen>mode<"),
    K(2122, 1, "video_process>deinterlace>type<"),
    K(2124, 2, "video_encode>display_size>height<"),
    K(2126, 2, "video_encode>display_size>width<"),
    K(2128, 2, "video_process>crop>coordinates>top<"),
    K(2130, 2, "video_process>crop>coordinates>left<"),
    K(2132, 2, "video_process>crop>coordinates>bottom<"),
    K(2134, 2, "video_process>crop>coordinates>right<"),
    K(2136, 1, "video_process>crop>type<"),
    K(2139, 1, "video_process>noise_reduction>type<"),
    U(2144, video_process_noise_reduction_after_type[2], int_u32),
    K(2156, 4, "video_process>blur>radius<"),
    K(2160, 4, "video_process>blur>amount<"),
    K(2164, 4, "video_process>sharpen>radius<"),
    K(2168, 4, "video_process>sharpen>amount<"),
    K(2173, 1, "video_process>still_source>type<"),
    K(2174, 1, "video_process>still_source>count<"),
    K(2175, 1, "video_encode>ntsc_or_pal>format<"),
    K(2176, 1, "video_process>deinterlace>intelecine<"),
    K(2180, 4, "video_encode>mpeg>mpeg-1>aspect_ratio<"),
    K(2184, 2, "video_encode>mpeg>mpeg-2>aspect_ratio<"),
    K(2186, 2, "video_encode>image_size>height<"),
    K(2188, 2, "video_encode>image_size>width<"),
    K(2190, 1, "video_encode>display_size>display_at<"),
    K(2444, 2, "video_process>gamma>amount<"),
    K(2446, 2, "video_process>brightness>amount<"),
    K(2448, 2, "video_process>contrast>amount<"),
    K(2450, 2, "video_process>black_restore>amount<"),
    K(2452, 2, "video_process>white_restore>amount<"),
    K(2454, 2, "video_process>hue>amount<"),
    K(2456, 2, "video_process>saturation>amount<"),
    K(2458, 2, "video_process>black_restore>smoothness<"),
    K(2460, 2, "video_process>white_restore>smoothness<"),
    // The four "enabled" flags and the four "type" values of the QuickTime effects.
    U(2462, video_process_quicktime_effects_enabled, block),
    U(2466, video_process_quicktime_effects_type, block),
    K(2728, 4, "audio_encode>quicktime>codec<"),
    K(2736, 2, "audio_encode>sample_depth>bits<"),
    K(2738, 1, "audio_encode>stereo>on<"),
    K(2740, 2, "audio_process>volume>type<"),
    K(2742, 2, "audio_process>volume>volume_percent<"),
    // Streams 7 and 8 keep their values.
    REAL_AUDIO_STREAM(1, 2752), REAL_AUDIO_STREAM(2, 2760), REAL_AUDIO_STREAM(3, 2768),
    REAL_AUDIO_STREAM(4, 2776), REAL_AUDIO_STREAM(5, 2784), REAL_AUDIO_STREAM(6, 2792),
    K(2800, 4, "audio_encode>data_rate>bits_per_second<"),
    K(2804, 4, "audio_encode>windows_media>codec<"),
    K(2808, 1, "audio_process>volume>normalize_percent<"),
    K(2812, 4, "audio_process>high_pass>limit<"),
    K(2816, 4, "audio_process>low_pass>limit<"),
    K(2820, 1, "audio_process>noise_removal>type<"),
    U(2821, audio_process_noise_removal_after_type, int_u8),
    K(2822, 1, "audio_process>noise_removal>threshold<"),
    K(2823, 1, "audio_process>dynamic_range>min_amplitude<"),
    K(2824, 1, "audio_process>dynamic_range>max_amplitude<"),
    K(2825, 1, "audio_process>dynamic_range>lookahead<"),
    K(2826, 1, "audio_process>noise_gate>type<"),
    K(2827, 1, "audio_process>noise_gate>threshold<"),
    K(2828, 4, "audio_process>noise_gate>min_duration<"),
    K(2832, 1, "audio_process>notch>kind<"),
    K(2836, 4, "audio_process>notch>center<"),
    K(2840, 4, "audio_process>notch>width<"),
    U(2844, audio_process_notch_after_width, int_u8),
    K(2848, 4, "audio_process>notch>overtones<"),
    U(2852, audio_process_notch_after_overtones, int_u8),
    K(2853, 1, "audio_process>reverb>kind<"),
    K(2854, 1, "audio_process>reverb>decay<"),
    K(2855, 1, "audio_process>reverb>mix<"),
    K(2856, 4, "audio_encode>quicktime>qdesign_music>attack_sensitivity<"),
    K(2860, 2, "audio_encode>quicktime>qdesign_music>spectral_emphasis<"),
    K(2862, 2, "audio_encode>quicktime>qdesign_music>spectral_spread<"),
    K(2864, 2, "audio_encode>quicktime>qdesign_music>optimize_mode<"),
    K(2866, 2, "audio_encode>quicktime>qdesign_music>optimize<"),
    K(2868, 2, "audio_encode>quicktime>purevoice>mode<"),
    K(2870, 2, "audio_encode>quicktime>purevoice>stream_format<"),
    K(2872, 1, "audio_encode>speed_vs_quality>mode<"),
    K(2874, 2, "audio_encode>mp3>joint_stereo<"),
    K(2880, 1, "audio_process>dynamic_range>type<"),
    K(2944, 4, "video_encode>quicktime>codec>type<"),
    K(2948, 4, "video_encode>quicktime>codec>manufacturer<"),
    K(2952, 2, "video_encode>depth>value<"),
    K(2956, 4, "video_encode>data_rate>bytes_per_second<"),
    K(2960, 1, "video_encode>data_rate>mode<"),
    K(2964, 4, "video_encode>data_rate>size<"),
    K(2968, 1, "video_encode>quicktime>data_rate>vbr>peak_limit<"),
    K(2972, 4, "video_encode>quicktime>data_rate>vbr>peak_bytes_per_second<"),
    K(2976, 4, "video_encode>frame_rate>value<"),
    K(2980, 4, "video_encode>quicktime>spatial_quality>value<"),
    K(2984, 4, "video_encode>quicktime>temporal_quality>value<"),
    K(2988, 1, "video_encode>frame_rate>long_frames<"),
    K(2990, 2, "video_encode>keyframes>type<"),
    K(2992, 4, "video_encode>keyframes>frequency<"),
    K(2998, 2, "video_encode>keyframes>natural<"),
    K(3000, 1, "video_encode>dither>mode<"),
    K(3001, 1, "video_encode>dither>percent<"),
    K(3004, 2, "video_encode>quicktime>data_rate>mode<"),
    U(3008, video_encode_quicktime_data_rate_after, int_s16),
    K(3024, 1, "video_encode>real>video_prefs>quality<"),
    REAL_VIDEO_STREAM(1, 3026), REAL_VIDEO_STREAM(2, 3034), REAL_VIDEO_STREAM(3, 3042),
    REAL_VIDEO_STREAM(4, 3050), REAL_VIDEO_STREAM(5, 3058), REAL_VIDEO_STREAM(6, 3066),
    REAL_VIDEO_BITRATE_AT(1, 3076), REAL_VIDEO_BITRATE_AT(2, 3080), REAL_VIDEO_BITRATE_AT(3, 3084),
    REAL_VIDEO_BITRATE_AT(4, 3088), REAL_VIDEO_BITRATE_AT(5, 3092), REAL_VIDEO_BITRATE_AT(6, 3096),
    REAL_VIDEO_MAX_FPS_AT(1, 3100), REAL_VIDEO_MAX_FPS_AT(2, 3104), REAL_VIDEO_MAX_FPS_AT(3, 3108),
    REAL_VIDEO_MAX_FPS_AT(4, 3112), REAL_VIDEO_MAX_FPS_AT(5, 3116), REAL_VIDEO_MAX_FPS_AT(6, 3120),
    K(3124, 1, "video_encode>real>video_prefs>favor_audio<"),
    K(3125, 1, "video_encode>quicktime>sorenson>temporal_scalability>on<"),
    K(3128, 4, "video_encode>quicktime>sorenson>bit_rate_control>accuracy<"),
    K(3132, 1, "video_encode>quicktime>sorenson>watermark>where<"),
    K(3134, 2, "video_encode>quicktime>sorenson>watermark>offset<"),
    K(3136, 2, "video_encode>quicktime>sorenson>watermark>opacity<"),
    K(3140, 2, "video_encode>mpeg>video_buffer_verifier>value<"),
    K(3142, 2, "video_encode>mpeg>speed_vs_quality>mode<"),
    K(3144, 4, "video_encode>avi>codec<"),
    K(3152, 2, "video_encode>keyframes>size<"),
    K(3156, 4, "video_encode>quicktime>sorenson>block_refresh>frames<"),
    K(3160, 2, "video_encode>min_quality>value<"),
    K(3162, 1, "video_encode>quicktime>sorenson>options>frame_drop<"),
    K(3412, 1, "begin_end>video>fade>in<"),
    K(3413, 1, "begin_end>video>fade>out<"),
    K(3414, 2, "begin_end>video>fade>from_color<"),
    K(3416, 6, "begin_end>video>fade>from_color_rgb<"),
    K(3422, 2, "begin_end>video>fade>to_color<"),
    K(3424, 6, "begin_end>video>fade>to_color_rgb<"),
    K(3432, 4, "begin_end>video>fade>in_duration<"),
    K(3436, 4, "begin_end>video>fade>out_duration<"),
    K(3440, 1, "begin_end>audio>fade>in<"),
    K(3441, 1, "begin_end>audio>fade>out<"),
    K(3444, 4, "begin_end>audio>fade>in_duration<"),
    K(3448, 4, "begin_end>audio>fade>out_duration<"),
    U(3452, begin_end_hold_first, int_u8),
    U(3453, begin_end_hold_last, int_u8),
    U(3456, begin_end_hold_first_duration, int_s32),
    U(3460, begin_end_hold_last_duration, int_s32),
    K(3464, 1, "begin_end>video>high_quality_frames>first<"),
    K(3465, 1, "begin_end>video>high_quality_frames>last<"),
    K(3466, 512, "begin_end>end_frame_link>url<"),
    K(3980, 4, "begin_end>video>high_quality_frames>quality<"),
    K(3984, 1, "begin_end>video>high_quality_frames>type<"),
    U(4244, palette_kind, int_s16),
    U(4246, palette_colors, int_s16),
    U(4248, palette_flag, int_u8),
    U(4249, palette_after_flag, int_u8),
    U(4252, palette_buffer_value, int_s32),
    U(4256, palette_block_byte, int_u8),
    U(4257, palette_block_text, text),
    K(4568, 4, "video_encode>windows_media>intelligent_stream>stream1>bitrate<"),
};

#undef K
#undef U

// A run of the 3,056-byte layout and its place in the 5,112-byte one; a text run copies one
// text of at most `length` characters and its terminator.
struct upgrade_run {
    int32_t from;
    int32_t to;
    // For a text this leaves out the terminator, so 127 stands for a 128-byte place in the target.
    int32_t length;
    // A text run stops at the terminator it finds, so stray bytes behind a short text are not
    // carried over; a plain run copies every byte.
    bool text;
};

// The layouts differ in their gaps and order, so each run covers a stretch that is arranged alike
// in both: {2116, 3412, 572} moves bytes 2116 to 2687 up by 1,296. The targets do not overlap, so
// the order of the runs does not matter; a new run has to keep it that way. Places no run reaches,
// such as the RealAudio streams at 2752 to 2799, keep their defaults.
constexpr upgrade_run upgrade_runs[] = {
    {0, 0, 33, false},        {33, 33, 31, true},       {65, 65, 127, true},      {193, 193, 127, true},
    {321, 321, 127, true},    {449, 449, 11, false},    {460, 460, 127, true},    {588, 588, 127, true},
    {782, 840, 63, true},     {846, 904, 64, true},     {910, 782, 4, false},     {1168, 1288, 16, false},
    {1184, 1304, 255, true},  {1696, 1824, 35, false},  {1752, 2116, 20, false},  {1773, 2136, 6, false},
    {1780, 2144, 28, false},  {1809, 2172, 5, false},   {1816, 2180, 6, false},   {1844, 2444, 26, false},
    {1896, 2728, 16, false},  {1952, 2800, 4, false},   {1960, 2808, 12, false},  {1972, 2856, 8, false},
    {1984, 2866, 4, false},   {1996, 2944, 4, false},   {2000, 2952, 24, false},  {2028, 2980, 20, false},
    {2048, 3004, 4, false},   {2070, 3125, 1, false},   {2072, 3128, 4, false},   {2076, 3000, 3, false},
    {2079, 3132, 1, false},   {2080, 3134, 4, false},   {2084, 2948, 4, false},   {2088, 2976, 4, false},
    {2096, 3138, 6, false},   {2116, 3412, 572, false}, {2689, 3984, 1, false},   {2720, 4244, 13, false},
    {2733, 4257, 31, true},
};

// Runs at compile time, so a wrong offset in the table stops the build instead of writing past a
// buffer during a conversion.
consteval bool runs_fit()
{
    for (const upgrade_run& r : upgrade_runs) {
        // A text needs one byte more than its length for the terminator: {846, 904, 64, true}
        // fills the 65 bytes from 904 to 968.
        const int32_t room = r.text ? r.length + 1 : r.length;
        if (r.from + room > settings_old_3056_size || r.to + room > settings_old_5112_size)
            return false;
    }
    return true;
}
static_assert(runs_fit(), "an upgrade run leaves one of the layouts");

// Covers the rows of the table; the offsets that settings_convert_old_fields and convert_metadata
// read directly are not rows and have to be checked by hand when they change.
consteval bool rows_fit()
{
    for (const settings_old_row& r : layout_rows)
        if (r.at < 0 || r.at + r.size > settings_old_5112_size)
            return false;
    return true;
}
static_assert(rows_fit(), "a value lies outside the 5,112-byte layout");

// The defaults of the 5,112-byte layout that a 3,056-byte record does not carry.
struct old_default {
    int32_t at;
    int32_t width;  // 1, 2 or 4 bytes, little-endian
    // Holds the raw bits to store, so a float is given as its 32-bit pattern and a four-character
    // type through code().
    uint32_t value;
};

// The array type takes exactly four characters and the terminator, so a literal that is too short
// or too long does not compile.
constexpr uint32_t code(const char (&c)[5])
{
    return tb_fourcc(c);
}

// The value at 2190 matters beyond its own field. No upgrade run carries an image size to 2186 and
// 2188, so those stay zero; the 1 at 2190 makes convert_image_size take the display size instead.
constexpr old_default defaults[] = {
    {0, 1, 1},                               // output QuickTime
    {817, 1, 1},
    {820, 4, code("jpeg")},                  // the poster frame: Photo-JPEG by Apple, quality 768
    {824, 4, code("appl")},
    {828, 4, 768},
    {836, 1, 6},
    {839, 1, 3},
    {1036, 4, 3},
    {1044, 1, 1},
    {1560, 2, 200},
    {1562, 2, 1},
    {1568, 4, 3},
    {2190, 1, 1},
    {2752, 4, code("sipr")}, {2756, 4, 0}, {2760, 4, code("sipr")}, {2764, 4, 1},
    {2768, 4, code("sipr")}, {2772, 4, 1}, {2776, 4, code("cook")}, {2780, 4, 2},
    {2784, 4, code("cook")}, {2788, 4, 5}, {2792, 4, code("cook")}, {2796, 4, 11},
    {2804, 4, 1},
    {2820, 1, 1},
    {2822, 1, 5},
    {2823, 1, 20}, {2824, 1, 70}, {2825, 1, 40},
    {2826, 1, 1}, {2827, 1, 25},
    {2828, 4, 0x3E4CCCCD},                   // 0.2 as a 32-bit float
    {2832, 1, 1}, {2836, 4, 60}, {2840, 4, 10},
    {2848, 4, 1},
    {2853, 1, 1}, {2854, 1, 70}, {2855, 1, 10},
    {2864, 2, 27},
    {2872, 1, 5},
    {2880, 1, 3},
    {3024, 1, 1},
    {3026, 4, code("RV20")}, {3030, 4, 1}, {3034, 4, code("RV20")}, {3038, 4, 1},
    {3042, 4, code("RV20")}, {3046, 4, 1}, {3050, 4, code("RV20")}, {3054, 4, 1},
    {3058, 4, code("RV20")}, {3062, 4, 1}, {3066, 4, code("RV20")}, {3070, 4, 1},
    {3076, 4, 13}, {3080, 4, 28}, {3084, 4, 35}, {3088, 4, 64}, {3092, 4, 120}, {3096, 4, 200},
    {3100, 4, 1}, {3104, 4, 5}, {3108, 4, 10}, {3112, 4, 15}, {3116, 4, 15}, {3120, 4, 30},
    {3144, 4, 0x64697663},                   // Cinepak: "cvid" with its first character low
    {3152, 2, 100},
    {3156, 4, 0x40800000},                   // 4.0 as a 32-bit float
    {4568, 4, 184320},
};

// Kept out of the table above because that holds numbers of at most four bytes.
constexpr const char real_html_alt_default[] = "Click to launch RealPlayer.";
// Must match the offset of the label's row in layout_rows, whose area is 128 bytes; the text with
// its terminator takes 28.
constexpr int32_t real_html_alt_at = 588;

// Copies a text of at most `area` bytes (stopping at its terminator) into a field of `room`
// bytes, cut to room - 1 characters and terminated.
void copy_text(const uint8_t* from, int32_t area, char* to, int32_t room)
{
    // The area is tested before the byte is read, so a text that fills its area without a
    // terminator is not read past its end. With an area of 128 and a room of 32, at most 31
    // characters are copied. The room must be at least 1, since the terminator is written even for
    // an empty text.
    int32_t n = 0;
    while (n < area && n < room - 1 && from[n] != 0)
        ++n;
    std::memcpy(to, from, static_cast<size_t>(n));
    // Bytes behind the terminator keep what they held before, so a field must be read as a text
    // and not compared as a whole block.
    to[n] = '\0';
}

// Stores a little-endian value of `width` bytes into a record value of the same width.
void store_le(const uint8_t* from, int32_t width, uint8_t* to)
{
    // The value is assembled from little-endian bytes and then stored in the byte order of the
    // host: the bytes 2C 01 become 300 on any machine. memcpy makes the store independent of the
    // alignment of the destination.
    switch (width) {
    case 1:
        *to = *from;
        break;
    case 2: {
        const uint16_t v = get_le16(from);
        std::memcpy(to, &v, 2);
        break;
    }
    case 4: {
        const uint32_t v = get_le32(from);
        std::memcpy(to, &v, 4);
        break;
    }
    default:
        // Reached when a field has a number converter but a width other than 1, 2 or 4, which is
        // an error in the tables and not in the file being read.
        KX_REQUIRE(false, "settings_convert_old_fields: a value of an unknown width");
    }
}

// Copies one value by the converter kind of its record field.
void copy_value(const uint8_t* from, int32_t size, settings_conv conv, int32_t width, uint8_t* to)
{
    // `size` is the room in the old layout and `width` the room in the record; which of them
    // limits the copy depends on the kind.
    switch (conv) {
    case settings_conv::text:
        copy_text(from, size, reinterpret_cast<char*>(to), width);
        break;
    case settings_conv::block:
        // The smaller size bounds the copy, so neither side is overrun. If the record field is the
        // larger one, its remaining bytes keep their former values.
        std::memcpy(to, from, static_cast<size_t>(size < width ? size : width));
        break;
    case settings_conv::color_rgb:
        // Three 16-bit components, each brought into host order on its own; copying the six bytes
        // as a block would leave them little-endian.
        for (int i = 0; i < 3; ++i)
            store_le(from + 2 * i, 2, to + 2 * i);
        break;
    default:
        // Numbers are read with the width of the record field, not the size in the row, so the two
        // must agree: a four-byte field fed from a two-byte row would take in two bytes of the
        // next value.
        store_le(from, width, to);
        break;
    }
}

// The record field of each row, resolved once through the field table.
struct resolved_row {
    int32_t offset;
    // The size of the destination field, which cuts texts and selects how many bytes of a number
    // are read.
    int32_t width;
    settings_conv conv;
};

// Entry i belongs to layout_rows[i], and settings_convert_old_fields walks both by the same index.
// The pointer stays valid because the table has static storage.
const resolved_row* resolved_rows()
{
    // Built during the first call and reused afterwards, so the search by key path is not repeated
    // for each record. The language makes this initialization happen once even when threads arrive
    // together.
    static const auto table = [] {
        std::array<resolved_row, std::size(layout_rows)> out{};
        for (size_t i = 0; i < std::size(layout_rows); ++i) {
            const settings_old_row& r = layout_rows[i];
            // A U row already names its destination. In a K row the member offset 0 and the block
            // converter are placeholders that must not be used, so they are replaced by what the
            // field table says.
            if (!r.key_path) {
                out[i] = {r.member, r.size, r.conv};
                continue;
            }
            const settings_field* f = settings_field_find(r.key_path);
            // A path that is renamed in the field table but not in layout_rows is caught here, on
            // the first conversion, whatever the record contains.
            KX_REQUIRE(f != nullptr, "settings_convert_old_fields: a key path of the old layout is not in the table");
            out[i] = {f->offset, f->width, f->conv};
        }
        return out;
    }();
    return table.data();
}

// Reinterprets the 16 bits as signed, so the stored value 0xFFFE reads as -2 and not 65534.
int16_t get_s16(const uint8_t* p)
{
    return static_cast<int16_t>(get_le16(p));
}

float get_float(const uint8_t* p)
{
    const uint32_t bits = get_le32(p);
    float v = 0;
    // Copies the bit pattern instead of converting the number: 0x40800000 becomes 4.0, where a
    // cast would give 1082130432.
    std::memcpy(&v, &bits, 4);
    return v;
}

// The image size by the display choice: the display size, three quarters of it, half of it,
// or the stored image size.
void convert_image_size(settings_record& record)
{
    // Reads the display size from the record, so the row copy must have run before. The 32-bit
    // locals leave room for the multiplication by three below.
    const int32_t h = record.video_encode_display_size_height;
    const int32_t w = record.video_encode_display_size_width;
    switch (record.video_encode_display_size_display_at) {
    case 1:
        record.video_encode_image_size_height = static_cast<int16_t>(h);
        record.video_encode_image_size_width = static_cast<int16_t>(w);
        break;
    case 2:
        // Multiplying before dividing keeps the precision: a display size of 640 by 480 gives 480
        // by 360, and a height of 405 gives 303 because the fraction is dropped. Dividing first
        // would turn 405 into 101 and then 303, but 406 into 303 instead of 304.
        record.video_encode_image_size_height = static_cast<int16_t>(h * 3 / 4);
        record.video_encode_image_size_width = static_cast<int16_t>(w * 3 / 4);
        break;
    case 3:
        // An odd size is rounded toward zero, so a height of 405 gives 202.
        record.video_encode_image_size_height = static_cast<int16_t>(h / 2);
        record.video_encode_image_size_width = static_cast<int16_t>(w / 2);
        break;
    // For any other choice the image size that the row copy took from 2186 and 2188 stands.
    default:
        break;
    }
}

void convert_metadata(const uint8_t* old, settings_record& record)
{
    // The first entry gets its type even when the old text is empty, and both its type and its
    // value replace what the record held there.
    settings_set_text(record.metadata_other[0].type, "information");
    copy_text(old + 321, 128, record.metadata_other[0].value, sizeof record.metadata_other[0].value);
    // The layout has two title places: 64 bytes at 840, used for output format 2, and 128 bytes at
    // 193 for the rest. The format has to be in the record already, which is why this step follows
    // the row copy.
    if (record.output_format == 2)
        copy_text(old + 840, 64, record.metadata_title_value, sizeof record.metadata_title_value);
    else
        copy_text(old + 193, 128, record.metadata_title_value, sizeof record.metadata_title_value);
}

}  // namespace

const settings_old_row* settings_old_rows(int32_t* count)
{
    // The count is optional; a caller that passes null gets the table alone.
    if (count)
        *count = static_cast<int32_t>(std::size(layout_rows));
    return layout_rows;
}

void settings_old_set_defaults(uint8_t* old_5112)
{
    // Clears the whole buffer first, so calling this after the upgrade would wipe the values
    // already lifted.
    std::memset(old_5112, 0, settings_old_5112_size);
    for (const old_default& d : defaults) {
        if (d.width == 1)
            old_5112[d.at] = static_cast<uint8_t>(d.value);
        else if (d.width == 2)
            put_le16(old_5112 + d.at, d.value);
        else
            put_le32(old_5112 + d.at, d.value);
    }
    // sizeof includes the terminator of the literal, so the stored text is complete without
    // relying on the zero fill.
    std::memcpy(old_5112 + real_html_alt_at, real_html_alt_default, sizeof real_html_alt_default);
}

// Writes just the targets of the runs. The version number at 3052 lies beyond the last source run
// and is not carried over. The two buffers must not overlap, since the runs are copied with
// memcpy.
void settings_upgrade_3056_fields(const uint8_t* old_3056, uint8_t* old_5112)
{
    for (const upgrade_run& r : upgrade_runs) {
        // The room passed is one more than the length, so a text of full length still gets its
        // terminator: the run to 840 copies up to 63 characters into 64 bytes, the area
        // convert_metadata later reads.
        if (r.text)
            copy_text(old_3056 + r.from, r.length, reinterpret_cast<char*>(old_5112 + r.to), r.length + 1);
        else
            std::memcpy(old_5112 + r.to, old_3056 + r.from, static_cast<size_t>(r.length));
    }
}

void settings_convert_old_fields(const uint8_t* old, settings_record& record)
{
    // The fields are addressed as bytes from the start of the record, using the offsets in the
    // resolved table.
    auto* base = reinterpret_cast<uint8_t*>(&record);
    const resolved_row* resolved = resolved_rows();
    for (size_t i = 0; i < std::size(layout_rows); ++i) {
        const resolved_row& to = resolved[i];
        copy_value(old + layout_rows[i].at, layout_rows[i].size, to.conv, to.width, base + to.offset);
    }
    // Has to follow the loop: it needs the copied display size and choice, and it replaces the
    // image size that the loop has just stored. Run earlier, its result would be overwritten.
    convert_image_size(record);
    // The same four bytes also reach the blur amount through the row at 2160. Here they are read
    // as a float and reduced to an integer, which a table row cannot do.
    record.video_process_noise_reduction_amount = truncate_to_int32(get_float(old + 2160));
    // The old rate is a 32-bit fixed-point number, while the record keeps hertz, so a plain copy
    // would give a wrong rate.
    record.audio_encode_sample_rate_hz = fixed_to_rate_hz(get_le32(old + 2732));
    // Read as signed, so a stored 0xFFFF means -1 here.
    record.video_encode_keyframes_interval = get_s16(old + 3138);
    convert_metadata(old, record);
}
