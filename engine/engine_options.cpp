/*
 * Finds an option by comparing its group path with the settings layer's element table, first match
 * winning, then asks that layer whether the pair is on.
 */
#include "engine/engine_options.h"

#include "settings/settings_option.h"

#include <cstring>

bool engine_option_pair(const char* group_path, uint8_t* group, uint8_t* item)
{
    const settings_option_element* table = settings_option_elements();
    const int32_t count = settings_option_elements_count();
    for (int32_t i = 0; i < count; ++i) {
        // Entries without a path are skipped, since strcmp cannot take null.
        if (table[i].element && std::strcmp(table[i].element, group_path) == 0) {
            *group = table[i].group;
            *item = table[i].item;
            return true;
        }
    }
    return false;
}

bool engine_option_on(uint8_t selector, const char* group_path)
{
    uint8_t group = 0, item = 0;
    if (!engine_option_pair(group_path, &group, &item))
        return false;
    return settings_option_is_on(selector, group, item);
}
