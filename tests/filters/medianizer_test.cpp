// The temporal median: against a plain sort of the 27 samples, its threshold, its cache of
// frames over sequential and jumping requests, its layers and its settings text.
#include "filter_test_support.h"

#include "filters/medianizer_3d_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Frame n's sample: random, the same for every request of that frame.
uint8_t noise(int32_t n, int32_t l, int32_t x, int32_t y)
{
    std::minstd_rand random(uint32_t(((n * 7 + l) * 1009 + y) * 1013 + x + 1));
    return uint8_t(random() & 255);
}

// The median of the 27 samples around (x, y) of frames n - 1, n and n + 1 (clamped to the
// clip), positions outside the picture taking the nearest edge sample.
uint8_t plain_median(const ftest::sequence_reader::value_function& f, int32_t n, int32_t count, int32_t l, int32_t x,
                     int32_t y, int32_t w, int32_t h)
{
    std::vector<uint8_t> v;
    for (int32_t dn = -1; dn <= 1; ++dn)
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                v.push_back(f(std::clamp(n + dn, 0, count - 1), l, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1)));
    std::nth_element(v.begin(), v.begin() + 13, v.end());
    return v[13];
}

uint8_t at(const space_frame& f, int32_t layer, int32_t x, int32_t y)
{
    return f.get_rows(layer)[y][x * f.get_info().layers[size_t(layer)].skip];
}

}  // namespace

TEST(medianizer_3d_filter, equals_a_sort_of_the_27_samples)
{
    const int16_t w = 23, h = 17;
    const int32_t count = 5;
    for (const char* type : {"Y22 ", "RGBA"}) {
        SCOPED_TRACE(type);
        ftest::sequence_reader reader(ftest::code(type), w, h, 600, 20, count, noise);
        medianizer_3d_filter filter(&reader);
        medianizer_3d_filter::medianizer_3d_config config;
        filter.init(&config);
        for (int32_t n = 0; n < count; ++n) {
            auto out = ftest::pull(filter, n * 20);
            EXPECT_EQ(out->get_time_value(), n * 20);
            const space_frame_info& info = out->get_info();
            int wrong = 0;
            for (int32_t l = 0; l < info.get_layer_count(true); ++l) {
                const auto& layer = info.layers[size_t(l)];
                const int32_t lw = (w + layer.h_sub - 1) / layer.h_sub, lh = (h + layer.v_sub - 1) / layer.v_sub;
                for (int32_t y = 0; y < lh; ++y)
                    for (int32_t x = 0; x < lw; ++x)
                        wrong += at(*out, l, x, y) != plain_median(noise, n, count, l, x, y, lw, lh);
            }
            EXPECT_EQ(wrong, 0) << "frame " << n;
            if (info.has_alpha()) {  // the centre frame's alpha
                EXPECT_EQ(at(*out, 3, 4, 5), noise(n, 3, 4, 5));
            }
        }
        // Sequential requests read each upstream frame once.
        EXPECT_EQ(reader.read_frames, (std::vector<int32_t>{0, 0, 1, 2, 3, 4, 4}));
    }
}

// A spike in one frame of a flat clip goes when it differs from the median by more than the
// threshold and stays otherwise; a layer that is off is the current frame's.
TEST(medianizer_3d_filter, threshold_cache_and_layers)
{
    auto spike = [](int32_t n, int32_t l, int32_t x, int32_t y) {
        return uint8_t(n == 2 && x == 5 && y == 5 ? 100 + l : 90);
    };
    struct row {
        int16_t threshold;
        bool layer1_on;
        uint8_t luma, layer1;
    } rows[] = {{0, true, 90, 90}, {9, true, 90, 90}, {10, true, 100, 90}, {11, true, 100, 101}, {0, false, 90, 101}};
    for (const row& r : rows) {
        ftest::sequence_reader reader(ftest::code("Y11 "), 12, 12, 600, 20, 6, spike);
        medianizer_3d_filter filter(&reader);
        medianizer_3d_filter::medianizer_3d_config config;
        config.threshold = r.threshold;
        config.layer_on[1] = r.layer1_on;
        filter.init(&config);
        auto out = ftest::pull(filter, 40);
        EXPECT_EQ(at(*out, 0, 5, 5), r.luma) << r.threshold;
        EXPECT_EQ(at(*out, 1, 5, 5), r.layer1) << r.threshold << " " << r.layer1_on;
    }
    // A jump forward reads both cached frames again; a jump back keeps what still serves.
    ftest::sequence_reader reader(ftest::code("Y11 "), 8, 8, 600, 20, 10, spike);
    medianizer_3d_filter filter(&reader);
    filter.init(nullptr);
    for (int32_t t : {0, 20, 100, 80, 20})
        ftest::pull(filter, t);
    EXPECT_EQ(reader.read_frames, (std::vector<int32_t>{0, 0, 1, 2, 5, 4, 6, 4, 3, 5, 1, 0, 2}));

    medianizer_3d_filter::medianizer_3d_config text;
    std::ostringstream written;
    text.write(written);
    EXPECT_EQ(written.str(), " 1 1 1 1 0 0");
    std::istringstream in(" 2 0 1 5 7 12");
    text.read(in);
    EXPECT_EQ(text.border_mode, 2);
    EXPECT_FALSE(text.layer_on[0]);
    EXPECT_TRUE(text.layer_on[2]);
    EXPECT_EQ(text.reserved, 7);
    EXPECT_EQ(text.threshold, 12);
}

}  // namespace TEST_FILE_NAMESPACE
