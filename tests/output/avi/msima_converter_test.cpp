// The IMA ADPCM encoder: block sizes by rate, and real sound decoded back by ffmpeg.
#include "output/avi/avi_output.h"
#include "output/avi/msima_converter.h"
#include "platform/toolbox/tb_byte_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// msima_set_format rewrites both arguments in place, turning a 16-bit PCM description into an IMA
// one. It returns the samples one block holds over all channels, and the converter needs that
// count to size its blocks.
TEST(msima_converter_test, block_format_by_rate)
{
    // A block starts with 4 header bytes per channel, which carry the first sample; every later
    // byte holds two samples. Mono 512 gives (512 - 4) * 2 + 1 = 1017. Stereo 2048 gives 2040 + 1
    // = 2041 per channel, 4082 in all. The byte rate is truncated: 22050 * 512 / 1017 = 11100.
    struct row {
        uint16_t channels;
        uint32_t rate;
        uint16_t align;
        int32_t per_block;  // over all channels
        uint32_t bytes_per_sec;
    } rows[] = {{1, 11025, 256, 505, 11025u * 256 / 505}, {1, 22050, 512, 1017, 11100}, {2, 44100, 2048, 4082, 44100u * 2048 / 2041}};
    for (const row& r : rows) {
        avi_stream_desc desc{};
        avi_wave_format f{1, r.channels, r.rate, 0, 0, 16, {}};
        EXPECT_EQ(msima_set_format(desc, f), r.per_block);
        EXPECT_EQ(f.format_tag, 0x11);
        EXPECT_EQ(f.block_align, r.align);
        EXPECT_EQ(f.avg_bytes_per_sec, r.bytes_per_sec);
        ASSERT_EQ(f.extra.size(), 2u);
        EXPECT_EQ(get_le16(f.extra.data()), uint32_t(r.per_block / r.channels));
        EXPECT_EQ(desc.scale, r.align);
        EXPECT_EQ(msima_converter(int16_t(r.channels), r.per_block, 1).block_bytes(), r.align);
    }
}

TEST(msima_converter_test, extreme_step_and_short_input)
{
    msima_converter c(1, 1017, 1);
    uint8_t out[512];
    std::vector<uint8_t> pcm(2034, 0);
    put_le16(&pcm[0], uint32_t(int16_t(-32768)));
    put_le16(&pcm[2], 32767);
    // One block wants 1017 * 2 = 2034 bytes. Three bytes end inside the second sample, so the
    // converter has to keep the split sample between calls; the next call takes just the 2031
    // bytes still wanted.
    EXPECT_EQ(c.put_input(pcm.data(), 3), 3);
    EXPECT_EQ(c.get_output(out, 512), 0);
    EXPECT_EQ(c.put_input(pcm.data() + 3, 5000), 2031);
    ASSERT_EQ(c.get_output(out, 512), 512);
    // The header holds -32768, so the first nibble codes a jump of +65535: the largest magnitude,
    // 7, with the sign bit 8 clear.
    EXPECT_EQ(out[4] & 0x0F, 7);
    c.pad_block();
    EXPECT_EQ(c.get_output(out, 512), 512);
}

std::vector<uint8_t> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(msima_converter_test, ffmpeg_decodes_real_sound_with_high_snr)
{
    std::string dir = getenv("ZENTREL_HOME") ? getenv("ZENTREL_HOME") : "/tmp";
    std::string src = dir + "/src.raw", avi = dir + "/ima.avi", back = dir + "/back.raw";
    std::string make = "ffmpeg -v error -y -f lavfi -i 'sine=f=440:r=22050:d=2' -f lavfi -i 'anoisesrc=r=22050:a=0.003:d=2' "
                       "-filter_complex amix=inputs=2 -ac 1 -ar 22050 -f s16le '" + src + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::vector<uint8_t> pcm = read_all(src);
    ASSERT_GT(pcm.size(), 40000u);
    {
        tb_fsspec file_spec;
        tb_make_fsspec_path(avi.c_str(), &file_spec);
        avi_output out(file_spec);
        out.set_main_header({0, 0x10, 0, 1, 0, 0});
        avi_stream_desc desc{tb_fourcc("auds"), tb_fourcc("pbk4"), 0, 0, 1, 22050, uint32_t(pcm.size() / 2), 2, {}};
        avi_format_block format;
        format.wave = {1, 1, 22050, 44100, 2, 16, {}};
        // Has to come before add_stream, because it changes both the description and the format
        // that are handed over there.
        int32_t per_block = msima_set_format(desc, format.wave);
        out.add_stream(desc, format);
        out.create();
        out.begin_movi();
        msima_converter c(1, per_block, 1);
        std::vector<uint8_t> block(size_t(c.block_bytes()));
        size_t at = 0;
        // Writes out every finished block. put_input takes only what the current block has room
        // for, so the loop drains after each call.
        auto drain = [&] {
            int32_t got;
            while ((got = c.get_output(block.data(), int32_t(block.size()))) > 0)
                out.write_audio_chunk(0, got, block.data());
        };
        while (at < pcm.size()) {
            at += size_t(c.put_input(pcm.data() + at, int32_t(pcm.size() - at)));
            drain();
        }
        // Completes the last partial block. With 44100 samples, 43 blocks leave 369 over, and the
        // padded 44th makes the decoded sound longer than the source.
        c.pad_block();
        drain();
        out.end_movi();
        out.close();
    }
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + avi + "' -f s16le '" + back + "'").c_str()), 0);
    std::vector<uint8_t> dec = read_all(back);
    ASSERT_GE(dec.size(), pcm.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        double a = int16_t(get_le16(&pcm[i])), b = int16_t(get_le16(&dec[i]));
        signal += a * a;
        noise += (a - b) * (a - b);
    }
    // 35 dB means the error's power is below about 1/3162 of the signal's.
    double snr = 10 * std::log10(signal / noise);
    EXPECT_GT(snr, 35.0);
    std::printf("IMA ADPCM SNR %.1f dB\n", snr);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
