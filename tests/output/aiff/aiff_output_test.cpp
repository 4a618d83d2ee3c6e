// The AIFF writer's bytes: the extended rate, both header forms, the 8-bit sign change, the
// pad byte and the final header; a file whose final header fails is never left behind.
#include "output/aiff/aiff_output.h"

#include "platform/toolbox/tb_byte_order.h"
#include "support/test_support.h"

#include <cstring>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// The rate goes in as 16.16 fixed point, so hz must stay below 65,536 or the shift loses its top
// bits.
std::vector<uint8_t> rate_bytes(uint32_t hz)
{
    uint8_t r[10];
    aiff_rate_extended(hz << 16, r);
    return {r, r + 10};
}

TEST(aiff_rate, eighty_bit_values)
{
    // The first two bytes hold the exponent with a bias of 0x3FFF, the other eight the mantissa
    // shifted until its top bit is set. 8000 is 0x1F40 with its highest bit at 12, so the exponent
    // is 0x400B and the mantissa starts 0xFA00. 22050 shares the mantissa of 44100, one exponent
    // lower. Zero cannot be normalised and is all zero bytes.
    const struct {
        uint32_t hz;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {8000, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rate_bytes(c.hz), c.bytes) << c.hz;
    // 11025.5 Hz keeps its half.
    uint8_t r[10];
    aiff_rate_extended((11025u << 16) | 0x8000u, r);
    EXPECT_EQ(get_be16(r), 0x400Cu);
    // 11025.5 is 22051 / 2. 22051 takes 15 bits, so a shift by 49 brings its top bit to bit 63.
    EXPECT_EQ(get_be64(r + 2), uint64_t(22051) << 49);
}

class aiff_file_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    tb_fsspec file_spec{};
    std::string path;

    void SetUp() override
    {
        path = (dir / "out.aif").string();
        tb_make_fsspec_path(path.c_str(), &file_spec);  // -43: the file does not exist yet
    }

    // Runs one whole file through create, write and close, in the order the writer needs, and
    // returns its bytes. The data is a copy, so the caller can still compare against its own
    // vector. The checks are EXPECT because ASSERT cannot leave a function that returns a value.
    std::vector<uint8_t> write(const aiff_format& f, std::vector<uint8_t> data, int32_t frames)
    {
        EXPECT_EQ(aiff_out_create(file_spec, f), 0);
        EXPECT_EQ(aiff_out_write(data.data(), int32_t(data.size()), frames), 0);
        EXPECT_EQ(aiff_out_close(), 0);
        return zt::read_file(path);
    }
};

TEST_F(aiff_file_test, plain_8_bit_is_signed_and_padded_to_even)
{
    aiff_format f;
    f.channels = 1;
    f.rate = 22050u << 16;
    f.sample_size = 8;
    f.compression = tb_fourcc("NONE");
    const std::vector<uint8_t> file = write(f, {0x00, 0xFF, 0x80}, 3);
    // The header takes 12 bytes for FORM, 8 + 18 for COMM and 16 for SSND with its two leading
    // fields, 54 in all; three samples and a pad byte follow.
    ASSERT_EQ(file.size(), 54u + 4);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
    EXPECT_EQ(get_be32(&file[4]), file.size() - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "AIFF");
    EXPECT_EQ(get_be32(&file[16]), 18u);
    EXPECT_EQ(get_be16(&file[20]), 1u);
    EXPECT_EQ(get_be32(&file[22]), 3u);
    EXPECT_EQ(get_be16(&file[26]), 8u);
    EXPECT_EQ(std::vector<uint8_t>(&file[28], &file[38]), rate_bytes(22050));
    EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 42), "SSND");
    EXPECT_EQ(get_be32(&file[42]), 4u + 8);  // the pad byte counts as sound
    // The sign change flips the top bit: 0x00 becomes 0x80, 0xFF becomes 0x7F and 0x80 becomes
    // 0x00. The last zero is the pad.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.end()), (std::vector<uint8_t>{0x80, 0x7F, 0x00, 0x00}));
}

TEST_F(aiff_file_test, sixteen_bit_and_compressed_sound_is_written_unchanged)
{
    for (const char* type : {"twos", "ima4"}) {
        aiff_format f;
        f.channels = 2;
        f.rate = 44100u << 16;
        f.compression = get_be32(reinterpret_cast<const uint8_t*>(type));
        f.compression_name = "IMA 4:1";
        // 0x00 and 0x80 would both show a sign change, and the even length keeps a pad byte off
        // the end.
        const std::vector<uint8_t> data = {0x00, 0xFF, 0x12, 0x80};
        const std::vector<uint8_t> file = write(f, data, 1);
        // Comparing from the end avoids depending on the header length, which varies with the
        // compression.
        EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()), data) << type;
    }
}

TEST_F(aiff_file_test, aifc_header_name_pad_and_wave_chunk)
{
    // COMM holds 18 fixed bytes, the 4-byte compression code and a name with a length byte, padded
    // to even. "abcd" takes 1 + 4 + 1 pad, giving 28; "IMA 4:1" takes 8 unpadded, giving 30; "abc"
    // takes 4, giving 26.
    struct {
        const char* name;
        std::vector<uint8_t> settings;
        uint32_t comm_size;
    } cases[] = {{"abcd", {}, 28}, {"IMA 4:1", {}, 30}, {"abc", {1, 2, 3, 4, 5, 6}, 26}};
    for (const auto& c : cases) {
        aiff_format f;
        f.channels = 1;
        f.rate = 22050u << 16;
        f.compression = tb_fourcc("ulaw");
        f.compression_name = c.name;
        f.settings = c.settings;
        const std::vector<uint8_t> file = write(f, {1, 2}, 2);
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "AIFC");
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "FVER");
        EXPECT_EQ(get_be32(&file[20]), 0xA2805140u);
        EXPECT_EQ(get_be32(&file[28]), c.comm_size) << c.name;
        EXPECT_EQ(get_be32(&file[34]), 2u);
        EXPECT_EQ(get_be32(&file[50]), tb_fourcc("ulaw"));
        const size_t n = strlen(c.name);
        EXPECT_EQ(file[54], n);
        EXPECT_EQ(std::string(file.begin() + 55, file.begin() + 55 + long(n)), c.name);
        // COMM starts at 24, after FORM and FVER, and its own 8-byte chunk header is not in
        // comm_size.
        size_t at = 24 + 8 + c.comm_size;  // the end of COMM
        if (!c.settings.empty()) {
            EXPECT_EQ(std::string(file.begin() + long(at), file.begin() + long(at) + 4), "wave");
            EXPECT_EQ(get_be32(&file[at + 4]), c.settings.size());
            at += 8 + c.settings.size();
        }
        EXPECT_EQ(std::string(file.begin() + long(at), file.begin() + long(at) + 4), "SSND") << c.name;
        EXPECT_EQ(get_be32(&file[at + 4]), 2u + 8);
        // SSND adds 16 bytes before the two sound bytes, so nothing may follow them.
        EXPECT_EQ(at + 16 + 2, file.size());
        EXPECT_EQ(get_be32(&file[4]), file.size() - 8);
    }
}

TEST_F(aiff_file_test, each_file_counts_from_zero)
{
    aiff_format f;
    f.rate = 8000u << 16;
    f.compression = tb_fourcc("twos");
    write(f, {1, 2, 3, 4}, 2);
    // The writer keeps its state in the global g_aiff_out, so counts left from the first file
    // would show here as 3 frames and 6 bytes.
    const std::vector<uint8_t> second = write(f, {5, 6}, 1);
    // These offsets are those of the plain AIFF header, which "twos" gets too.
    EXPECT_EQ(get_be32(&second[22]), 1u);
    EXPECT_EQ(get_be32(&second[42]), 2u + 8);
}

TEST_F(aiff_file_test, a_failed_final_header_fails_the_file_and_removes_it)
{
    aiff_format f;
    f.rate = 8000u << 16;
    f.compression = tb_fourcc("twos");
    ASSERT_EQ(aiff_out_create(file_spec, f), 0);
    std::vector<uint8_t> data = {1, 2};
    ASSERT_EQ(aiff_out_write(data.data(), 2, 1), 0);
    // The file goes away under the writer: its header can no longer be written.
    tb_fs_close(g_aiff_out.file_ref);
    // Closing has to rewrite the header with the final counts, so the failure surfaces here even
    // though the write succeeded.
    EXPECT_NE(aiff_out_close(), 0);
    EXPECT_FALSE(zt::fs::exists(path));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
