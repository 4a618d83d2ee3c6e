// The filters that work within one frame on its two fields: half-height, the plain and the
// adaptive deinterlacer and the field mover, as tables of their rows.
#include "filter_test_support.h"

#include "base/video_exception.h"
#include "filters/adapt_deint_filter.h"
#include "filters/deint_filter.h"
#include "filters/field_filter.h"
#include "filters/half_height_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// A reader of one picture whose sample is `value` (layer, x, y).
std::unique_ptr<ftest::sequence_reader> picture(const char* type, int16_t w, int16_t h,
                                                std::function<uint8_t(int32_t, int32_t, int32_t)> value)
{
    return std::make_unique<ftest::sequence_reader>(
        ftest::code(type), w, h, 600, 20, 1,
        [value](int32_t, int32_t l, int32_t x, int32_t y) { return value(l, x, y); });
}

uint8_t at(const space_frame& f, int32_t layer, int32_t x, int32_t y)
{
    return f.get_rows(layer)[y][x * f.get_info().layers[static_cast<size_t>(layer)].skip];
}

std::string text_of(const video_config& config)
{
    std::ostringstream out;
    config.write(out);
    return out.str();
}

}  // namespace

// Destination row j shows upstream row 2j + 1 (field 0) or 2j (field 1); a 4:2:0 frame's
// chroma keeps the same field of its own rows; the last chroma row of an odd-sized output
// repeats the field's last row.
TEST(half_height_filter, keeps_one_field)
{
    struct row {
        const char* type;
        int16_t height;
        int16_t field;
        std::vector<int32_t> luma;
        std::vector<int32_t> chroma;
    } rows[] = {
        {"Y22 ", 8, 0, {1, 3, 5, 7}, {1, 3}},
        {"Y22 ", 8, 1, {0, 2, 4, 6}, {0, 2}},
        {"RGBA", 5, 0, {1, 3}, {1, 3}},
        {"RGBA", 5, 1, {0, 2}, {0, 2}},
        {"Y22 ", 10, 0, {1, 3, 5, 7, 9}, {1, 3, 3}},
        {"Y22 ", 10, 1, {0, 2, 4, 6, 8}, {0, 2, 4}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " height " << r.height << " field " << r.field);
        auto reader = picture(r.type, 6, r.height, [](int32_t l, int32_t x, int32_t y) { return uint8_t(y * 7 + l * 60 + x); });
        half_height_filter filter(reader.get());
        half_height_filter::half_height_config config(r.field);
        filter.init(&config);
        ASSERT_EQ(filter.get_frame_info().height, r.height / 2);
        EXPECT_EQ(filter.get_frame_info().get_flags(), 0);
        auto out = ftest::pull(filter);
        for (size_t j = 0; j < r.luma.size(); ++j)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(at(*out, 0, x, int32_t(j)), uint8_t(r.luma[j] * 7 + x)) << "row " << j;
        // Chroma (or the second RGB layer), and the alpha layer of an RGBA frame.
        const int32_t last = out->get_info().get_layer_count(false) - 1;
        for (size_t j = 0; j < r.chroma.size(); ++j)
            EXPECT_EQ(at(*out, last, 0, int32_t(j)), uint8_t(r.chroma[j] * 7 + last * 60)) << "chroma row " << j;
    }
    half_height_filter filter(nullptr);
    std::unique_ptr<video_config> defaults(filter.get_config());
    EXPECT_EQ(text_of(*defaults), " 1  0");
    half_height_filter::half_height_config read_back(7);
    std::istringstream in(" 1  1");
    read_back.read(in);
    EXPECT_EQ(read_back.field, 1);
}

// A progressive 4:2:0 picture: luma keeps the field, each chroma row is the rounded mean of
// the two upstream rows under it (the last of an odd-sized output repeats the last pair).
TEST(half_height_filter, progressive_chroma_averages_row_pairs)
{
    for (int16_t height : {8, 10}) {
        SCOPED_TRACE(testing::Message() << "height " << height);
        auto reader = picture("Y22 ", 6, height, [](int32_t l, int32_t x, int32_t y) { return uint8_t(y * 7 + l * 60 + x); });
        half_height_filter filter(reader.get());
        half_height_filter::half_height_config config(0, true);
        filter.init(&config);
        auto out = ftest::pull(filter);
        for (int32_t j = 0; j < height / 2; ++j)
            EXPECT_EQ(at(*out, 0, 2, j), uint8_t((2 * j + 1) * 7 + 2)) << "row " << j;
        const int32_t chroma_rows = (height / 2 + 1) / 2;
        for (int32_t j = 0; j < chroma_rows; ++j) {
            const int32_t a = std::min(2 * j, height / 2 - 1), b = std::min(2 * j + 1, height / 2 - 1);
            for (int32_t l : {1, 2})
                EXPECT_EQ(at(*out, l, 1, j), uint8_t((a * 7 + b * 7 + 1) / 2 + l * 60 + 1)) << "chroma row " << j;
        }
    }
}

// Flat pictures under each method (the 4:2:0 chroma, a row for both fields, passing
// unchanged), and the kept and rebuilt rows of a four-row picture whose margins replicate its
// edge rows.
TEST(deint_filter, methods_rebuild_or_blend_the_rows)
{
    struct flat {
        int16_t method;
        uint8_t in;
        uint8_t out;
    } flats[] = {{0, 101, 101}, {1, 101, 100}, {1, 255, 254}, {1, 100, 100}, {2, 77, 77}, {3, 77, 77}, {3, 255, 255}};
    for (const flat& f : flats) {
        SCOPED_TRACE(testing::Message() << "method " << f.method << " value " << int(f.in));
        auto reader = picture("Y22 ", 8, 8, [&](int32_t, int32_t, int32_t) { return f.in; });
        deint_filter filter(reader.get());
        deint_filter::deint_config config(f.method, 0);
        filter.init(&config);
        auto out = ftest::pull(filter);
        for (int32_t y = 0; y < 8; ++y)
            EXPECT_EQ(at(*out, 0, 3, y), f.out) << "row " << y;
        EXPECT_EQ(at(*out, 1, 1, 1), f.in);
    }
    struct shaped {
        uint8_t rows[4];
        int16_t method;
        int16_t field;
        uint8_t out[4];
    } shapes[] = {
        {{10, 200, 30, 90}, 0, 0, {10, 16, 30, 61}},
        {{10, 200, 30, 90}, 0, 1, {111, 200, 156, 90}},
        {{255, 0, 255, 0}, 0, 0, {255, 255, 255, 127}},  // overshoot clamps to 255
        {{0, 9, 0, 255}, 0, 0, {0, 0, 0, 127}},          // and to 0
        {{10, 200, 30, 90}, 2, 0, {10, 20, 30, 60}},
        {{10, 200, 30, 90}, 3, 0, {57, 110, 87, 75}},
    };
    for (const shaped& s : shapes) {
        SCOPED_TRACE(testing::Message() << "method " << s.method << " field " << s.field << " rows " << int(s.rows[0]));
        auto reader = picture("RGBA", 3, 4, [&](int32_t l, int32_t, int32_t y) { return l == 3 ? uint8_t(99) : s.rows[y]; });
        deint_filter filter(reader.get());
        deint_filter::deint_config config(s.method, s.field);
        filter.init(&config);
        EXPECT_EQ(filter.get_frame_info().get_flags(), 0);
        auto out = ftest::pull(filter);
        for (int32_t y = 0; y < 4; ++y) {
            EXPECT_EQ(at(*out, 2, 1, y), s.out[y]) << "row " << y;
            EXPECT_EQ(at(*out, 3, 1, y), 99) << "alpha row " << y;
        }
    }
    deint_filter filter(nullptr);
    std::unique_ptr<video_config> defaults(filter.get_config());
    EXPECT_EQ(text_of(*defaults), " 1  0 0");
}

// A method outside 0 ... 3 has no tap scheme: refused with the value in the message.
TEST(deint_filter, refuses_an_unknown_method)
{
    for (bool adaptive : {false, true}) {
        auto reader = picture("Y22 ", 8, 8, [](int32_t, int32_t, int32_t) { return uint8_t(1); });
        std::unique_ptr<deint_filter> filter(adaptive ? new adapt_deint_filter(reader.get()) : new deint_filter(reader.get()));
        std::unique_ptr<deint_filter::deint_config> config(adaptive ? new adapt_deint_filter::adapt_deint_config
                                                                    : new deint_filter::deint_config);
        config->method = 4;
        try {
            filter->init(config.get());
            FAIL() << "accepted";
        } catch (const video_exception& e) {
            EXPECT_EQ(e.code, -50);
            EXPECT_NE(std::string(e.message.c_str()).find("method 4"), std::string::npos) << e.message.c_str();
        }
    }
}

// Flat pictures made to count as combed everywhere (a threshold below the flat measure) show
// the per-tap truncation; at the default threshold nothing changes; the chroma of a YUV frame
// is never rebuilt; an RGB frame tests all three layers, each weighed once.
TEST(adapt_deint_filter, rebuilds_only_combed_pixels)
{
    struct row {
        const char* type;
        int16_t method;
        int32_t threshold;
        int16_t measure_mode;
        int16_t show_static;
        uint8_t in;
        uint8_t even;    // luma (first layer) of even rows
        uint8_t odd;     // and of odd rows
        uint8_t chroma;  // last colour layer
    } rows[] = {
        {"Y22 ", 1, -10, 0, 0, 100, 99, 99, 100}, {"Y22 ", 0, -10, 0, 0, 100, 99, 100, 100},
        {"Y22 ", 3, -10, 0, 0, 255, 253, 253, 255}, {"Y22 ", 2, -10, 0, 0, 255, 254, 255, 255},
        {"Y22 ", 1, 500, 0, 0, 100, 100, 100, 100}, {"Y22 ", 1, 1, 1, 0, 100, 100, 100, 100},
        {"Y22 ", 1, 500, 0, 1, 100, 255, 255, 255}, {"Y22 ", 1, -2, 0, 0, 100, 100, 100, 100},
        {"RGB ", 1, -2, 0, 0, 100, 99, 99, 99},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " method " << r.method << " threshold " << r.threshold
                                        << " mode " << r.measure_mode << " static " << r.show_static);
        auto reader = picture(r.type, 8, 8, [&](int32_t, int32_t, int32_t) { return r.in; });
        adapt_deint_filter filter(reader.get());
        adapt_deint_filter::adapt_deint_config config(r.threshold, r.show_static, r.measure_mode);
        config.method = r.method;
        filter.init(&config);
        auto out = ftest::pull(filter);
        for (int32_t y = 0; y < 8; ++y)
            EXPECT_EQ(at(*out, 0, 4, y), y % 2 ? r.odd : r.even) << "row " << y;
        EXPECT_EQ(at(*out, 2, 1, 1), r.chroma);
    }
    adapt_deint_filter filter(nullptr);
    std::unique_ptr<video_config> defaults(filter.get_config());
    EXPECT_EQ(text_of(*defaults), " 500 0 0 ");
}

// A smooth progressive picture passes whole; a block of alternating light and dark rows is
// rebuilt in the rows of the rebuilt field (for field 0 the even rows: the odd ones are
// kept), and the pixels around it stay.
TEST(adapt_deint_filter, finds_the_combed_area)
{
    auto smooth = [](int32_t l, int32_t x, int32_t y) { return uint8_t(40 + 3 * y + 2 * x + l); };
    auto combed = [&](int32_t l, int32_t x, int32_t y) {
        if (l == 0 && x >= 8 && x < 16 && y >= 8 && y < 16)
            return uint8_t(y % 2 ? 230 : 20);
        return smooth(l, x, y);
    };
    auto reader = picture("Y22 ", 32, 24, smooth);
    adapt_deint_filter filter(reader.get());
    adapt_deint_filter::adapt_deint_config config;
    filter.init(&config);
    auto plain = ftest::pull(filter);
    auto source = ftest::pull(*reader);
    EXPECT_TRUE(plain->same_content(*source));

    auto comb_reader = picture("Y22 ", 32, 24, combed);
    adapt_deint_filter comb_filter(comb_reader.get());
    comb_filter.init(&config);
    auto out = ftest::pull(comb_filter);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const bool inside = x >= 9 && x < 15 && y >= 9 && y < 15;
            if (y % 2 == 1 || x < 6 || x >= 18 || y < 6 || y >= 18) {
                EXPECT_EQ(at(*out, 0, x, y), combed(0, x, y)) << x << "," << y;
            } else if (inside) {
                EXPECT_GT(at(*out, 0, x, y), 100) << x << "," << y;
            }
        }
    }
}

// Mode 0 moves the picture up, 1 down, 2 swaps the rows of each pair; a 4:2:0 frame's chroma
// moves by one chroma row, an alpha layer with the colour layers; one row stays.
TEST(field_filter, moves_rows_by_mode)
{
    struct row {
        const char* type;
        int16_t height;
        int16_t mode;
        std::vector<int32_t> luma;
        std::vector<int32_t> last_layer;
    } rows[] = {
        {"RGBA", 4, 0, {1, 2, 3, 3}, {1, 2, 3, 3}}, {"RGBA", 4, 1, {0, 0, 1, 2}, {0, 0, 1, 2}},
        {"RGBA", 4, 2, {1, 0, 3, 2}, {1, 0, 3, 2}}, {"RGBA", 5, 2, {1, 0, 3, 2, 4}, {1, 0, 3, 2, 4}},
        {"RGBA", 1, 0, {0}, {0}},                   {"Y22 ", 8, 0, {1, 2, 3, 4, 5, 6, 7, 7}, {1, 2, 3, 3}},
        {"Y22 ", 8, 9, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " height " << r.height << " mode " << r.mode);
        auto reader = picture(r.type, 5, r.height, [](int32_t l, int32_t x, int32_t y) { return uint8_t(y * 10 + l + x * 0); });
        field_filter filter(reader.get());
        field_filter::field_config config(r.mode);
        filter.init(&config);
        auto out = ftest::pull(filter);
        const int32_t last = out->get_info().get_layer_count(false) - 1;
        for (size_t y = 0; y < r.luma.size(); ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(at(*out, 0, x, int32_t(y)), uint8_t(r.luma[y] * 10)) << "row " << y;
        for (size_t y = 0; y < r.last_layer.size(); ++y)
            EXPECT_EQ(at(*out, last, 0, int32_t(y)), uint8_t(r.last_layer[y] * 10 + last)) << "last layer row " << y;
    }
    field_filter filter(nullptr);
    std::unique_ptr<video_config> defaults(filter.get_config());
    EXPECT_EQ(text_of(*defaults), " 0 ");
}

}  // namespace TEST_FILE_NAMESPACE
