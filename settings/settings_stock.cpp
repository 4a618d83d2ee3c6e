// The catalogue of stock settings, in the order they are made. A row either starts afresh
// (from the defaults or from a recipe) or continues from the row before it.
#include "settings/settings_stock.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/error_hook.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_file.h"
#include "settings/settings_fixup.h"
#include "settings/settings_folder.h"

namespace {

using rec = settings_record;

// ---- small steps the rows are written in ----

void video(rec& r, int32_t bytes_per_second)
{
    r.video_encode_data_rate_bytes_per_second = bytes_per_second;
}

// Frame rate in ten-thousandths of a frame per second, and the key-frame distance.
void fps(rec& r, int32_t rate, int32_t keyframes)
{
    // Rate 300000 is 30 frames a second and 5000 is one frame every two seconds. The key-frame
    // distance counts frames, not time, so 150000 with 150 gives a key frame every ten seconds,
    // and changing the rate alone changes that interval.
    r.video_encode_frame_rate_value = rate;
    r.video_encode_keyframes_frequency = keyframes;
}

void size(rec& r, int16_t width, int16_t height)
{
    r.video_encode_image_size_width = width;
    r.video_encode_image_size_height = height;
}

// The codec parameter is a reference to exactly five characters, so a literal that is not four
// characters plus its terminator does not compile. This form leaves the audio data rate as it was;
// use the longer overload when the row must fix it.
void sound(rec& r, const char (&codec)[5], int32_t hz, bool stereo)
{
    r.audio_encode_quicktime_codec = tb_fourcc(codec);
    r.audio_encode_sample_rate_hz = hz;
    r.audio_encode_stereo_on = stereo ? 1 : 0;
}

// Adds the data rate to the shorter form. The rate is in bits per second, whereas video() takes
// bytes per second.
void sound(rec& r, const char (&codec)[5], int32_t hz, bool stereo, int32_t bits_per_second)
{
    sound(r, codec, hz, stereo);
    r.audio_encode_data_rate_bits_per_second = bits_per_second;
}

// Audio rate, sample rate and channels of the Windows Media and MP3 rows.
void audio(rec& r, int32_t bits_per_second, int32_t hz, bool stereo)
{
    // The codec is not touched here, so a row that continues from another keeps that row's codec.
    // The Windows Media voice rows set theirs separately for this reason.
    r.audio_encode_data_rate_bits_per_second = bits_per_second;
    r.audio_encode_sample_rate_hz = hz;
    r.audio_encode_stereo_on = stereo ? 1 : 0;
}

// The alternate movie's connection, quality and version (0 leaves a value alone).
void alt(rec& r, int32_t connection, int32_t quality, int32_t version)
{
    // Connection and quality are stored as given, even when 0. Only the version treats 0 as keep,
    // which lets the progressive rows stay with whatever version their recipe chose.
    r.output_quicktime_alternate_connection_speed = connection;
    r.output_quicktime_alternate_quality_value = quality;
    if (version)
        r.output_quicktime_alternate_version_number = version;
}

// Each pair is the first two arguments of option_set. Options that are not listed keep their
// state, so a continuing row must also call off() for whatever the row before it had switched on
// and it does not want.
void switch_on(rec& r, std::initializer_list<std::pair<uint8_t, uint8_t>> options)
{
    for (const auto& o : options)
        r.option_set(o.first, o.second, 1);
}

void off(rec& r, std::initializer_list<std::pair<uint8_t, uint8_t>> options)
{
    for (const auto& o : options)
        r.option_set(o.first, o.second, 0);
}

void video_codec(rec& r, const char (&type)[5], const char (&maker)[5])
{
    r.video_encode_quicktime_codec_type = tb_fourcc(type);
    r.video_encode_quicktime_codec_manufacturer = tb_fourcc(maker);
}

// This codec is used at a fixed 8000 Hz in mono, so rows choose only the mode. No data rate is
// written; the one from the recipe remains.
void purevoice_sound(rec& r, int16_t mode)
{
    sound(r, "Qclp", 8000, false);
    r.audio_encode_quicktime_purevoice_mode = mode;
}

// Exactly the audience streams listed are on, video and audio alike.
void real_streams(rec& r, std::initializer_list<int> streams)
{
    // All eight streams are written, not just the listed ones, so a continuing row does not
    // inherit streams from the row before. Stream n maps to options {5, 22 + n} and {8, 9 + n}:
    // stream 1 is {5, 23} and {8, 10}, stream 8 is {5, 30} and {8, 17}. A number outside 1 to 8
    // matches nothing and is silently ignored.
    for (int n = 1; n <= 8; ++n) {
        bool listed = false;
        for (int s : streams)
            listed = listed || s == n;
        r.option_set(5, static_cast<uint8_t>(22 + n), listed ? 1 : 0);
        r.option_set(8, static_cast<uint8_t>(9 + n), listed ? 1 : 0);
    }
}

// Streams count from 1, as in real_streams, so stream 8 is stored in slot 7; passing 0 would index
// before the array. The whole slot is replaced. This does not switch the stream on, so rows pair
// it with real_streams.
void real_audio(rec& r, int stream, const char (&codec_type)[5], uint32_t flavor)
{
    r.audio_encode_real_surestream[stream - 1] = settings_real_stream{tb_fourcc(codec_type), flavor};
}

// The recipe has to run first because it starts the record afresh; the options and the rate mode
// set after it would otherwise be lost. The same order holds in every helper here that begins with
// a recipe or a reset.
void qt_streaming(rec& r)
{
    settings_stock_qt_web_base(r, true);
    switch_on(r, {{1, 6}, {1, 15}});
    r.video_encode_quicktime_data_rate_mode = 1;
}

// Option {2, 2} is also cleared by qt_audio_progressive, wma_base and real_audio_streaming_base.
// No row switches it back on by itself, so it returns only through a later recipe or reset.
void qt_audio_streaming(rec& r)
{
    settings_stock_qt_web_base(r, false);
    switch_on(r, {{1, 15}, {1, 6}});
    off(r, {{2, 2}});
}

void qt_audio_progressive(rec& r)
{
    settings_stock_qt_web_base(r, false);
    off(r, {{2, 2}});
}

// Serves directly as the 500K row, and the 1MB and 5MB rows continue from it. Anything changed
// here, such as the sound or the alternate options, therefore reaches all three settings.
void qt4_web(rec& r)
{
    settings_stock_qt_web_base(r, true);
    sound(r, "QDM2", 22050, false, 24000);
    r.video_encode_data_rate_mode = 2;  // total kilobytes
    r.video_encode_data_rate_size = 500;
    size(r, 120, 90);
    r.video_encode_display_size_display_at = 3;
    fps(r, 100000, 100);
    switch_on(r, {{1, 14}, {1, 11}});
}

// Gives the recipe the one-argument shape that the catalogue's function pointer needs, so it can
// stand as a row by itself as well as be called from other rows.
void wm_base(rec& r)
{
    settings_stock_windows_media_base(r, true);
}

// Starts from the same recipe as wm_base, with the same argument, and then takes options away and
// changes the suffix. A change to the shared recipe thus affects the audio-only rows too.
void wma_base(rec& r)
{
    settings_stock_windows_media_base(r, true);
    off(r, {{2, 12}, {2, 13}, {2, 2}, {5, 33}, {5, 34}});
    settings_set_text(r.output_file_suffix_value, ".wma");
}

// Of the options {5, 33}, {5, 34}, {5, 36} and {5, 37}, only the last is left on. Call it after
// wm_base, which would overwrite the choice.
void wm_download_options(rec& r)
{
    off(r, {{5, 33}, {5, 34}, {5, 36}});
    switch_on(r, {{5, 37}});
}

// The media tracks value is 1 here and 3 in real_download_base. The first RealAudio download row
// sets it back to 1 because it continues from a row built on the latter.
void real_audio_streaming_base(rec& r)
{
    set_curr_deflt(r);
    off(r, {{2, 2}});
    switch_on(r, {{1, 14}, {1, 11}});
    r.output_format = 2;
    settings_set_text(r.output_file_suffix_value, ".rm");
    r.output_real_compatibility_version = 6;
    r.output_real_stream_media_tracks = 1;
}

void real_download_base(rec& r)
{
    set_curr_deflt(r);
    r.output_format = 2;
    settings_set_text(r.output_file_suffix_value, ".rm");
    r.output_real_compatibility_version = 6;
    r.output_real_stream_media_tracks = 3;
    r.video_encode_real_video_prefs_quality = 1;
    off(r, {{1, 14}, {1, 11}});
}

// Because of the reset, codec, depth, sample rate and channels come from the defaults unless the
// row sets them afterwards. Output format 6 goes together with an export component; the BMP row,
// the other user of 6, sets one as well.
void sound_export(rec& r, const char (&exporter)[5], const char* suffix)
{
    set_curr_deflt(r);
    r.output_format = 6;
    settings_set_export_component(r, tb_fourcc(exporter), tb_fourcc("soun"));
    settings_set_text(r.output_file_suffix_value, suffix);
}

// Resets the whole record, so quality, codec and export component must be set after this call.
// Each image row passes its own format number and suffix, and the two have to be changed together.
void still(rec& r, uint8_t format, const char* suffix)
{
    set_curr_deflt(r);
    r.output_format = format;
    settings_set_text(r.output_file_suffix_value, suffix);
    off(r, {{3, 3}, {3, 8}});
}

// Also used directly as the standard 128k row, so the values of that setting are the ones
// settings_set_mp3_output chooses. The other MP3 rows override some of them.
void mp3(rec& r)
{
    set_curr_deflt(r);
    settings_set_mp3_output(r);
}

void vcd(rec& r)
{
    set_curr_deflt(r);
    settings_set_mpeg1_vcd(r);
}

// Builds on the Video CD values and overrides what differs, so a field not named here keeps its
// Video CD value. The average of 750000 bytes a second is 6,000,000 bits, with a peak of 819200
// bytes, or 6,553,600 bits.
void dvd(rec& r)
{
    vcd(r);
    video(r, 750000);
    r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 819200;
    r.output_format = 52;
    r.video_encode_mpeg_mpeg2_aspect_ratio = 2;
    size(r, 720, 480);
    r.video_encode_mpeg_video_buffer_verifier_value = 112;
    r.audio_encode_sample_rate_hz = 48000;
    r.audio_encode_mpeg_layer = 1;
    r.output_mpeg_multiplexed_value = 0;
    off(r, {{5, 39}, {3, 8}});
}

// Sets the format field alone. Frame size and frame rate stay as they were, so a row that needs
// other values for them must set them itself.
void pal(rec& r)
{
    r.video_encode_ntsc_or_pal_format = 2;
}

// A row is plain data plus a plain function pointer, which both the named helpers and lambdas
// without captures convert to. A row can hold no state of its own; everything passed from one row
// to the next travels in the record.
struct stock_row {
    const char* category;
    const char* name;
    void (*apply)(rec&);
};

// The rows and the categories list below share these constants, so the two cannot drift apart in
// spelling. The text is also what settings_save_stock hands on as the category, so rewording one
// changes where its settings are created.
constexpr const char* qt_misc = "QuickTime CD-ROM & Misc.";
constexpr const char* qt_streaming_cat = "QuickTime - Streaming";
constexpr const char* qt_audio_streaming_cat = "QuickTime Audio - Streaming";
constexpr const char* qt_progressive = "QuickTime - Progressive";
constexpr const char* qt_audio_progressive_cat = "QuickTime Audio - Progressive";
constexpr const char* wm_streaming = "Windows Media - Streaming";
constexpr const char* wma_streaming = "Windows Media Audio - Streaming";
constexpr const char* wm_download = "Windows Media - Download";
constexpr const char* wma_download = "Windows Media Audio - Download";
constexpr const char* avi = "AVI";
constexpr const char* real_streaming = "RealSystem - Streaming";
constexpr const char* real_audio_streaming = "RealAudio - Streaming";
constexpr const char* real_download = "RealSystem - Download";
constexpr const char* real_audio_download = "RealAudio - Download";
constexpr const char* dv = "DV";
constexpr const char* audio_cat = "Audio";
constexpr const char* images = "Images";
constexpr const char* mp3_cat = "MP3";
constexpr const char* mpeg = "MPEG";

// The catalogue. A row whose function starts with a reset or a recipe starts afresh; the
// others continue from the row before.
const stock_row catalogue[] = {
    {qt_misc, "QT archival", [](rec& r) {
         set_curr_deflt(r);
         video_codec(r, "mjpa", "appl");
         // The rate is set directly rather than through fps(), so the key-frame distance stays at
         // its default.
         r.video_encode_frame_rate_value = 300000;
         r.video_encode_quicktime_spatial_quality_value = 1023;
         r.video_encode_quicktime_temporal_quality_value = 1023;
         sound(r, "twos", 44100, true);
         r.audio_encode_sample_depth_bits = 16;
         off(r, {{3, 3}, {3, 8}, {5, 15}});
     }},
    {qt_misc, "QT 2X CD-ROM, Cinepak", [](rec& r) {
         set_curr_deflt(r);
         // 184320 is 180 x 1024, or 180 KB a second, and the 4X row below uses 300 KB. Neither row
         // sets a video codec, so both take it from the defaults and would change with them.
         video(r, 184320);
         r.audio_encode_sample_rate_hz = 22050;
     }},
    {qt_misc, "QT 4X CD-ROM, Cinepak", [](rec& r) {
         set_curr_deflt(r);
         video(r, 307200);
         r.audio_encode_sample_rate_hz = 22050;
     }},
    {qt_misc, "QT CD-ROM, Sorenson", [](rec& r) {
         set_curr_deflt(r);
         r.video_encode_keyframes_frequency = 75;
         video(r, 71680);
         r.video_encode_quicktime_data_rate_mode = 4;
         // The peak is twice the average: 140 KB against 70 KB a second here, and 500 KB against
         // 250 KB in the high-end row. Keep the two in proportion when changing a rate.
         r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 143360;
         video_codec(r, "SVQ1", "SVis");
         sound(r, "ima4", 44100, true);
         switch_on(r, {{10, 4}});
         // Version and quality are set directly because alt() would also write a connection speed;
         // here that stays at its default.
         r.output_quicktime_alternate_version_number = 3;
         r.output_quicktime_alternate_quality_value = 5;
     }},
    {qt_misc, "QT CD-ROM, Sorenson high-end", [](rec& r) {
         set_curr_deflt(r);
         fps(r, 300000, 150);
         video(r, 256000);
         r.video_encode_quicktime_data_rate_mode = 4;
         r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 512000;
         video_codec(r, "SVQ1", "SVis");
         size(r, 400, 300);
         sound(r, "ima4", 44100, true);
         switch_on(r, {{10, 4}});
         r.output_quicktime_alternate_version_number = 3;
         r.output_quicktime_alternate_quality_value = 7;
     }},
    {qt_misc, "QT Flatten only", [](rec& r) {
         set_curr_deflt(r);
         switch_on(r, {{2, 1}});
     }},

    {qt_streaming_cat, "QT 28k Streaming (slides)", [](rec& r) {
         qt_streaming(r);
         purevoice_sound(r, 1);
         video(r, 1536);
         size(r, 240, 180);
         // Half a frame a second with a key frame every 20 frames means one every 40 seconds. At
         // 1536 bytes a second each picture has about 3072 bytes to use, against about 205 in the
         // voice row below at 7.5 frames a second.
         fps(r, 5000, 20);
         alt(r, 2, 2, 4);
     }},
    {qt_streaming_cat, "QT 28k Streaming (voice)", [](rec& r) {
         qt_streaming(r);
         purevoice_sound(r, 1);
         video(r, 1536);
         size(r, 80, 60);
         r.video_encode_display_size_display_at = 3;
         fps(r, 75000, 75);
         alt(r, 2, 2, 4);
     }},
    {qt_streaming_cat, "QT 56k Streaming", [](rec& r) {
         qt_streaming(r);
         sound(r, "QDM2", 11025, false, 12000);
         // To compare a row with its connection, convert the video rate to bits first: 3328 x 8 is
         // 26,624, and with 12,000 for sound the total is 38,624 bits a second. The ISDN row comes
         // to 81,344 in the same way.
         video(r, 3328);
         size(r, 192, 144);
         fps(r, 75000, 75);
         alt(r, 3, 5, 4);
     }},
    {qt_streaming_cat, "QT ISDN Streaming", [](rec& r) {
         qt_streaming(r);
         sound(r, "QDM2", 22050, false, 24000);
         video(r, 7168);
         size(r, 240, 180);
         fps(r, 100000, 100);
         alt(r, 4, 6, 4);
     }},
    {qt_streaming_cat, "QT broadband Streaming", [](rec& r) {
         qt_streaming(r);
         sound(r, "QDM2", 44100, true, 48000);
         video(r, 25600);
         size(r, 320, 240);
         fps(r, 150000, 150);
         alt(r, 5, 9, 4);
     }},

    {qt_audio_streaming_cat, "QT 28k Audio Stream (voice)", [](rec& r) {
         qt_audio_streaming(r);
         purevoice_sound(r, 2);
         alt(r, 2, 2, 4);
     }},
    {qt_audio_streaming_cat, "QT 28k Audio Stream", [](rec& r) {
         qt_audio_streaming(r);
         sound(r, "QDM2", 22050, false, 16000);
         alt(r, 2, 2, 4);
     }},
    {qt_audio_streaming_cat, "QT 56k Audio Stream", [](rec& r) {
         qt_audio_streaming(r);
         sound(r, "QDM2", 44100, false, 32000);
         alt(r, 3, 5, 4);
     }},
    {qt_audio_streaming_cat, "QT ISDN Audio Stream", [](rec& r) {
         qt_audio_streaming(r);
         sound(r, "QDM2", 44100, true, 80000);
         alt(r, 4, 7, 4);
     }},
    {qt_audio_streaming_cat, "QT broadband Audio Stream", [](rec& r) {
         qt_audio_streaming(r);
         sound(r, "QDM2", 44100, true, 128000);
         alt(r, 4, 9, 4);
     }},

    {qt_progressive, "QT big progressive", [](rec& r) {
         settings_stock_qt_web_base(r, true);
         sound(r, "ima4", 22050, false);
         video(r, 51200);  // the 2-pass peak stays at the base's 20480
         size(r, 240, 180);
         r.video_encode_display_size_display_at = 3;
         fps(r, 150000, 150);
         // The 0 keeps the alternate version from the recipe, where the streaming rows force
         // version 4.
         alt(r, 4, 9, 0);
     }},
    {qt_progressive, "QT med progressive", [](rec& r) {
         settings_stock_qt_web_base(r, true);
         sound(r, "QDM2", 22050, false, 48000);
         video(r, 30720);
         size(r, 160, 120);
         r.video_encode_display_size_display_at = 3;
         fps(r, 150000, 150);
         alt(r, 3, 8, 0);
     }},
    {qt_progressive, "QT small progressive", [](rec& r) {
         settings_stock_qt_web_base(r, true);
         sound(r, "QDM2", 22050, false, 32000);
         video(r, 15360);
         size(r, 120, 90);
         r.video_encode_display_size_display_at = 3;
         fps(r, 150000, 150);
         alt(r, 2, 7, 0);
     }},

    {qt_audio_progressive_cat, "QT big progressive audio", [](rec& r) {
         qt_audio_progressive(r);
         sound(r, "ima4", 44100, true);
         alt(r, 5, 7, 0);
     }},
    {qt_audio_progressive_cat, "QT med progressive audio", [](rec& r) {
         qt_audio_progressive(r);
         sound(r, "QDM2", 44100, true, 80000);
         alt(r, 4, 7, 0);
     }},
    {qt_audio_progressive_cat, "QT small progressive audio", [](rec& r) {
         qt_audio_progressive(r);
         sound(r, "QDM2", 22050, false, 36000);
         alt(r, 3, 5, 0);
     }},

    {qt_progressive, "QT4-web movie 500K", qt4_web},
    {qt_progressive, "QT4-web movie 1MB", [](rec& r) {
         // Continues from qt4_web, so the total-kilobytes mode, sound and 120 by 90 size carry
         // over. The limit goes from 500 to 1000 and the rate from 10 to 15 frames a second.
         r.video_encode_data_rate_size = 1000;
         fps(r, 150000, 150);
     }},
    {qt_progressive, "QT4-web movie 5MB", [](rec& r) {
         // The 15 frames a second come from the 1MB row, not from qt4_web, so moving or removing
         // that row would change this one.
         r.video_encode_data_rate_size = 5000;
         size(r, 320, 240);
     }},

    {wm_streaming, "WMV 28k streaming", wm_base},
    {wm_streaming, "WMV 28k streaming (voice)", [](rec& r) {
         // Continues from the plain 28k row, so frame size and rate are the recipe's. Codec 304
         // stays in the record until a later row runs the recipe again, which the 56k row does
         // first.
         r.audio_encode_windows_media_codec = 304;
         audio(r, 6500, 8000, false);
         video(r, 1536);
     }},
    {wm_streaming, "WMV 56k streaming", [](rec& r) {
         wm_base(r);
         off(r, {{5, 33}});
         switch_on(r, {{5, 34}});
         fps(r, 100000, 80);
         size(r, 176, 144);
         video(r, 3584);
     }},
    {wm_streaming, "WMV 56k streaming (voice)", [](rec& r) {
         // Only the sound differs from the 56k row; the 176 by 144 picture and 3584 bytes a second
         // carry over. Together that is 28,672 + 8,500 = 37,172 bits a second.
         r.audio_encode_windows_media_codec = 304;
         audio(r, 8500, 8000, false);
     }},
    {wm_streaming, "WMV ISDN streaming", [](rec& r) {
         // Restarting here drops codec 304 left by the voice row. The four rows that follow
         // continue from this one without a restart, so they would all inherit that codec if this
         // call were removed.
         wm_base(r);
         fps(r, 150000, 120);
         size(r, 240, 176);
         audio(r, 16000, 16000, false);
         video(r, 8192);
         off(r, {{5, 33}, {5, 34}});
         switch_on(r, {{5, 36}});
     }},
    {wm_streaming, "WMV broadband streaming", [](rec& r) {
         fps(r, 150000, 120);
         size(r, 320, 240);
         audio(r, 64000, 44100, true);
         video(r, 25600);
         // The ISDN row switched {5, 36} on and this row continues from it, so that option has to
         // be cleared by name along with the other two.
         off(r, {{5, 33}, {5, 34}, {5, 36}});
         switch_on(r, {{5, 37}});
     }},
    {wm_streaming, "WMV modem Intelligent Stream", [](rec& r) {
         // No video rate is set in this row or in the two Intelligent Stream rows after it, so all
         // three keep the 25600 bytes a second of the broadband row.
         fps(r, 100000, 80);
         size(r, 160, 112);
         audio(r, 6000, 8000, false);
         switch_on(r, {{5, 33}, {5, 34}});
         off(r, {{5, 37}, {5, 36}});
     }},
    {wm_streaming, "WMV b-band Intelligent Stream", [](rec& r) {
         fps(r, 150000, 120);
         size(r, 320, 240);
         audio(r, 20000, 22050, true);
         off(r, {{5, 33}, {5, 34}});
         switch_on(r, {{5, 37}, {5, 36}});
     }},
    {wm_streaming, "WMV gen Intelligent Stream", [](rec& r) {
         fps(r, 150000, 120);
         size(r, 192, 144);
         audio(r, 6000, 8000, false);
         // The final state depends on the row before: that one left {5, 36} and {5, 37} on and {5,
         // 33} off. Adding {5, 34} therefore gives three options on: {5, 34}, {5, 36} and {5, 37}.
         switch_on(r, {{5, 34}, {5, 37}});
     }},

    {wma_streaming, "WMA 28k streaming", [](rec& r) {
         wma_base(r);
         audio(r, 20000, 22050, false);
         off(r, {{5, 36}, {5, 37}});
     }},
    {wma_streaming, "WMA 28k streaming (voice)", [](rec& r) {
         wma_base(r);
         r.audio_encode_windows_media_codec = 304;
         audio(r, 16000, 16000, false);
         r.audio_encode_quicktime_codec = 0x36316E41u;
     }},
    {wma_streaming, "WMA 56k streaming", [](rec& r) {
         // The fresh start matters here, since the voice row above changed the codec fields and
         // audio() would leave them as they are.
         wma_base(r);
         audio(r, 32000, 32000, true);
     }},
    {wma_streaming, "WMA ISDN streaming", [](rec& r) {
         wma_base(r);
         audio(r, 64000, 44100, true);
     }},
    {wma_streaming, "WMA broadband streaming", [](rec& r) {
         wma_base(r);
         audio(r, 128000, 44100, true);
     }},

    {wm_download, "WMV broadband download", [](rec& r) {
         wm_base(r);
         fps(r, 300000, 240);
         size(r, 640, 480);
         audio(r, 128000, 44100, true);
         video(r, 97280);
         // Repeats the video rate in kilobits of 1024: 97280 x 8 = 778,240, which is 760 x 1024.
         // The other download rows keep the same relation, for example 51200 bytes and 400, so
         // change both numbers together.
         r.video_encode_windows_media_intelligent_stream_bitrate[4] = 760;
         wm_download_options(r);
     }},
    {wm_download, "WMV big download", [](rec& r) {
         wm_base(r);
         fps(r, 300000, 240);
         size(r, 320, 240);
         audio(r, 64000, 44100, true);
         video(r, 51200);
         r.video_encode_windows_media_intelligent_stream_bitrate[4] = 400;
         wm_download_options(r);
     }},
    {wm_download, "WMV med download", [](rec& r) {
         wm_base(r);
         fps(r, 150000, 120);
         size(r, 320, 240);
         audio(r, 32000, 32000, true);
         video(r, 25600);
         r.video_encode_windows_media_intelligent_stream_bitrate[4] = 200;
         wm_download_options(r);
     }},
    {wm_download, "WMV small download", [](rec& r) {
         wm_base(r);
         fps(r, 150000, 120);
         size(r, 192, 144);
         audio(r, 16000, 16000, false);
         video(r, 12800);
         r.video_encode_windows_media_intelligent_stream_bitrate[4] = 100;
         off(r, {{5, 33}, {5, 34}});
         switch_on(r, {{5, 36}});
     }},

    {wma_download, "WMA big download", [](rec& r) {
         wma_base(r);
         audio(r, 128000, 44100, true);
     }},
    {wma_download, "WMA med download", [](rec& r) {
         wma_base(r);
         audio(r, 64000, 44100, true);
     }},
    {wma_download, "WMA small download", [](rec& r) {
         wma_base(r);
         audio(r, 32000, 22050, true);
     }},

    {avi, "AVI 2X CD-ROM", [](rec& r) {
         set_curr_deflt(r);
         r.output_format = 9;
         settings_set_text(r.output_file_suffix_value, ".avi");
         video_codec(r, "cvid", "appl");
         // The codec is recorded in two fields, each packed by its own function. When changing it,
         // change both.
         r.video_encode_avi_codec = settings_win_fourcc("cvid");
         // This is 140 KB a second. The 4X row continues from here and raises only the rate, to
         // 260 KB, so every other AVI choice is made in this row.
         video(r, 143360);
         r.audio_encode_quicktime_codec = tb_fourcc("NONE");
         r.audio_encode_sample_rate_hz = 22050;
         switch_on(r, {{5, 18}});
     }},
    {avi, "AVI 4X CD-ROM", [](rec& r) { video(r, 266240); }},

    {real_streaming, "Real 28k stream (voice)", [](rec& r) {
         settings_stock_real_base(r);
         // The single-stream rows that follow continue from this one without running the recipe
         // again. That works because each rewrites the full set of streams and its frame size, the
         // only things these rows change.
         real_streams(r, {1});
         size(r, 160, 120);
     }},
    {real_streaming, "Real 28k stream", [](rec& r) {
         real_streams(r, {1});
         size(r, 160, 120);
     }},
    {real_streaming, "Real 56k stream (voice)", [](rec& r) {
         real_streams(r, {2});
         size(r, 160, 120);
     }},
    {real_streaming, "Real 56k stream", [](rec& r) {
         real_streams(r, {2});
         size(r, 160, 120);
     }},
    {real_streaming, "Real ISDN stream", [](rec& r) {
         real_streams(r, {4});
         size(r, 240, 180);
     }},
    {real_streaming, "Real broadband stream", [](rec& r) {
         real_streams(r, {5});
         size(r, 320, 240);
     }},
    {real_streaming, "Real LAN stream", [](rec& r) {
         real_streams(r, {8});
         size(r, 320, 240);
     }},
    {real_streaming, "Real modem SureStream", [](rec& r) {
         settings_stock_real_base(r);
         real_streams(r, {1, 2, 3, 4});
         static constexpr int32_t connection[4] = {1, 1, 2, 2};
         static constexpr uint32_t bitrates[4] = {10, 18, 28, 38};
         static constexpr uint32_t max_fps[4] = {6, 6, 10, 15};
         static constexpr uint32_t flavors[4] = {0, 0, 1, 1};
         // The four tables run in parallel, and slot i belongs to stream i + 1. For i = 2, stream
         // 3 gets connection 2, bitrate 28, at most 10 frames a second and "sipr" flavor 1. Slots
         // from 4 on keep the recipe's values.
         for (int i = 0; i < 4; ++i) {
             r.video_encode_real_surestream_connection[i] = connection[i];
             r.video_encode_real_surestream_bitrates[i] = bitrates[i];
             r.video_encode_real_surestream_max_fps[i] = max_fps[i];
             real_audio(r, i + 1, "sipr", flavors[i]);
         }
         size(r, 160, 120);
     }},
    {real_streaming, "Real broadband SureStream", [](rec& r) {
         // The modem row wrote its own values into the first four slots, and this row switches on
         // stream 3, which is one of them. Running the recipe again restores its values, and the
         // general row below relies on that too.
         settings_stock_real_base(r);
         real_streams(r, {3, 5, 6, 7});
         size(r, 320, 240);
     }},
    {real_streaming, "Real general SureStream", [](rec& r) {
         real_streams(r, {1, 2, 3, 4, 5, 6});
         size(r, 240, 180);
     }},

    {real_audio_streaming, "RealAudio 28k stream (voice)", [](rec& r) {
         real_audio_streaming_base(r);
         real_streams(r, {1});
         real_audio(r, 1, "sipr", 3);
     }},
    {real_audio_streaming, "RealAudio 28k stream (music)", [](rec& r) {
         real_streams(r, {1});
         // Replaces the "sipr" entry the voice row left for stream 1. In these continuing rows a
         // codec entry stays until it is overwritten, even while its stream is off.
         real_audio(r, 1, "cook", 2);
     }},
    {real_audio_streaming, "RealAudio 56k stream (voice)", [](rec& r) {
         real_streams(r, {2});
         real_audio(r, 2, "cook", 7);
     }},
    {real_audio_streaming, "RealAudio 56k stream (music)", [](rec& r) {
         real_streams(r, {2});
         real_audio(r, 2, "cook", 4);
     }},
    {real_audio_streaming, "RealAudio ISDN stream", [](rec& r) {
         real_streams(r, {4});
         real_audio(r, 4, "cook", 6);
     }},
    {real_audio_streaming, "RealAudio broadband stream", [](rec& r) {
         real_streams(r, {8});
         real_audio(r, 8, "cook", 13);
     }},
    {real_audio_streaming, "RealAudio SureStream (voice)", [](rec& r) {
         // Four streams are switched on, but the calls below fill the entries of all eight, so
         // nothing from the earlier rows remains. Stream 8, for instance, goes from flavor 13 to
         // 14.
         real_streams(r, {1, 2, 4, 7});
         real_audio(r, 1, "sipr", 1);
         real_audio(r, 2, "sipr", 3);
         real_audio(r, 3, "sipr", 3);
         real_audio(r, 4, "cook", 7);
         real_audio(r, 5, "cook", 5);
         for (int stream = 6; stream <= 8; ++stream)
             real_audio(r, stream, "cook", 14);
     }},
    {real_audio_streaming, "RealAudio SureStream (music)", [](rec& r) {
         real_streams(r, {1, 2, 4, 7});
         // Entry i is for stream i + 1, including streams that are off. Of the ones switched on,
         // streams 1, 2, 4 and 7 get flavors 1, 2, 6 and 13.
         static constexpr uint32_t flavors[8] = {1, 2, 4, 6, 13, 13, 13, 13};
         for (int i = 0; i < 8; ++i)
             real_audio(r, i + 1, "cook", flavors[i]);
     }},

    {real_download, "Real big download", [](rec& r) {
         real_download_base(r);
         real_streams(r, {7});
         size(r, 320, 240);
     }},
    {real_download, "Real med download", [](rec& r) {
         real_streams(r, {6});
         size(r, 320, 240);
     }},
    {real_download, "Real small download", [](rec& r) {
         real_streams(r, {4});
         size(r, 240, 180);
     }},
    {real_audio_download, "RealAudio big download", [](rec& r) {
         // There is no reset between the Real and RealAudio download rows. This row continues from
         // the small Real download, so the tracks value must go from 3 to 1 here, and the two rows
         // after it keep that.
         r.output_real_stream_media_tracks = 1;
         real_streams(r, {8});
         real_audio(r, 8, "cook", 13);
     }},
    // The stream this row switches on gets its codec values, as in every other row.
    {real_audio_download, "RealAudio med download", [](rec& r) {
         real_streams(r, {5});
         real_audio(r, 5, "cook", 6);
     }},
    {real_audio_download, "RealAudio small download", [](rec& r) {
         real_streams(r, {3});
         real_audio(r, 3, "cook", 4);
     }},

    {dv, "DV File (NTSC)", [](rec& r) {
         set_curr_deflt(r);
         settings_set_dv_output(r);
     }},
    {dv, "DV File (PAL)", [](rec& r) {
         // Continues from the NTSC row, so the DV output set up there is kept and only the format
         // and frame size change.
         pal(r);
         size(r, 720, 576);
     }},

    {audio_cat, "AIFF (11kHz mono, 8-bit)", [](rec& r) {
         // Neither this row nor the next sets the stereo flag, so the mono in their names rests on
         // the defaults.
         sound_export(r, "AIFF", ".aif");
         r.audio_encode_quicktime_codec = tb_fourcc("NONE");
         r.audio_encode_sample_depth_bits = 8;
         r.audio_encode_sample_rate_hz = 11025;
     }},
    {audio_cat, "AIFF (22kHz mono, IMA)", [](rec& r) {
         // Starts again rather than continuing, so the 8-bit depth of the row above does not carry
         // over. The two AIFF rows that follow therefore get their depth from the defaults.
         sound_export(r, "AIFF", ".aif");
         r.audio_encode_quicktime_codec = tb_fourcc("ima4");
         r.audio_encode_sample_rate_hz = 22050;
     }},
    {audio_cat, "AIFF (44kHz stereo, IMA)", [](rec& r) {
         // Continues from the 22kHz row and keeps its "ima4" codec. The Redbook row then changes
         // only the codec, so it depends on the rate and stereo flag set here.
         r.audio_encode_sample_rate_hz = 44100;
         r.audio_encode_stereo_on = 1;
     }},
    {audio_cat, "AIFF Redbook (44-16-stereo)", [](rec& r) { r.audio_encode_quicktime_codec = tb_fourcc("NONE"); }},
    {audio_cat, "WAV (11kHz 8-bit mono)", [](rec& r) {
         // The four WAV rows form one chain: this one sets depth 8 and 11025 Hz, the next changes
         // the rate to 22050, the third sets 44100 and stereo, and Redbook raises the depth to 16.
         // Their order cannot be changed.
         sound_export(r, "WAVE", ".wav");
         r.audio_encode_sample_depth_bits = 8;
         r.audio_encode_sample_rate_hz = 11025;
     }},
    {audio_cat, "WAV (22kHz 8-bit mono)", [](rec& r) { r.audio_encode_sample_rate_hz = 22050; }},
    {audio_cat, "WAV (44kHz 8-bit stereo)", [](rec& r) {
         r.audio_encode_sample_rate_hz = 44100;
         r.audio_encode_stereo_on = 1;
     }},
    {audio_cat, "WAV Redbook (44-16-stereo)", [](rec& r) { r.audio_encode_sample_depth_bits = 16; }},

    {images, "BMP", [](rec& r) {
         still(r, 6, ".bmp");
         // Has to follow still(), whose reset would discard the component.
         settings_set_export_component(r, tb_fourcc("BMPf"), 0);
     }},
    {images, "JPEG (high quality)", [](rec& r) {
         still(r, 101, ".jpg");
         // The smaller JPEG row continues from here and only lowers this value to 256, so format
         // and suffix come from this row.
         r.video_encode_quicktime_spatial_quality_value = 512;
     }},
    {images, "JPEG (smaller)", [](rec& r) { r.video_encode_quicktime_spatial_quality_value = 256; }},
    {images, "PICT", [](rec& r) {
         still(r, 104, ".pct");
         video_codec(r, "jpeg", "appl");
         r.video_encode_quicktime_spatial_quality_value = 768;
     }},
    {images, "QTIF", [](rec& r) {
         still(r, 105, ".qtif");
         video_codec(r, "jpeg", "appl");
         r.video_encode_quicktime_spatial_quality_value = 512;
     }},
    {images, "PNG", [](rec& r) {
         still(r, 103, ".png");
         // The trailing space is part of the four-character code; without it the literal would be
         // too short to compile.
         video_codec(r, "raw ", "appl");
     }},
    {images, "Enhanced Still from movie", [](rec& r) {
         // Written out instead of calling still(), which would also clear {3, 8}. Here that option
         // keeps its default and only {3, 3} is cleared.
         set_curr_deflt(r);
         r.output_format = 101;
         settings_set_text(r.output_file_suffix_value, ".jpg");
         r.video_process_still_source_type = 1;
         r.video_process_still_source_count = 5;
         r.video_encode_quicktime_spatial_quality_value = 512;
         off(r, {{3, 3}});
         switch_on(r, {{3, 11}});
     }},

    {mp3_cat, "MP3 high-quality 256k VBR", [](rec& r) {
         mp3(r);
         r.audio_encode_data_rate_bits_per_second = 256000;
         // Set explicitly in the same way in both 256k rows; the archival row differs only in
         // leaving the VBR mode as the MP3 recipe has it.
         r.audio_encode_mp3_joint_stereo = 0;
         r.audio_encode_mp3_vbr_mode = 1;
     }},
    {mp3_cat, "MP3 archival 256k", [](rec& r) {
         mp3(r);
         r.audio_encode_data_rate_bits_per_second = 256000;
         r.audio_encode_mp3_joint_stereo = 0;
     }},
    {mp3_cat, "MP3 streaming modem VBR", [](rec& r) {
         mp3(r);
         audio(r, 40000, 44100, false);
         r.audio_encode_mp3_joint_stereo = 1;
         r.audio_encode_mp3_vbr_mode = 3;
     }},
    {mp3_cat, "MP3 standard 128k", mp3},

    {mpeg, "MPEG-1 Video CD (NTSC)", [](rec& r) {
         vcd(r);
         // 143850 bytes a second is 1,150,800 bits. The PAL row continues from this one and keeps
         // both this rate and the {1, 22} option.
         video(r, 143850);
         switch_on(r, {{1, 22}});
     }},
    {mpeg, "MPEG-1 Video CD (PAL)", [](rec& r) {
         pal(r);
         r.video_encode_mpeg_mpeg1_aspect_ratio = 9157;
         size(r, 352, 288);
         fps(r, 250000, 12);
     }},
    {mpeg, "MPEG-1 web (NTSC)", [](rec& r) {
         // Starts again from the Video CD recipe, which drops the PAL format, the 352 by 288 size
         // and the {1, 22} option left by the rows above.
         vcd(r);
         video(r, 40000);
         r.video_encode_mpeg_mpeg1_aspect_ratio = 10000;
         size(r, 192, 144);
         r.audio_encode_data_rate_bits_per_second = 96000;
         r.audio_encode_sample_rate_hz = 32000;
     }},
    {mpeg, "MPEG-1 web (PAL)", [](rec& r) {
         // A key frame every 12 frames at 25 frames a second is one about every half second. The
         // frame size stays at the 192 by 144 of the NTSC web row.
         fps(r, 250000, 12);
         pal(r);
     }},
    {mpeg, "MPEG-2 DVD (NTSC)", dvd},
    {mpeg, "MPEG-2 DVD (PAL)", [](rec& r) {
         // Must directly follow the dvd row: bit rates, sample rate and output format all carry
         // over from it, and only format, height and timing change.
         pal(r);
         size(r, 720, 576);
         fps(r, 250000, 12);
     }},
};

// Each category appears once, in the order it first occurs in the catalogue, although the rows of
// qt_progressive come in two separate groups. Nothing derives this list from the rows, so a new
// category must be added here by hand.
constexpr const char* categories[] = {
    qt_misc,      qt_streaming_cat, qt_audio_streaming_cat, qt_progressive, qt_audio_progressive_cat,
    wm_streaming, wma_streaming,    wm_download,            wma_download,   avi,
    real_streaming, real_audio_streaming, real_download,   real_audio_download, dv,
    audio_cat,    images,           mp3_cat,                mpeg,
};

// The data blocks that name files the user picked belong to the user's setting, not to the
// catalogue.
void drop_file_references(rec& r)
{
    // The pointer is cleared after disposal so that the record does not keep a reference to freed
    // memory and a second call finds nothing to free. Empty handles are skipped.
    for (int h : {settings_h_static_mask, settings_h_watermark, settings_h_sorenson_watermark}) {
        if (r.handles[h]) {
            tb_dispose_handle(r.handles[h]);
            r.handles[h] = nullptr;
        }
    }
}

}  // namespace

// Only the two names are passed on, not a record, so the setting to be saved must already be in
// place. Two error codes raise a message here; any other is just returned to the caller.
int16_t settings_save_stock(const char* category, const char* name)
{
    const int16_t error = settings_file_create(category, name);
    if (error == -999 || error == -120)
        error_report(error, settings_message_folder_unreadable);
    return error;
}

void settings_build_stock()
{
    rec& r = g_settings_current;
    // Done once before the first row, so that the user's files do not end up in the stock
    // settings.
    drop_file_references(r);
    // Rows must run in table order and none may be skipped, even if saving one fails, because
    // later rows build on the record it leaves.
    for (const stock_row& row : catalogue) {
        row.apply(r);
        // A category that cannot be made ends this setting only; the catalogue goes on.
        settings_save_stock(row.category, row.name);
    }
    // After the loop the record still holds the last row, the PAL DVD setting. The reset must come
    // before "Untitled" is created, or that setting would start out as a DVD one.
    settings_reset_current();
    settings_file_create(settings_folder_name, "Untitled");
    settings_remember_last_name("Untitled");
}

// Replays the catalogue from the top into the caller's record, without saving, until the name
// matches. The category is not compared, so the first row with the name wins, and name must not be
// null. If nothing matches, the result is false but the record has been overwritten with the
// outcome of all the rows.
bool settings_stock_apply(const char* name, settings_record& record)
{
    for (const stock_row& row : catalogue) {
        // Applied before the comparison so that the matching row is included. The earlier rows are
        // needed as well: "WAV (22kHz 8-bit mono)" sets only a sample rate and takes its exporter,
        // suffix and depth from the row above it.
        row.apply(record);
        if (std::strcmp(row.name, name) == 0)
            return true;
    }
    return false;
}

// The array is static, so the caller must not free it. It has no null entry at the end, so the
// count is the only way to know its length; pass null for count only when the length is not
// needed.
const char* const* settings_stock_categories(int32_t* count)
{
    if (count)
        *count = static_cast<int32_t>(sizeof categories / sizeof categories[0]);
    return categories;
}

int32_t settings_stock_setting_count()
{
    return static_cast<int32_t>(sizeof catalogue / sizeof catalogue[0]);
}

// The index follows catalogue order, from 0 to the count minus 1. Any other value, negative ones
// included, gives null, so a caller can also step upward until null comes back.
const char* settings_stock_setting_name(int32_t index)
{
    return index >= 0 && index < settings_stock_setting_count() ? catalogue[index].name : nullptr;
}
