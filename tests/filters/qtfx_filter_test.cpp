// The QuickTime effects filter: refused for every effect here (no effect components), and
// with a stand-in that draws a known change, the rest: effects in order, each from the one
// before, their drawing modes and their positions in the track.
#include "filter_test_support.h"

#include "base/video_exception.h"
#include "filters/qtfx_filter.h"
#include "platform/quicktime/qt_effects.h"
#include "platform/toolbox/tb_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The stand-in: each sequence inverts its source's bytes into its destination and records
// its mode and the positions it is asked for.
struct stand_in {
    struct sequence {
        qt_gworld dest = nullptr;
        qt_gworld source = nullptr;
        int16_t mode = 0;
    };
    static inline std::vector<sequence> sequences;
    static inline std::vector<int64_t> positions;

    static int16_t describe(uint32_t type, qt_effect_description* out)
    {
        out->effect_type = type;
        return 0;
    }
    static int16_t begin(const qt_effect_description&, const uint8_t*, int32_t, qt_gworld dest, int16_t mode, int32_t* id)
    {
        sequences.push_back({dest, nullptr, mode});
        *id = int32_t(sequences.size());
        return 0;
    }
    static int16_t new_source(int32_t id, qt_gworld source, int32_t* data_source)
    {
        sequences[size_t(id - 1)].source = source;
        *data_source = id;
        return 0;
    }
    static int16_t frame_at(int32_t id, int32_t, const uint8_t*, int32_t, int64_t position, int32_t)
    {
        const sequence& s = sequences[size_t(id - 1)];
        const qt_rect r = qt_gworld_bounds(s.dest);
        for (int32_t y = 0; y < r.bottom - r.top; ++y)
            for (int32_t x = 0; x < qt_gworld_row_bytes(s.dest); ++x)
                qt_gworld_base(s.dest)[y * qt_gworld_row_bytes(s.dest) + x] =
                    uint8_t(255 - qt_gworld_base(s.source)[y * qt_gworld_row_bytes(s.source) + x]);
        positions.push_back(position);
        return 0;
    }
    static void end(int32_t) {}
};

const qt_effects_ops stand_in_ops = {stand_in::describe, stand_in::begin, stand_in::new_source, stand_in::frame_at,
                                     stand_in::end};

struct qtfx_test : testing::Test {
    void SetUp() override
    {
        stand_in::sequences.clear();
        stand_in::positions.clear();
    }
    void TearDown() override { qt_effects_set(nullptr); }

    qtfx_filter::qtfx_cfg effects(std::vector<qtfx_filter::qtfx_cfg_group> groups)
    {
        qtfx_filter::qtfx_cfg config;
        for (size_t i = 0; i < groups.size(); ++i)
            config.index[i] = groups[i];
        return config;
    }
};

qtfx_filter::qtfx_cfg_group effect(const char (&type)[5], uint8_t kind = 1, int16_t has_source = 1)
{
    qtfx_filter::qtfx_cfg_group g;
    g.enabled = 1;
    g.kind = kind;
    g.has_source = has_source;
    g.effect_type = tb_fourcc(type);
    return g;
}

uint8_t value(int32_t l, int32_t x, int32_t y)
{
    return uint8_t(l * 50 + x * 3 + y);
}

}  // namespace

// Here no effect component exists: an enabled effect is refused with -8961; with none the
// frames come back as they were.
TEST_F(qtfx_test, every_effect_is_refused_without_components)
{
    ftest::picture_reader reader(ftest::code("RGBA"), 8, 6);
    reader.value = value;
    qtfx_filter filter(&reader);
    qtfx_filter::qtfx_cfg none;
    filter.init(&none);
    EXPECT_EQ(ftest::planes_of(*ftest::pull(filter, 40)), ftest::planes_of(*ftest::pull(reader, 40)));
    qtfx_filter::qtfx_cfg one = effects({effect("ripl")});
    try {
        filter.init(&one);
        ADD_FAILURE() << "accepted";
    } catch (const video_exception& e) {
        EXPECT_EQ(e.code, -8961);
        EXPECT_EQ(std::string(e.message.c_str()), "qtfx_filter::setup_effect_description: MakeImageDescriptionForEffect");
    }
    ftest::picture_reader yuv(ftest::code("Y11 "), 8, 6);
    qtfx_filter wrong(&yuv);
    try {
        wrong.init(&none);
        ADD_FAILURE() << "accepted";
    } catch (const video_exception& e) {
        EXPECT_EQ(e.code, -50);
    }
}

// Two drawn effects: the second starts from the first's picture (two inversions give the
// frame back); skipped groups open nothing; modes by source and type; positions in percent.
TEST_F(qtfx_test, effects_draw_in_order_with_their_modes_and_positions)
{
    qt_effects_set(&stand_in_ops);
    ftest::picture_reader reader(ftest::code("RGBA"), 8, 6);
    reader.value = value;
    qtfx_filter filter(&reader);
    auto skipped = effect("dslv", 2);
    auto untyped = effect("dslv");
    untyped.effect_type = 0;
    qtfx_filter::qtfx_cfg config = effects({effect("blur"), skipped, untyped, effect("ripl", 1, 0)});
    filter.init(&config);
    ASSERT_EQ(stand_in::sequences.size(), 2u);
    EXPECT_EQ(stand_in::sequences[0].mode, 0);
    EXPECT_EQ(stand_in::sequences[1].mode, 259);
    EXPECT_EQ(qtfx_filter::drawing_mode(effect("dslv", 1, 0)), 256);
    auto out = ftest::pull(filter, 300);
    EXPECT_EQ(ftest::planes_of(*out), ftest::planes_of(*ftest::pull(reader, 300)));
    ftest::pull(filter, 599);  // the clip's frame from 580 to 600
    EXPECT_EQ(stand_in::positions, (std::vector<int64_t>{50, 50, 96, 96}));
    EXPECT_EQ(qtfx_filter::position_of(599, 600.0f), 99);
    EXPECT_EQ(qtfx_filter::position_of(300, 0.0f), 0);

    // One effect alone: the frame comes back inverted.
    qtfx_filter::qtfx_cfg single = effects({effect("blur")});
    filter.init(&single);
    out = ftest::pull(filter, 0);
    EXPECT_EQ(out->get_rows(0)[2][3], uint8_t(255 - value(0, 3, 2)));
}

}  // namespace TEST_FILE_NAMESPACE
