// The static mask, the watermark and the merge on known pictures: their blends, the still
// taken once, the mask shared by configuration clones, the overlay's time, and refusals.
#include "filter_test_support.h"

#include "base/video_exception.h"
#include "filters/merge_filter.h"
#include "filters/thead_filter.h"
#include "filters/watermark_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using value_fn = std::function<uint8_t(int32_t, int32_t, int32_t)>;

// A frame of the type whose layer l sample at (x, y) is value(l, x, y).
std::shared_ptr<space_frame> frame_of(const char* type, int16_t w, int16_t h, const value_fn& value)
{
    std::shared_ptr<space_frame> f(frame_format::create_frame(ftest::code(type), w, h, frame_insets(0)));
    f->allocate(nullptr, nullptr);
    const space_frame_info& info = f->get_info();
    for (int32_t l = 0; l < int32_t(info.layers.size()); ++l) {
        const auto& layer = info.layers[size_t(l)];
        for (int32_t y = 0; y < space_frame::get_adj_height(h, layer); ++y)
            for (int32_t x = 0; x < (w + layer.h_sub - 1) / layer.h_sub; ++x)
                f->get_rows(l)[y][x * layer.skip] = value(l, x, y);
    }
    return f;
}

std::unique_ptr<ftest::sequence_reader> clip(const char* type, int16_t w, int16_t h,
                                             ftest::sequence_reader::value_function value, int32_t scale = 600,
                                             int32_t duration = 20, int32_t count = 10)
{
    return std::make_unique<ftest::sequence_reader>(ftest::code(type), w, h, scale, duration, count, std::move(value));
}

uint8_t at(const space_frame& f, int32_t layer, int32_t x, int32_t y)
{
    return f.get_rows(layer)[y][x * f.get_info().layers[size_t(layer)].skip];
}

struct refusal {
    int16_t code = 0;
    std::string message;
};

template <class F>
refusal refused(F&& f)
{
    try {
        f();
    } catch (const video_exception& e) {
        return {e.code, e.message.c_str()};
    }
    return {};
}

}  // namespace

// The still is the clip's picture at still_time, taken once; the mask's first layer blends it
// over later frames, dividing by 256.
TEST(thead_filter, blends_the_still_by_the_mask)
{
    struct row {
        uint8_t mask, video, still, out;
    } rows[] = {{0, 90, 200, 90}, {255, 90, 200, 200}, {128, 0, 255, 127}, {1, 255, 0, 253}, {254, 0, 255, 253}};
    for (const row& r : rows) {
        // Frame 0 (the still) has the still's value, every later frame the video's.
        auto reader = clip("RGB ", 6, 4, [&](int32_t n, int32_t, int32_t, int32_t) { return n == 0 ? r.still : r.video; });
        thead_filter filter(reader.get());
        thead_filter::thead_config config(frame_of("RGBA", 6, 4, [&](int32_t, int32_t, int32_t) { return r.mask; }));
        filter.init(&config);
        auto out = ftest::pull(filter, 100);
        EXPECT_EQ(at(*out, 1, 5, 3), r.out) << int(r.mask);
        ftest::pull(filter, 120);
        EXPECT_EQ(reader->read_frames, (std::vector<int32_t>{0, 5, 6}));
    }
    // A mask of another colour space, or smaller than the frames, is refused.
    auto yuv = clip("Y22 ", 6, 4, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(1); });
    thead_filter wrong(yuv.get());
    thead_filter::thead_config rgba_mask(frame_of("RGBA", 6, 4, [](int32_t, int32_t, int32_t) { return uint8_t(0); }));
    const refusal r = refused([&] { wrong.init(&rgba_mask); });
    EXPECT_EQ(r.code, -50);
    EXPECT_EQ(r.message, "Source frame and mask frame be of same colorspace");
    auto rgb = clip("RGBA", 6, 4, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(1); });
    thead_filter small(rgb.get());
    thead_filter::thead_config small_mask(frame_of("RGBA", 5, 4, [](int32_t, int32_t, int32_t) { return uint8_t(0); }));
    EXPECT_EQ(refused([&] { small.init(&small_mask); }).code, -50);
}

// A configuration's clones share its mask: the filter keeps it after the configuration and
// its clones are gone, and they keep it after the filter is gone, in either order.
TEST(thead_filter, mask_outlives_configurations_and_filters_in_either_order)
{
    for (bool filter_first : {true, false}) {
        auto reader = clip("RGBA", 4, 4, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(10); });
        auto mask = frame_of("RGBA", 4, 4, [](int32_t, int32_t, int32_t) { return uint8_t(255); });
        auto* config = new thead_filter::thead_config(mask);
        mask.reset();
        std::unique_ptr<video_config> clone(config->clone());
        auto filter = std::make_unique<thead_filter>(reader.get());
        filter->init(config);
        filter->init(clone.get());  // set up again with the same mask
        if (filter_first) {
            filter.reset();
            delete config;
            clone.reset();
        } else {
            delete config;
            clone.reset();
            auto out = ftest::pull(*filter, 40);
            EXPECT_EQ(at(*out, 0, 1, 1), 10);
            filter.reset();
        }
    }
}

TEST(watermark_filter, blends_by_the_pictures_alpha)
{
    struct row {
        uint8_t alpha, picture, video, out;
    } rows[] = {{0, 255, 90, 90}, {255, 7, 90, 7}, {128, 255, 0, 128}, {1, 0, 255, 254}};
    for (const row& r : rows) {
        auto reader = clip("RGBA", 6, 4, [&](int32_t, int32_t l, int32_t, int32_t) { return l == 3 ? uint8_t(33) : r.video; });
        watermark_filter filter(reader.get());
        watermark_filter::watermark_config config(
            frame_of("RGBA", 6, 4, [&](int32_t l, int32_t, int32_t) { return l == 3 ? r.alpha : r.picture; }));
        filter.init(&config);
        auto out = ftest::pull(filter, 0);
        EXPECT_EQ(at(*out, 2, 5, 3), r.out) << int(r.alpha);
        EXPECT_EQ(at(*out, 3, 5, 3), 33);  // the video's alpha stays
    }
    // A 4:2:0 frame (odd-sized) under a full-resolution 'Y11A' picture: luma takes the picture
    // sample by sample; chroma sample (j, x) the picture's 2 x 2 samples from (2j, 2x)
    // averaged, the last row and column (which cover one sample) included.
    auto yuv = clip("Y22 ", 7, 5, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(50); });
    watermark_filter filter(yuv.get());
    watermark_filter::watermark_config config(frame_of("Y11A", 7, 5, [](int32_t l, int32_t x, int32_t y) {
        return l == 3 ? uint8_t(255) : uint8_t(l * 100 + y * 10 + x);
    }));
    filter.init(&config);
    auto out = ftest::pull(filter, 0);
    EXPECT_EQ(at(*out, 0, 6, 4), 46);
    EXPECT_EQ(at(*out, 1, 1, 1), 128);  // 122, 123, 132 and 133
    EXPECT_EQ(at(*out, 2, 3, 2), 200 + 40 + 6);
    // Where the alpha differs within a chroma sample's samples, the sample takes their mean
    // alpha and the picture weighted by it: shown every other column (alpha 255, 0), the
    // picture's 20 at half strength over 50 gives 34, not its plain mean's 25 at any strength.
    auto half = clip("Y22 ", 4, 2, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(50); });
    watermark_filter striped(half.get());
    watermark_filter::watermark_config stripes(frame_of("Y11A", 4, 2, [](int32_t l, int32_t x, int32_t) {
        return l == 3 ? uint8_t(x % 2 == 0 ? 255 : 0) : uint8_t(x * 10);
    }));
    striped.init(&stripes);
    auto striped_out = ftest::pull(striped, 0);
    EXPECT_EQ(at(*striped_out, 1, 1, 0), 34);  // (50 x 127 + 20 x 128) / 255
    EXPECT_EQ(at(*striped_out, 0, 1, 0), 50);  // luma where the picture does not show

    struct refused_row {
        const char* frames;
        const char* mask;
        const char* message;
    } refusals[] = {{"Y22 ", "RGBA", "Source frame and mask frame be of similar colorspace"},
                    {"RGB ", "RGB ", "Mask frame must have an alpha channel"}};
    for (const refused_row& r : refusals) {
        auto reader = clip(r.frames, 6, 4, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(1); });
        watermark_filter wrong(reader.get());
        watermark_filter::watermark_config mask(frame_of(r.mask, 6, 4, [](int32_t, int32_t, int32_t) { return uint8_t(0); }));
        const refusal got = refused([&] { wrong.init(&mask); });
        EXPECT_EQ(got.code, -50);
        EXPECT_EQ(got.message, r.message);
    }
}

// The overlay's time follows the base's across the two time scales (truncated); a request
// whose overlay time falls into the frame held reads nothing; past the overlay's end the base
// passes unchanged.
TEST(merge_filter, overlay_time_blend_and_refusals)
{
    auto base = clip("RGB ", 8, 6, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(0); }, 600, 20, 100);
    auto overlay = clip(
        "RGBA", 8, 6, [](int32_t n, int32_t l, int32_t x, int32_t) { return l == 3 ? uint8_t(x == 7 ? 255 : x * 32) : uint8_t(255 - n); },
        2997, 100, 20);
    merge_filter filter(base.get(), overlay.get());
    merge_filter::merge_config config;
    filter.init(&config);
    EXPECT_EQ(filter.overlay_time(600), 2997);
    EXPECT_EQ(filter.overlay_time(601), 3001);
    auto out = ftest::pull(filter, 0);
    EXPECT_EQ(at(*out, 0, 0, 0), 0);      // alpha 0
    EXPECT_EQ(at(*out, 0, 4, 0), 128);    // alpha 128 over 0: 255 x 128 / 255
    EXPECT_EQ(at(*out, 0, 7, 2), 255);    // alpha 255: the overlay
    ftest::pull(filter, 10);              // overlay time 49: the same overlay frame
    EXPECT_EQ(overlay->read_frames, (std::vector<int32_t>{0}));
    out = ftest::pull(filter, 20 * 99);   // overlay time 9890: past its 2000 ticks
    EXPECT_EQ(at(*out, 0, 4, 0), 0);
    EXPECT_EQ(overlay->read_frames.size(), 1u);
    config.bypass = 1;
    filter.init(&config);
    ftest::pull(filter, 40);
    EXPECT_EQ(overlay->read_frames.size(), 1u);

    struct refused_row {
        const char* overlay;
        int16_t w;
        const char* message;
    } refusals[] = {
        {"Y11A", 8, "merge_filter::merge_filter: Base and overlay videos are not the same category"},
        {"RGB ", 8, "merge_filter::merge_filter: Overlay video does not contain an alpha layer"},
        {"RGBA", 6, "merge_filter::merge_filter: the overlay is 6x6, the base 8x6"},
    };
    for (const refused_row& r : refusals) {
        auto other = clip(r.overlay, r.w, 6, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(1); });
        const refusal got = refused([&] { merge_filter wrong(base.get(), other.get()); });
        EXPECT_EQ(got.code, -50);
        EXPECT_EQ(got.message, r.message);
    }
}

}  // namespace TEST_FILE_NAMESPACE
