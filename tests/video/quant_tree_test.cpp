// The colour tree's small worked cases, from a colour list to the palette it makes.
#include "video/colour_list.h"
#include "video/colour_tree.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using rgb = std::tuple<int, int, int>;

// One input list with the exact palette it must give. White and black appear in each expected
// palette, whether or not the input has them.
struct tree_case {
    const char* name;
    std::vector<rgb> colours;  // one entry each, count 1
    int32_t palette_size;
    std::vector<rgb> palette;  // expected, brightest first
};

// Runs a list through the tree and returns the leaves' colours in leaf order. The table is filled
// here as well when one is passed, because the tree is gone once the function returns.
std::vector<rgb> build_palette(const std::vector<rgb>& colours, int32_t size, qt_color_table* table = nullptr)
{
    color_list::set_allocation(50000, 1);
    color_tree tree;
    // A binary tree with n leaves has 2n - 1 nodes, so a palette of 256 needs 511.
    tree.set_allocation(2 * size - 1);
    color_list list;
    for (auto [r, g, b] : colours)
        list.insert_after(list.back(), color_entry{uint8_t(r), uint8_t(g), uint8_t(b), 1, 1.0f});
    tree.build(list, size, true);
    // Building takes the entries out of the list to sort them into nodes, and they must all be
    // back afterwards.
    EXPECT_EQ(list.count(), double(colours.size()));  // the entries come back to the list
    std::vector<rgb> out;
    for (const color_tree::node* n = tree.head(); n; n = n->next_leaf)
        out.emplace_back(n->palette.color.red, n->palette.color.green, n->palette.color.blue);
    if (table) tree.fill_table(*table);
    return out;
}

TEST(QuantTree, WorkedCases)
{
    // The order follows luminance, not input order: green (30, 200, 30) weighs about 152, red
    // (200, 30, 30) about 66 and blue (30, 30, 200) about 42. With size 3, white and black take
    // two places and the rest share one, so blues of 100 and 200 average to 150.
    const std::vector<tree_case> cases = {
        {"one colour gives itself with white and black", {{90, 40, 200}, {90, 40, 200}}, 256,
         {{255, 255, 255}, {90, 40, 200}, {0, 0, 0}}},
        {"three colours plus white and black are kept as they are",
         {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {255, 255, 255}, {0, 0, 0}}, 256,
         {{255, 255, 255}, {30, 200, 30}, {200, 30, 30}, {30, 30, 200}, {0, 0, 0}}},
        {"two colours are white and black", {{10, 10, 10}, {250, 250, 250}, {100, 100, 100}}, 2,
         {{255, 255, 255}, {0, 0, 0}}},
        {"three colours do not split the root", {{0, 0, 100}, {0, 0, 200}}, 3,
         {{255, 255, 255}, {0, 0, 150}, {0, 0, 0}}},
        {"an empty list still gives white and black", {}, 256, {{255, 255, 255}, {128, 128, 128}, {0, 0, 0}}},
    };
    for (const tree_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_palette(c.colours, c.palette_size), c.palette);
    }
}

TEST(QuantTree, ManyColoursFillTheRequestedSizeInLuminanceOrder)
{
    // The steps give 16 x 16 x 6 = 1536 distinct colours, far more than 200, so the palette has no
    // reason to come out short.
    std::vector<rgb> colours;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51) colours.emplace_back(r, g, b);
    qt_color_table table;
    std::vector<rgb> palette = build_palette(colours, 200, &table);
    ASSERT_EQ(palette.size(), 200u);
    ASSERT_EQ(table.colors.size(), 200u);
    EXPECT_EQ(palette.front(), rgb(255, 255, 255));
    EXPECT_EQ(palette.back(), rgb(0, 0, 0));
    // The table holds 16-bit channels, so a leaf value of 255 must become 65535.
    EXPECT_EQ(table.colors.front().red, 65535);
    EXPECT_EQ(table.colors.back().red, 0);
    // The weights add up to 1, which puts white at 255 and black at 0.
    auto lum = [](const rgb& c) {
        return 0.212671 * std::get<0>(c) + 0.71516 * std::get<1>(c) + 0.072169 * std::get<2>(c);
    };
    // Neighbours of equal luminance are allowed, hence the comparison that accepts equality.
    for (size_t i = 1; i < palette.size(); ++i) EXPECT_GE(lum(palette[i - 1]), lum(palette[i])) << i;
}

// Loads the tree from a ready table instead of building it from a list. The entries are not in
// order of brightness, so find must return the position in the table and not the rank among the
// leaves.
TEST(QuantTree, FixedTableMapsEachColourToItsOwnIndex)
{
    qt_color_table table;
    table.colors = {{0, 0, 0},          {65535, 65535, 65535}, {0x8000, 0, 0},   {0, 0x8000, 0},
                    {0, 0, 0x8000},     {0xC000, 0xC000, 0},   {0x4000, 0x4000, 0x4000}, {0, 0xFF00, 0xFF00},
                    {0x2000, 0x9000, 0x5000}};
    color_list::set_allocation(50000, 1);
    color_tree tree;
    // Nine colours need 17 nodes.
    tree.set_allocation(2 * int32_t(table.colors.size()) - 1);
    tree.set_color_table(table);
    for (size_t i = 0; i < table.colors.size(); ++i) {
        const qt_rgb_color& c = table.colors[i];
        color_entry e{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8), 1, 1.0f};
        EXPECT_EQ(tree.find(e).index, int16_t(i)) << i;
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
