#include "annotations/media_ano.h"
#include "base/xml_exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using rtn = media_ano::rtn_time;

std::string write(rtn t)
{
    kx_string out;
    xom_to_text(t, out);
    return out.c_str();
}

rtn read(const char* text)
{
    rtn t(12345, 77);
    xom_from_text(kx_string(text), t);
    return t;
}

struct compare_case {
    rtn a, b;
    bool eq, gt, lt;
};

TEST(rtn_time, comparisons_are_exact_cross_products)
{
    const compare_case cases[] = {
        {{300, 600}, {500, 1000}, true, false, false},
        {{1, 600}, {1, 1000}, false, true, false},
        {{1, 600}, {2, 1200}, true, false, false},
        {{1, 600}, {2, 1000}, false, false, true},
        {{5, 0}, {7, 0}, true, false, false},
        {{INT_MAX, 1}, {INT_MIN, 1}, false, true, false},
        {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX - 1}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.value << "/" << c.a.scale << " vs " << c.b.value << "/" << c.b.scale);
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a < c.b, c.lt);
    }
}

struct arith_case {
    rtn a, b;
    bool plus;
    rtn expect;
};

TEST(rtn_time, sums_and_differences_take_the_larger_scale)
{
    const arith_case cases[] = {
        {{600, 600}, {500, 1000}, true, {1500, 1000}},
        {{1000, 1000}, {300, 600}, false, {500, 1000}},
        {{300, 600}, {1000, 1000}, false, {-500, 1000}},
        {{1, 600}, {0, 1000}, true, {2, 1000}},
        {{1200, 600}, {1200, 600}, false, {0, 600}},
        {{900, 600}, {600, 600}, false, {300, 600}},
        // A smaller scale of 0 counts as 1000 and never divides by zero.
        {{5, 0}, {1, 2000}, true, {11, 2000}},
        // Negative and extreme operands stay defined (no trap, 32-bit wrap-around).
        {{INT_MIN, -1}, {0, 1000}, true, {0, 1000}},
        {{INT_MAX, 600}, {1, 600}, true, {INT_MIN, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.value << "/" << c.a.scale << (c.plus ? " + " : " - ") << c.b.value << "/" << c.b.scale);
        rtn r = c.plus ? c.a + c.b : c.a - c.b;
        EXPECT_EQ(r.value, c.expect.value);
        EXPECT_EQ(r.scale, c.expect.scale);
    }
}

TEST(rtn_time, rescale_rule_rounds_to_nearest_and_moves_negatives_up)
{
    struct row {
        int32_t v, t, s, expect;
    };
    const row rows[] = {
        {1, 600, 1000, 2},     {3, 600, 1000, 5},     {599, 600, 1000, 998}, {-1, 600, 1000, -1},
        {-3, 600, 1000, -4},   {-300, 600, 1000, -499}, {-5, 600, 600, -4},  {1, 1000, 600, 1},
        {1001, 1000, 600, 601}, {1, 2000, 1000, 1},
        {INT_MIN, -1, 1, INT_MIN},  // 2^31 wraps; as a 32-bit INT_MIN / -1 it would trap
        {7, 0, 1000, 7},      // a scale of 0 counts as 1000
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.v << "/" << r.t << " -> " << r.s);
        EXPECT_EQ(rtn::rescale_value(r.v, r.t, r.s), r.expect);
    }
}

TEST(rtn_time, text_written)
{
    struct row {
        rtn t;
        const char* text;
    };
    const row rows[] = {
        {{3723500, 1000}, "1:2:3.500"},
        {{1005, 1000}, "0:0:1.005"},
        {{1050, 1000}, "0:0:1.050"},
        {{86399999, 1000}, "23:59:59.999"},
        {{5, 0}, "0:0:0.005"},
        {{900, 600}, "0:0:1:300/600"},
        {{2160000, 600}, "1:0:0:0/600"},
        {{0, 600}, "0:0:0:0/600"},
        {{7, 30}, "0:0:0:7/30"},
        {{-1500, 1000}, "0:0:-1.-500"},
        // A negative remainder keeps its sign in front of three digits so it reads back.
        {{-5, 1000}, "0:0:0.-005"},
        {{-50, 1000}, "0:0:0.-050"},
        {{-3723500, 1000}, "-1:-2:-3.-500"},
        // Beyond 596,523 ticks per second an hour no longer fits 32 bits; 64-bit steps keep it exact.
        {{2000000000, 1000000}, "0:33:20:0/1000000"},
        {{INT_MIN, -1}, "596523:14:8:0/-1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(write(r.t), r.text);
    }
}

TEST(rtn_time, text_read)
{
    struct row {
        const char* text;
        rtn t;
    };
    const row rows[] = {
        {"1:2:3.5", {3723500, 1000}},
        {"01:02:03.500", {3723500, 1000}},
        {"0:0:1.05", {1050, 1000}},
        {"0:0:1.005", {1005, 1000}},
        {"0:0:1.1234", {2234, 1000}},
        {"0:0:1:300/600", {900, 600}},
        {"0:0:1:300/0", {1300, 1000}},
        {"0:0:1:300", {1300, 1000}},
        {"0:0:0:7/30", {7, 30}},
        {"1:30", {5400000, 1000}},
        {"5", {18000000, 1000}},
        {"1:2.5", {3720000, 1000}},
        {".5", {0, 1000}},
        {"", {0, 1000}},
        {"0:0:1.5 ", {1500, 1000}},
        {"0:0:1. 5", {1050, 1000}},
        {"0:0:1.5s", {1050, 1000}},
        {"0:90:0.000", {5400000, 1000}},
        {"0:0:1:300/600.5", {1500, 1000}},
        {"0:0:-1.-500", {-1500, 1000}},
        {"0:0:0.-005", {-5, 1000}},
        {"0:0:0.0-5", {0, 1000}},
        {"99999999999:0:0.000", {static_cast<int32_t>(static_cast<uint32_t>(INT64_C(2147483647) * 3600000)), 1000}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        rtn t = read(r.text);
        EXPECT_EQ(t.value, r.t.value);
        EXPECT_EQ(t.scale, r.t.scale);
    }
}

TEST(rtn_time, every_time_reads_back_from_its_own_text)
{
    const int32_t scales[] = {1, 30, 600, 999, 1000, 1001, 44100, 596523, 1000000, INT_MAX};
    const int32_t values[] = {0, 1, 5, 9, 10, 99, 599, 600, 1005, 86399999, INT_MAX,
                              -1, -5, -9, -10, -99, -100, -999, -1005, -1500, INT_MIN + 1, INT_MIN};
    for (int32_t s : scales) {
        for (int32_t v : values) {
            SCOPED_TRACE(testing::Message() << v << "/" << s);
            rtn back = read(write(rtn(v, s)).c_str());
            EXPECT_EQ(back.value, v);
            EXPECT_EQ(back.scale, s);
        }
    }
}

TEST(rtn_time, negative_scale_is_refused_and_leaves_the_time)
{
    for (const char* text : {"0:0:0:-2147483648/-1", "0:0:1:5/-600", "0:0:0:0/-99999999999"}) {
        SCOPED_TRACE(text);
        rtn t(42, 600);
        try {
            xom_from_text(kx_string(text), t);
            ADD_FAILURE() << "accepted";
        } catch (const xml_exception& e) {
            EXPECT_EQ(e.code, -36);
            EXPECT_NE(std::string(e.message.c_str()).find("negative scale"), std::string::npos);
        }
        EXPECT_EQ(t.value, 42);
        EXPECT_EQ(t.scale, 600);
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
