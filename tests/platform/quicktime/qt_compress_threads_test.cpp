// Compression sequences on several threads: the JPEG compressors hand each sample out later
// than its picture, in order, and the samples are the bytes one thread makes.
#include "movie_fixtures.h"
#include "platform/quicktime/qt_compress.h"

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
