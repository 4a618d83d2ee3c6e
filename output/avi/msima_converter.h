// Encodes interleaved 16-bit little-endian PCM (mono or stereo) into IMA ADPCM blocks in the
// WAVE layout, one whole block at a time; predictor and step index carry over from block to block.
#pragma once

#include "output/avi/avi_types.h"
#include "output/avi/compression_converter.h"

#include <vector>

class msima_converter : public compression_converter {
public:
    // `samples_per_block` counts all channels: channels x (1 + 8k).
    msima_converter(int16_t channels, int32_t samples_per_block, int16_t blocks_held);

    int32_t put_input(const uint8_t* data, int32_t count) override;
    int32_t get_output(uint8_t* buffer, int32_t room) override;
    // Fills the input with silence up to a whole block, so the last partial block is encoded.
    void pad_block();

    int16_t channels() const { return channel_count; }
    int32_t samples_per_block() const { return block_samples; }
    int32_t block_bytes() const { return 4 * channel_count + (block_samples - channel_count) / 2; }

private:
    struct channel_state {
        int16_t predictor = 0;
        uint8_t index = 0;
    };
    void encode();
    void encode_block(const uint8_t* in, uint8_t* out);
    uint8_t encode_sample(channel_state& state, int32_t sample);

    std::vector<uint8_t> input;
    int32_t input_fill = 0;
    std::vector<uint8_t> output;
    int32_t output_read = 0;
    int32_t output_length = 0;
    channel_state state[2];
    int16_t channel_count;
    int32_t block_samples;
    bool first_block = true;
};

// Turns a 16-bit PCM description and format into IMA ADPCM (tag 0x11, block size by sample
// rate, samples per block in the extra bytes, the stream's scale and rate); returns the
// samples per block over all channels.
int32_t msima_set_format(avi_stream_desc& desc, avi_wave_format& format);
