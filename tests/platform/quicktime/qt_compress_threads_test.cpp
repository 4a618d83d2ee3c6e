// Compression sequences on several threads: the JPEG compressors hand each sample out later
// than its picture, in order, and the samples are the bytes one thread makes.
#include "movie_fixtures.h"
#include "platform/quicktime/qt_compress.h"

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int width = 176;
constexpr int height = 144;

struct samples {
    std::vector<std::vector<uint8_t>> data;
    std::string keys;
};

// Frame f's picture and quality (the quality changes every frame, so a sample made with
// another frame's quality shows).
void picture_of(std::vector<uint8_t>& picture, int f) { zt::moving_block(picture.data(), width, height, f); }
int32_t quality_of(int f) { return 300 + 37 * (f % 17); }

void add(samples& out, const std::vector<uint8_t>& data, bool key)
{
    out.data.push_back(data);
    out.keys += key ? 'K' : '.';
}

// Compresses frames [first, last) on `threads` threads, then drains the sequence. `held_at_most`
// gets the most pictures the sequence held at once.
samples compress(qt_image_sequence seq, int first, int last, int32_t* held_at_most)
{
    samples out;
    std::vector<uint8_t> picture(size_t(width) * height * 4);
    std::vector<uint8_t> data;
    for (int f = first; f < last; ++f) {
        picture_of(picture, f);
        EXPECT_EQ(qt_set_sequence_quality(seq, quality_of(f), 0), 0);
        bool key = false;
        EXPECT_EQ(qt_compress_sequence_pixels(seq, picture.data(), width * 4, true, &data, &key), 0);
        if (!data.empty()) add(out, data, key);
        if (held_at_most) *held_at_most = std::max(*held_at_most, qt_compress_sequence_held(seq));
    }
    for (;;) {
        bool key = false, done = false;
        EXPECT_EQ(qt_compress_sequence_drain(seq, &data, &key, &done), 0);
        if (done) break;
        add(out, data, key);
    }
    EXPECT_EQ(qt_compress_sequence_held(seq), 0);
    return out;
}

qt_image_sequence begin(tb_ostype type, int32_t threads, int32_t* delay)
{
    qt_image_sequence seq = nullptr;
    EXPECT_EQ(qt_compress_sequence_begin(&seq, type, width, height, 0, 512, 0, 0, nullptr), 0);
    if (seq) {
        EXPECT_EQ(qt_compress_sequence_set_threads(seq, threads, delay), 0);
    }
    return seq;
}

}  // namespace

// Photo-JPEG and Motion-JPEG A on four threads: every sample, in order, byte for byte the one
// thread's, each with its own frame's quality; none comes out more than the delay late, the
// drain gives the rest, and pictures after a drain go on in a fresh compressor.
TEST(qt_compress_threads, jpeg_samples_are_the_one_thread_bytes_in_order)
{
    for (tb_ostype type : {tb_fourcc("jpeg"), tb_fourcc("mjpa")}) {
        if (!qt_find_image_codec(type) || !qt_find_image_codec(type)->installed) continue;
        SCOPED_TRACE(type);
        int32_t delay = -1;
        qt_image_sequence one = begin(type, 1, &delay);
        ASSERT_TRUE(one);
        EXPECT_EQ(delay, 0);
        const samples expected = compress(one, 0, 23, nullptr);
        const samples expected_after = compress(one, 23, 26, nullptr);
        qt_compress_sequence_end(one);
        ASSERT_EQ(expected.data.size(), 23u);

        qt_image_sequence threaded = begin(type, 4, &delay);
        ASSERT_TRUE(threaded);
        EXPECT_EQ(delay, 4);
        int32_t held = 0;
        const samples got = compress(threaded, 0, 23, &held);
        EXPECT_LE(held, delay);
        EXPECT_GT(held, 0);
        EXPECT_EQ(got.keys, expected.keys);
        EXPECT_TRUE(got.data == expected.data);
        const samples after = compress(threaded, 23, 26, nullptr);
        EXPECT_TRUE(after.data == expected_after.data);
        qt_compress_sequence_end(threaded);
    }
}

// Full-range 4:2:0 planes given to the JPEG compressors: the compressor reads a picture whose
// sides are multiples of 16 where it lies, and copies any other. On one thread and on four,
// every sample must be the bytes of its own picture compressed alone in a fresh sequence: a
// picture read from the wrong rows, or overwritten by a later one while the compressor still
// held it, shows as another picture's bytes.
TEST(qt_compress_threads, jpeg_planes_give_each_picture_its_own_sample)
{
    struct sizes {
        int32_t w, h;
    };
    for (tb_ostype type : {tb_fourcc("jpeg"), tb_fourcc("mjpa")}) {
        if (!qt_find_image_codec(type) || !qt_find_image_codec(type)->installed) continue;
        for (sizes size : {sizes{176, 144}, sizes{320, 240}, sizes{170, 142}}) {
            const int32_t w = size.w, h = size.h, cw = (w + 1) / 2, ch = (h + 1) / 2;
            std::vector<uint8_t> luma(size_t(w) * h), cb(size_t(cw) * ch), cr(size_t(cw) * ch);
            auto planes_of = [&](int f) {
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        luma[size_t(y) * w + x] = uint8_t((x * 3 + y * 5 + f * 29) ^ (((x + f * 7) / 8 + y / 8) % 2 ? 0xA0 : 0));
                for (int32_t y = 0; y < ch; ++y)
                    for (int32_t x = 0; x < cw; ++x) {
                        cb[size_t(y) * cw + x] = uint8_t(128 + ((x + f * 11) % 64) - 32);
                        cr[size_t(y) * cw + x] = uint8_t(128 + ((y * 3 + f * 13) % 64) - 32);
                    }
                qt_yuv_planes p;
                p.data[0] = luma.data(), p.data[1] = cb.data(), p.data[2] = cr.data();
                p.stride[0] = w, p.stride[1] = cw, p.stride[2] = cw;
                p.width = w, p.height = h;
                return p;
            };
            auto start = [&](int32_t threads) {
                qt_image_sequence seq = nullptr;
                EXPECT_EQ(qt_compress_sequence_begin(&seq, type, w, h, 0, 512, 0, 0, nullptr), 0);
                int32_t delay = 0;
                if (seq) {
                    EXPECT_EQ(qt_compress_sequence_set_threads(seq, threads, &delay), 0);
                }
                return seq;
            };
            constexpr int pictures = 12;
            std::vector<std::vector<uint8_t>> alone;
            for (int f = 0; f < pictures; ++f) {
                qt_image_sequence seq = start(1);
                ASSERT_TRUE(seq);
                std::vector<uint8_t> data;
                bool key = false;
                ASSERT_EQ(qt_compress_sequence_planes(seq, planes_of(f), qt_yuv_420, true, &data, &key), 0);
                ASSERT_FALSE(data.empty());
                alone.push_back(data);
                qt_compress_sequence_end(seq);
            }
            for (int32_t threads : {1, 4}) {
                SCOPED_TRACE(std::to_string(type) + " " + std::to_string(w) + "x" + std::to_string(h) + " on " +
                             std::to_string(threads));
                qt_image_sequence seq = start(threads);
                ASSERT_TRUE(seq);
                std::vector<std::vector<uint8_t>> got;
                std::vector<uint8_t> data;
                bool key = false, done = false;
                for (int f = 0; f < pictures; ++f) {
                    ASSERT_EQ(qt_compress_sequence_planes(seq, planes_of(f), qt_yuv_420, true, &data, &key), 0);
                    if (!data.empty()) got.push_back(data);
                }
                while (qt_compress_sequence_drain(seq, &data, &key, &done) == 0 && !done)
                    got.push_back(data);
                qt_compress_sequence_end(seq);
                ASSERT_EQ(got.size(), alone.size());
                for (int f = 0; f < pictures; ++f)
                    EXPECT_TRUE(got[size_t(f)] == alone[size_t(f)]) << "picture " << f;
            }
        }
    }
}

// A compressor whose threads would change its bytes stays on one thread: its samples come
// with their pictures. Threads are set before the first picture only. A sequence ended with
// pictures held frees them.
TEST(qt_compress_threads, other_compressors_keep_one_thread_and_threads_are_set_first)
{
    int32_t delay = -1;
    qt_image_sequence cinepak = begin(tb_fourcc("cvid"), 4, &delay);
    if (cinepak) {
        EXPECT_EQ(delay, 0);
        int32_t held = 0;
        const samples s = compress(cinepak, 0, 5, &held);
        EXPECT_EQ(held, 0);
        EXPECT_EQ(s.data.size(), 5u);
        qt_compress_sequence_end(cinepak);
    }

    qt_image_sequence seq = begin(tb_fourcc("jpeg"), 3, &delay);
    ASSERT_TRUE(seq);
    std::vector<uint8_t> picture(size_t(width) * height * 4);
    std::vector<uint8_t> data;
    bool key = false;
    for (int f = 0; f < 2; ++f) {
        picture_of(picture, f);
        ASSERT_EQ(qt_compress_sequence_pixels(seq, picture.data(), width * 4, true, &data, &key), 0);
    }
    EXPECT_EQ(qt_compress_sequence_set_threads(seq, 1, &delay), -50);
    qt_compress_sequence_end(seq);
}

}  // namespace TEST_FILE_NAMESPACE
