// Per-frame size targets of the Sorenson Video compressor: each frame's quantiser comes from
// the target through the sequence's size model, on real pictures (an easy clip, then noise).
#include "movie_fixtures.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_size_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int width = 160;
constexpr int height = 120;

// Pictures (pad, red, green, blue): `easy` frames of a test pattern, then `hard` frames of it
// under heavy moving noise.
std::vector<uint8_t> pictures(const zt::temp_dir& dir, int easy, int hard)
{
    const zt::fs::path file = dir / "src.argb";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    EXPECT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=15 -f lavfi -i testsrc2=size=" +
                      size + ":rate=15 -filter_complex \"[0]trim=end_frame=" + std::to_string(easy) +
                      "[a];[1]noise=alls=40:allf=t,trim=end_frame=" + std::to_string(hard) +
                      ",setpts=PTS-STARTPTS[b];[a][b]concat\" -f rawvideo -pix_fmt 0rgb " + mf::q(file)),
              0);
    return zt::read_file(file);
}

struct encoded {
    std::vector<int32_t> sizes;
    std::vector<double> quantisers;
};

// Compresses every picture with a key frame every `key_rate` frames, each frame given
// `target` (0: none) as its size target.
encoded compress(const std::vector<uint8_t>& pics, uint32_t target, int key_rate, int32_t minimum_quality = 0)
{
    encoded out;
    qt_image_sequence seq = nullptr;
    EXPECT_EQ(qt_compress_sequence_begin(&seq, tb_fourcc("SVQ1"), width, height, 0, 512, 512, key_rate, nullptr), 0);
    if (!seq) return out;
    EXPECT_EQ(qt_set_sequence_minimum_quality(seq, minimum_quality), 0);
    const size_t frame_bytes = size_t(width) * height * 4;
    std::vector<uint8_t> data;
    for (size_t at = 0, i = 0; at + frame_bytes <= pics.size(); at += frame_bytes, ++i) {
        EXPECT_EQ(qt_set_sequence_size_target(seq, target), 0);
        bool key = false;
        EXPECT_EQ(qt_compress_sequence_pixels(seq, &pics[at], width * 4, i % size_t(key_rate) == 0, &data, &key), 0);
        out.sizes.push_back(int32_t(data.size()));
        out.quantisers.push_back(qt_sequence_last_quantiser(seq));
    }
    qt_compress_sequence_end(seq);
    return out;
}

// A second pass over the pictures: frame i aims at targets[i] knowing (or not) its size in
// the first pass, `first`, made at one quantiser.
encoded second_pass(const std::vector<uint8_t>& pics, const encoded& first, const std::vector<uint32_t>& targets,
                    int key_rate, bool with_measures)
{
    encoded out;
    qt_image_sequence seq = nullptr;
    EXPECT_EQ(qt_compress_sequence_begin(&seq, tb_fourcc("SVQ1"), width, height, 0, 512, 512, key_rate, nullptr), 0);
    if (!seq) return out;
    const size_t frame_bytes = size_t(width) * height * 4;
    std::vector<uint8_t> data;
    for (size_t at = 0, i = 0; at + frame_bytes <= pics.size() && i < targets.size(); at += frame_bytes, ++i) {
        if (with_measures) {
            EXPECT_EQ(qt_set_sequence_size_measure(seq, uint32_t(first.sizes[i]), first.quantisers[i]), 0);
        }
        EXPECT_EQ(qt_set_sequence_size_target(seq, targets[i]), 0);
        bool key = false;
        EXPECT_EQ(qt_compress_sequence_pixels(seq, &pics[at], width * 4, i % size_t(key_rate) == 0, &data, &key), 0);
        out.sizes.push_back(int32_t(data.size()));
        out.quantisers.push_back(qt_sequence_last_quantiser(seq));
    }
    qt_compress_sequence_end(seq);
    return out;
}

int64_t total(const std::vector<int32_t>& v, size_t from = 0)
{
    return std::accumulate(v.begin() + std::ptrdiff_t(from), v.end(), int64_t(0));
}

}  // namespace

// A target reaches the quantiser frame by frame: the easy part and the noisy part, which cost
// about three times as much at the sequence quality and need coarser quantisers for one
// size, both come out near the target once the model has seen a few frames of each; the
// whole stays within 10 %.
TEST(qt_size_target, frames_come_out_near_their_target_on_easy_and_noisy_pictures)
{
    zt::temp_dir dir;
    const std::vector<uint8_t> pics = pictures(dir, 45, 45);
    const encoded fixed = compress(pics, 0, 30);
    ASSERT_EQ(fixed.sizes.size(), 90u);
    // At the sequence quality the noise costs far more than the pattern.
    EXPECT_GT(total(fixed.sizes, 45), 2 * (total(fixed.sizes) - total(fixed.sizes, 45)));
    for (const uint32_t target : {800u, 1400u}) {
        const encoded aimed = compress(pics, target, 30);
        ASSERT_EQ(aimed.sizes.size(), 90u);
        const double whole = double(total(aimed.sizes)) / (90.0 * target);
        EXPECT_NEAR(whole, 1.0, 0.10) << target;
        // Settled stretches of each part: within 25 % on average.
        for (const size_t from : {10u, 55u}) {
            const double part = double(std::accumulate(aimed.sizes.begin() + long(from), aimed.sizes.begin() + long(from + 15),
                                                       int64_t(0))) / (15.0 * target);
            EXPECT_NEAR(part, 1.0, 0.25) << target << " from frame " << from;
        }
        // The noise needs a coarser quantiser than the pattern.
        EXPECT_GT(aimed.quantisers[80], 1.5 * aimed.quantisers[25]) << target;
    }
}

// A plan made from a first pass (each frame's size there, scaled: the easy part up, the noisy
// part down) is met frame by frame when each frame comes with its first-pass size, from the
// first frame on and across the change of scene, where the key frame falls. Learned only
// from the frames before, the first noisy frames come out far over their targets.
TEST(qt_size_target, first_pass_sizes_meet_a_plan_across_a_change_of_scene)
{
    zt::temp_dir dir;
    const std::vector<uint8_t> pics = pictures(dir, 30, 30);
    const encoded first = compress(pics, 0, 30);
    ASSERT_EQ(first.sizes.size(), 60u);
    std::vector<uint32_t> plan;
    for (size_t i = 0; i < first.sizes.size(); ++i) plan.push_back(uint32_t(first.sizes[i] * (i < 30 ? 1.6 : 0.7)));
    const encoded measured = second_pass(pics, first, plan, 30, true);
    const encoded learned = second_pass(pics, first, plan, 30, false);
    ASSERT_EQ(measured.sizes.size(), 60u);
    ASSERT_EQ(learned.sizes.size(), 60u);
    const auto worst_at_change = [&](const encoded& e) {
        double worst = 0;
        for (size_t i = 30; i < 34; ++i) worst = std::max(worst, double(e.sizes[i]) / plan[i]);
        return worst;
    };
    EXPECT_LT(worst_at_change(measured), 1.3);
    EXPECT_GT(worst_at_change(learned), 1.6);
    int64_t planned = 0;
    for (uint32_t p : plan) planned += p;
    EXPECT_NEAR(double(total(measured.sizes)) / double(planned), 1.0, 0.1);
}

// Bit 31 makes the target a ceiling: settled frames stay under it.
TEST(qt_size_target, a_ceiling_keeps_settled_frames_under_it)
{
    zt::temp_dir dir;
    const std::vector<uint8_t> pics = pictures(dir, 30, 0);
    const uint32_t limit = 2000;
    const encoded capped = compress(pics, 0x80000000u | limit, 1000);
    ASSERT_EQ(capped.sizes.size(), 30u);
    int over = 0;
    for (size_t i = 5; i < capped.sizes.size(); ++i) over += capped.sizes[i] > int32_t(limit);
    EXPECT_LE(over, 2);
    EXPECT_LT(total(capped.sizes, 5), int64_t(limit) * 25);
}

// The minimum quality bounds the quantiser whatever the target asks, and raises a sequence
// quality below it; a compressor without a quality per frame refuses targets.
TEST(qt_size_target, minimum_quality_caps_the_quantiser)
{
    zt::temp_dir dir;
    const std::vector<uint8_t> pics = pictures(dir, 10, 10);
    const encoded starved = compress(pics, 200, 30, 800);
    ASSERT_EQ(starved.quantisers.size(), 20u);
    const double cap = 2 + (1024 - 800) * 29 / 1024;
    for (double q : starved.quantisers) EXPECT_LE(q, cap + 1e-9);
    EXPECT_GT(total(starved.sizes), int64_t(200) * 20 * 3);
    const encoded free_run = compress(pics, 200, 30, 0);
    EXPECT_GT(*std::max_element(free_run.quantisers.begin(), free_run.quantisers.end()), cap);

    qt_image_sequence rle = nullptr;
    if (qt_compress_sequence_begin(&rle, tb_fourcc("rle "), width, height, 24, 512, 512, 10, nullptr) == 0) {
        EXPECT_EQ(qt_set_sequence_size_target(rle, 1000), -50);
        qt_compress_sequence_end(rle);
    }
}

// The model alone: with a known slope it lands on the target in one step; it never leaves
// its range; a kind not seen yet is guessed from the other one.
TEST(qt_size_target, model_steps)
{
    qt_size_model m;
    EXPECT_DOUBLE_EQ(m.quantiser_for(false, 1000, false, 12.0), 12.0);
    m.observe(false, 10.0, 4000.0);
    // Slope 1 at the start: a quarter of the size needs four times the quantiser.
    EXPECT_NEAR(m.quantiser_for(false, 1000, false, 12.0), 40.0, 1e-6);
    // A ceiling aims lower, so asks for a coarser quantiser.
    EXPECT_NEAR(m.quantiser_for(false, 2000, false, 12.0), 20.0, 1e-6);
    EXPECT_GT(m.quantiser_for(false, 2000, true, 12.0), 20.0);
    // Steps are bounded (four times at most) and the range holds.
    EXPECT_NEAR(m.quantiser_for(false, 1, false, 12.0), 40.0, 1e-6);
    EXPECT_DOUBLE_EQ(m.quantiser_for(false, 1e9, false, 12.0), 10.0 / 4);
    {
        qt_size_model near_finest;
        near_finest.observe(false, 1.5, 4000.0);
        EXPECT_DOUBLE_EQ(near_finest.quantiser_for(false, 1e9, false, 12.0), qt_size_model::lowest);
    }
    EXPECT_NEAR(m.quantiser_for(false, 1000, false, 12.0, 20.0), 20.0, 1e-9);
    // Key frames, not seen yet: three times a difference frame at the same quantiser.
    EXPECT_NEAR(m.quantiser_for(true, 12000, false, 12.0), 10.0, 1e-6);
    // A second observation teaches the slope: 4000 at 10 then 1000 at 20 is a slope of 2,
    // which moves the model's from 1 to 1.4, so halving the size takes less than twice the
    // quantiser.
    m.observe(false, 20.0, 1000.0);
    EXPECT_NEAR(m.quantiser_for(false, 500, false, 12.0), 20.0 * std::exp(std::log(2.0) / 1.4), 1e-6);
}

// Measured frames: with nothing learned a frame is scaled from its measure (slope 1); a frame
// like the last one measured takes what that one showed; a frame measured far from it (other
// content) is scaled from its measure alone again.
TEST(qt_size_target, model_steps_from_measures)
{
    qt_size_model m;
    // 2000 bytes at 20 before, 1000 wanted: twice the quantiser.
    EXPECT_NEAR(m.quantiser_from_measure(false, 1000, false, 2000, 20.0), 40.0, 1e-9);
    // It came out at 3000 bytes at 10, half again its measure for half the quantiser.
    m.observe(false, 10.0, 3000.0, 2000, 20.0);
    EXPECT_NEAR(m.quantiser_from_measure(false, 2100 * 1.5, false, 2100, 20.0), 10.0, 1e-9);
    // Three times the measure: other content, which nothing learned describes.
    EXPECT_NEAR(m.quantiser_from_measure(false, 6000, false, 6000, 20.0), 20.0, 1e-9);
    // A key frame, none measured yet, alike.
    EXPECT_NEAR(m.quantiser_from_measure(true, 2000, false, 2000, 20.0), 20.0, 1e-9);
    // The range holds; without a measure the model learned from the frames before answers.
    EXPECT_DOUBLE_EQ(m.quantiser_from_measure(false, 1, false, 2000, 20.0), qt_size_model::highest);
    EXPECT_DOUBLE_EQ(m.quantiser_from_measure(false, 1e9, false, 2000, 20.0), qt_size_model::lowest);
    EXPECT_DOUBLE_EQ(m.quantiser_from_measure(false, 3000, false, 0, 0.0), m.quantiser_for(false, 3000, false, 0.0));
}

}  // namespace TEST_FILE_NAMESPACE
