/*
 * Routes a job's MPEG steps to the software bridge, putting the hardware question first when the
 * setting asks for it. The answer is dropped, so the route does not depend on it. Video start and
 * close also look at the pass kind, because the encoder opened in an analysis pass has to live on
 * until the final pass has been planned.
 */
#include "mpeg/mpeg_hooks.h"

#include "mpeg/mpeg_dmp.h"
#include "mpeg/mpeg_env.h"
#include "mpeg/mpeg_ptools.h"
#include "mpeg/mpeg_vbr.h"
#include "settings/settings_record.h"

#include <cstring>

namespace {

constexpr uint32_t code_yuv0 = 0x59555630;  // 'YUV0'
constexpr uint32_t code_rgb = 0x52474220;   // 'RGB '

char g_saved_suffix[33] = {};

// The hardware question, asked for its side effect when the job wants the hardware encoder.
void ask_hardware()
{
    if (g_settings_process.output_mpeg_use_mpeg_hardware_value)
        mpeg_dmp_can_encode(1);
}

template <int16_t (*step)()>
int16_t forward()
{
    ask_hardware();
    return step();
}

// With no hook installed the pass counts as final, so video close really closes the encoder.
int16_t pass_kind()
{
    return mpeg_env().pass_kind ? mpeg_env().pass_kind() : 4;
}

}  // namespace

int16_t mpeg_media_init()
{
    mpeg_dmp_init();
    mpeg_ptools_init();
    return 0;
}

int16_t mpeg_media_preflight() { return forward<mpeg_ptools_media_preflight>(); }
int16_t mpeg_video_frame() { return forward<mpeg_ptools_vid_frame>(); }
int16_t mpeg_audio_start() { return forward<mpeg_ptools_audio_start>(); }
int16_t mpeg_compress_audio_chunk() { return forward<mpeg_ptools_compress_audio_chunk>(); }
int16_t mpeg_compress_audio_close() { return forward<mpeg_ptools_compress_audio_close>(); }
int16_t mpeg_close() { return forward<mpeg_ptools_close>(); }

int16_t mpeg_video_start()
{
    ask_hardware();
    const int32_t mode = g_settings_process.video_encode_mpeg_data_rate_mode;
    const int16_t kind = pass_kind();
    // Modes 1 and 2 start the encoder whatever the pass. In another mode the analysis pass starts
    // it and the final pass goes to the planner; a palette pass starts nothing.
    if (kind == 3 || mode == 1 || mode == 2)
        return mpeg_ptools_vid_start();
    if (kind == 4)
        return mpeg_vbr_start();
    return 0;
}

int16_t mpeg_video_close()
{
    ask_hardware();
    // The analysis encoder and its statistics stay open for the final pass's planner.
    if (pass_kind() == 3)
        return 0;
    return mpeg_ptools_vid_close();
}

void mpeg_frame_format(uint32_t* code)
{
    const uint8_t format = g_settings_process.output_format;
    if (format == 52)
        mpeg_dmp_can_encode(1);
    *code = format == 51 || format == 52 ? code_yuv0 : code_rgb;
}

int32_t mpeg_data_rate()
{
    const settings_record& job = g_settings_process;
    const bool video = mpeg_env().video_on && mpeg_env().video_on();
    const bool audio = mpeg_env().audio_on && mpeg_env().audio_on();
    // The sum is in bytes: sound at 224000 bits adds 28000, so with video at 143850 the result is
    // 171850.
    return (video ? job.video_encode_data_rate_bytes_per_second : 0) +
           (audio ? job.audio_encode_data_rate_bits_per_second / 8 : 0);
}

void mpeg_system_info(char* text, size_t capacity)
{
    if (!text || capacity == 0)
        return;
    text[0] = 0;
    mpeg_ptools_describe(text, capacity);
    const size_t used = std::strlen(text);
    // The line break goes in only when it and the terminator fit.
    if (used + 3 < capacity)
        std::strcat(text, "\r\n");
    mpeg_dmp_system_info(text, capacity);
}

void mpeg_save_file_suffix()
{
    std::memcpy(g_saved_suffix, g_settings_current.output_file_suffix_value, 32);
    g_saved_suffix[32] = 0;
}

void mpeg_restore_file_suffix()
{
    // Without an earlier save the buffer is all zeros, and this clears the suffix.
    std::memcpy(g_settings_current.output_file_suffix_value, g_saved_suffix, 32);
}

int16_t mpeg_format70_step()
{
    return 0;
}
