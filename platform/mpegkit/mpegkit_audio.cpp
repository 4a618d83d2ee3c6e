// The kit's audio encoder: MPEG Layer II, stereo, 16-bit blocks of 1,152 sample frames.
#include "platform/mpegkit/mpegkit.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

constexpr int32_t audio_frames_per_block = 1152;

struct audio_encoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::FILE* out = nullptr;
    int64_t pts = 0;
};

// The process's one encoder. Create stores the output file, start builds the codec objects, block
// feeds them, and close drains and clears everything. The file is borrowed: it is flushed here but
// not closed.
audio_encoder g_audio;

// Leaves out and pts alone, so start can rebuild the codec objects on the file that create was
// given.
void free_audio()
{
    avcodec_free_context(&g_audio.ctx);
    av_frame_free(&g_audio.frame);
    av_packet_free(&g_audio.packet);
}

// Start has already refused codes outside 1 to 3, so the fallback stands for code 2.
int32_t rate_of_code(uint8_t code)
{
    return code == 1 ? 32000 : code == 3 ? 48000 : 44100;
}

bool layer2_rate_allowed(int32_t kbits)
{
    static constexpr int32_t rates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    for (int32_t r : rates)
        if (r == kbits)
            return true;
    return false;
}

// Writes the packets that are ready. EAGAIN (the encoder wants more input) and EOF (fully flushed)
// both end the loop as success.
int16_t drain_audio()
{
    for (;;) {
        const int r = avcodec_receive_packet(g_audio.ctx, g_audio.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return kit_parameter_error;
        const size_t size = size_t(g_audio.packet->size);
        const bool written = std::fwrite(g_audio.packet->data, 1, size, g_audio.out) == size;
        // Releasing before the check covers the failure path too; size was copied earlier because
        // this call resets the packet.
        av_packet_unref(g_audio.packet);
        if (!written)
            return kit_write_error;
    }
}

}  // namespace

int16_t pt_enc_audio_create(uint8_t format, mpeg_audio_params* params, int32_t* block_size, std::FILE* audio)
{
    if (!params || !block_size || !audio)
        return kit_parameter_error;
    // Only Layer II has an encoder.
    if (format != 3)
        return kit_layer_not_supported;
    // Must come before the reset below, which would otherwise overwrite the only pointers to an
    // earlier encoder.
    free_audio();
    g_audio = {};
    std::memset(params, 0, sizeof *params);
    params->format = 3;
    params->channels = 2;
    params->rate_code = 2;
    params->kbits = 224;
    *block_size = audio_frames_per_block * 2;
    g_audio.out = audio;
    return 0;
}

int16_t pt_enc_audio_start(const mpeg_audio_params* params)
{
    if (!params || !g_audio.out)
        return kit_parameter_error;
    if (params->format != 3)
        return kit_layer_not_supported;
    if (params->channels != 2)
        return kit_parameter_error;
    if (params->rate_code < 1 || params->rate_code > 3)
        return kit_freq_invalid;
    if (!layer2_rate_allowed(params->kbits))
        return kit_layer2_bad_bitrate;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec)
        return kit_layer_not_supported;
    free_audio();
    AVCodecContext* c = avcodec_alloc_context3(codec);
    g_audio.frame = av_frame_alloc();
    g_audio.packet = av_packet_alloc();
    if (!c || !g_audio.frame || !g_audio.packet) {
        // The context is not in g_audio yet, so free_audio would miss it.
        avcodec_free_context(&c);
        free_audio();
        return kit_no_memory;
    }
    g_audio.ctx = c;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = rate_of_code(params->rate_code);
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = int64_t(params->kbits) * 1000;
    // One tick is one sample frame, so successive blocks are stamped 0, 1,152, 2,304 and so on.
    c->time_base = {1, c->sample_rate};
    if (avcodec_open2(c, codec, nullptr) < 0) {
        free_audio();
        return kit_layer2_bad_bitrate;
    }
    g_audio.frame->format = c->sample_fmt;
    g_audio.frame->nb_samples = audio_frames_per_block;
    g_audio.frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&g_audio.frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(g_audio.frame, 0) < 0) {
        free_audio();
        return kit_no_memory;
    }
    return 0;
}

int16_t pt_enc_audio_block(const int16_t* samples)
{
    if (!g_audio.ctx || !samples)
        return kit_parameter_error;
    // The encoder may still hold a reference to the last block's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(g_audio.frame) < 0)
        return kit_no_memory;
    // No length is passed in, so the caller must supply a whole block: 1,152 x 2 values, 4,608
    // bytes.
    std::memcpy(g_audio.frame->data[0], samples, size_t(audio_frames_per_block) * 2 * sizeof(int16_t));
    g_audio.frame->pts = g_audio.pts;
    g_audio.pts += audio_frames_per_block;
    if (avcodec_send_frame(g_audio.ctx, g_audio.frame) < 0)
        return kit_parameter_error;
    return drain_audio();
}

int16_t pt_enc_audio_close()
{
    int16_t error = 0;
    // A null frame tells the encoder that input has ended, which releases the packets it held
    // back. An encoder that was created but not started skips this.
    if (g_audio.ctx && avcodec_send_frame(g_audio.ctx, nullptr) >= 0)
        error = drain_audio();
    if (g_audio.out)
        std::fflush(g_audio.out);
    free_audio();
    // With out cleared, start and block answer kit_parameter_error until the next create.
    g_audio = {};
    return error;
}
