/*
 * Collects interleaved 16-bit PCM and turns it, block by block, into 4-bit codes that wait in a
 * second buffer. The caller alternates put_input and get_output; get_output encodes when all
 * earlier output has been read and a whole block is there. A block starts with a header per
 * channel, then encode_sample makes a code from each further sample. At the end of the stream
 * pad_block fills up a partial block, which would otherwise stay in the input.
 */
#include "output/avi/msima_converter.h"

#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cstring>

namespace {

const int32_t step_table[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The sign bit 8 plays no part, so the second half repeats the first.
const int8_t index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

// Two channels and 1010 samples take 2020 input bytes and give 8 + 1008 / 2 = 512 output bytes a
// block.
msima_converter::msima_converter(int16_t channels, int32_t samples_per_block, int16_t blocks_held)
    : input(size_t(2) * samples_per_block * blocks_held),
      output(size_t(blocks_held) * (4 * channels + (samples_per_block - channels) / 2)),
      channel_count(channels), block_samples(samples_per_block)
{
}

int32_t msima_converter::put_input(const uint8_t* data, int32_t count)
{
    int32_t taken = std::min(count, int32_t(input.size()) - input_fill);
    if (taken <= 0)
        return 0;
    std::memcpy(input.data() + input_fill, data, size_t(taken));
    input_fill += taken;
    return taken;
}

int32_t msima_converter::get_output(uint8_t* buffer, int32_t room)
{
    // encode starts the output afresh, so it must wait until the last encoded byte has been handed
    // out.
    if (output_read == output_length && input_fill >= 2 * block_samples)
        encode();
    int32_t given = std::min(room, output_length - output_read);
    if (given <= 0)
        return 0;
    std::memcpy(buffer, output.data() + output_read, size_t(given));
    output_read += given;
    return given;
}

void msima_converter::pad_block()
{
    int32_t block = 2 * block_samples;
    int32_t partial = input_fill % block;
    // An empty input gets a whole block of silence. With 2020-byte blocks and 3000 bytes held,
    // partial is 980 and the target 4040.
    if (input_fill != 0 && partial == 0)
        return;
    int32_t target = input_fill - partial + block;
    if (target > int32_t(input.size()))
        return;
    std::memset(input.data() + input_fill, 0, size_t(target - input_fill));
    input_fill = target;
}

void msima_converter::encode()
{
    if (first_block) {
        state[0].index = state[1].index = 0;
        first_block = false;
    }
    output_length = output_read = 0;
    int32_t block_in = 2 * block_samples;
    int32_t consumed = 0;
    while (input_fill - consumed >= block_in && output_length + block_bytes() <= int32_t(output.size())) {
        encode_block(input.data() + consumed, output.data() + output_length);
        consumed += block_in;
        output_length += block_bytes();
    }
    std::memmove(input.data(), input.data() + consumed, size_t(input_fill - consumed));
    input_fill -= consumed;
}

void msima_converter::encode_block(const uint8_t* in, uint8_t* out)
{
    const int n = channel_count;
    auto sample = [&](int32_t i) { return int32_t(int16_t(get_le16(in + 2 * i))); };
    for (int c = 0; c < n; ++c) {
        // The header stores the first sample exactly, so errors in the prediction end at each
        // block; only the index runs on.
        state[c].predictor = int16_t(sample(c));
        put_le16(out, uint16_t(state[c].predictor));
        out[2] = state[c].index;
        out[3] = 0;
        out += 4;
    }
    int32_t groups = block_samples / (8 * n);
    for (int32_t g = 0; g < groups; ++g)
        for (int c = 0; c < n; ++c)
            for (int pair = 0; pair < 4; ++pair) {
                // Each channel in turn writes 8 samples as 4 bytes. In stereo g = 1, pair = 2, c =
                // 1 gives 2 + 12 * 2 + 1 = 27, paired with sample 29 in the high half.
                int32_t first = n + (g * 8 + pair * 2) * n + c;
                uint8_t low = encode_sample(state[c], sample(first));
                uint8_t high = encode_sample(state[c], sample(first + n));
                *out++ = uint8_t(low | (high << 4));
            }
}

// Index 0 has step 7: a difference of 10 sets bit 4 (3 left), then bit 2 at step 3 (0 left), so
// the code is 6 and the index rises by 6.
uint8_t msima_converter::encode_sample(channel_state& s, int32_t sample)
{
    int32_t step = step_table[s.index];
    int32_t diff = sample - s.predictor;
    uint8_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step)
        code |= 1;

    step = step_table[s.index];
    // The predictor moves by what the code says, not to the true sample, so it follows the
    // decoder's. Code 6 at step 7 adds 0 + 3 + 7 = 10.
    int32_t inc = step >> 3;
    if (code & 1)
        inc += step >> 2;
    if (code & 2)
        inc += step >> 1;
    if (code & 4)
        inc += step;
    if (code & 8)
        inc = -inc;
    s.predictor = int16_t(std::clamp(s.predictor + inc, -32768, 32767));
    s.index = uint8_t(std::clamp(int(s.index) + index_table[code], 0, 88));
    return code;
}

int32_t msima_set_format(avi_stream_desc& desc, avi_wave_format& format)
{
    const uint32_t channels = format.channels;
    format.format_tag = 0x0011;
    format.bits_per_sample = 4;
    uint32_t rate = format.samples_per_sec;
    // Stereo at 44100 gives 2048-byte blocks, (2048 - 8) * 2 / 2 + 1 = 2041 samples per channel,
    // 44251 bytes a second and a return value of 4082. channels must not be 0, as it divides.
    format.block_align = uint16_t(channels * (rate < 22050 ? 256 : rate < 44100 ? 512 : 1024));
    uint32_t per_channel = (format.block_align - 4 * channels) * 2 / channels + 1;
    format.avg_bytes_per_sec = uint32_t(uint64_t(rate) * format.block_align / per_channel);
    format.extra.assign(2, 0);
    put_le16(format.extra.data(), per_channel);
    desc.scale = format.block_align;
    desc.rate = format.avg_bytes_per_sec;
    return int32_t(channels * per_channel);
}
