#include "settings/settings_old_options.h"

#include <iterator>
#include <span>

namespace {

// An item whose number (and maybe group) changed from one generation to the next.
struct item_change {
    uint8_t from;
    uint8_t group;  // 0: the row's new group
    uint8_t to;
};

// Renumbering from the 3,056-byte generation to the 5,112-byte one, per old group: the new
// group, the changed items (every other item keeps its number) and the largest item kept.
struct upgrade_group {
    uint8_t old_group;
    uint8_t new_group;
    std::span<const item_change> changes;
    uint8_t largest;
};

constexpr item_change upgrade_output[] = {
    {2, 0, 5},   {3, 0, 6},   {4, 0, 8},   {5, 0, 10},  {6, 0, 20},  {7, 0, 11},
    {8, 0, 12},  {9, 0, 13},  {11, 0, 16}, {12, 0, 17}, {13, 0, 18}, {14, 0, 19},
};
constexpr item_change upgrade_video_encoding[] = {
    {9, 6, 2},   {10, 0, 9},  {14, 0, 13}, {15, 6, 4},  {20, 0, 18},
    {21, 0, 19}, {22, 0, 20}, {23, 0, 21}, {24, 0, 22}, {29, 0, 26},
};
constexpr item_change upgrade_audio[] = {
    {7, 0, 20}, {8, 0, 21}, {9, 0, 7}, {10, 0, 8}, {14, 0, 18}, {15, 0, 19}, {16, 0, 30}, {17, 0, 22},
};
constexpr item_change upgrade_alternates[] = {{5, 0, 8}};

constexpr upgrade_group upgrade_groups[] = {
    {1, 1, upgrade_output, 27},
    {2, 2, {}, 15},
    {3, 3, {}, 16},
    {4, 4, {}, 8},
    {5, 5, upgrade_video_encoding, 39},
    {7, 8, upgrade_audio, 30},
    {8, 9, {}, 5},
    {9, 10, upgrade_alternates, 9},
};

// The records of this version's 3000 series counted the image options one lower above item 2.
bool image_items_shifted(int32_t version)
{
    return version >= 3000 && version <= 3099;
}

// Mapping from the 5,112-byte generation to the current options, per old group: each old item
// and the current item it becomes (the group keeps its number); unlisted items are dropped.
struct item_map {
    uint8_t from;
    uint8_t to;
};
struct current_group {
    uint8_t group;
    std::span<const item_map> items;
};

constexpr item_map map_output[] = {
    {1, 1},   {2, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 7},   {12, 8},  {13, 9},  {14, 10},
    {15, 11}, {17, 12}, {19, 13}, {20, 14}, {21, 15}, {22, 16}, {23, 17}, {24, 18}, {26, 19}, {27, 20},
};
constexpr item_map map_tracks[] = {
    {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13},
    {15, 14},
};
constexpr item_map map_image[] = {
    {1, 2}, {2, 3}, {5, 4}, {6, 6}, {7, 7}, {9, 8}, {10, 9}, {11, 10}, {14, 11}, {15, 1},
};
constexpr item_map map_adjustments[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
constexpr item_map map_video_encoding[] = {
    {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {8, 8},   {9, 10},  {10, 11}, {11, 12}, {13, 13}, {17, 14},
    {18, 15}, {19, 16}, {20, 17}, {21, 18}, {22, 20}, {23, 22}, {25, 21}, {27, 23}, {28, 24}, {29, 25}, {30, 26},
    {31, 29}, {32, 30}, {33, 32}, {34, 33}, {35, 34}, {36, 35}, {37, 36}, {38, 37}, {39, 42},
};
constexpr item_map map_sorenson[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
constexpr item_map map_audio[] = {
    {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 8},   {9, 9},   {12, 10}, {13, 11}, {14, 12}, {15, 13},
    {16, 16}, {17, 17}, {18, 18}, {19, 19}, {20, 20}, {23, 21}, {24, 22}, {25, 23}, {26, 24}, {27, 25}, {28, 26}, {29, 27},
    {30, 28},
};
constexpr item_map map_begin_end[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
constexpr item_map map_alternates[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 7}, {9, 8}};

constexpr current_group current_groups[] = {
    {1, map_output},   {2, map_tracks},   {3, map_image},      {4, map_adjustments}, {5, map_video_encoding},
    {6, map_sorenson}, {8, map_audio},    {9, map_begin_end},  {10, map_alternates},
};

// The old output items that stood for the descriptive texts: on, they switch on the title,
// author and copyright options.
bool is_metadata_item(const settings_option& t)
{
    return t.group == 1 && (t.item == 10 || t.item == 25);
}

}  // namespace

int32_t settings_upgrade_3056_options(settings_option* list, int32_t count, int32_t version)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const settings_option t = list[i];
        const upgrade_group* row = nullptr;
        for (const upgrade_group& g : upgrade_groups)
            if (g.old_group == t.group)
                row = &g;
        if (!row)
            continue;
        uint8_t group = row->new_group;
        uint8_t item = t.item;
        for (const item_change& c : row->changes) {
            if (c.from == t.item) {
                group = c.group != 0 ? c.group : row->new_group;
                item = c.to;
                break;
            }
        }
        if (item == 0 || item > row->largest)
            continue;
        if (image_items_shifted(version) && group == 3 && item > 2)
            ++item;
        list[kept++] = settings_option{group, item, t.on};
    }
    return kept;
}

void settings_convert_old_options(settings_record& record, const settings_option* list, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const settings_option& t = list[i];
        if (is_metadata_item(t)) {
            if (t.on != 0)
                for (uint8_t item = 1; item <= 3; ++item)
                    record.option_set(11, item, 1);
            continue;
        }
        for (const current_group& g : current_groups) {
            if (g.group != t.group)
                continue;
            for (const item_map& m : g.items)
                if (m.from == t.item)
                    record.option_set(g.group, m.to, t.on != 0 ? 1 : 0);
        }
    }
}
