/*
 * Keeps one table for the whole process: a fixed head copied from fixed_entries, then a tail of
 * format 6 entries in the order they were added. The table is built on first use, so any of the
 * functions may be called first. A rescan calls win_set_format_count_init to empty the tail, then
 * win_set_format_add_export for each component. Readers get a pointer into the table itself and
 * see later changes through it.
 */
#include "engine/export/qtx_format_list.h"

#include "base/trace.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct format_table {
    std::array<win_set_format_entry, win_set_format_capacity> entries{};
    int16_t count = 0;
};

constexpr struct {
    int16_t format;
    const char* name;
} fixed_entries[win_set_format_fixed] = {
    {1, "QuickTime"}, {2, "Real"}, {10, "Windows Media"}, {51, "MPEG-1"}, {52, "MPEG-2"}, {9, "AVI"},
    {0, "-"},         {101, "JPEG"}, {103, "PNG"},        {104, "PICT"}, {105, "QuickTime Image (QTIF)"}, {0, "-"},
};

void set_format_name(win_set_format_entry& e, const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    size_t n = std::min(length, sizeof e.name - 1);
    // name[n] is the first byte left out. If it continues a character, the cut moves back to where
    // that character starts: with a two-byte character at bytes 35 and 36, n goes from 36 to 35.
    while (n > 0 && n < length && (uint8_t(name[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(e.name, name, n);
    e.name[n] = 0;
}

format_table& table()
{
    static format_table t = [] {
        format_table made;
        for (int16_t i = 0; i < win_set_format_fixed; ++i) {
            made.entries[size_t(i)].format = fixed_entries[i].format;
            set_format_name(made.entries[size_t(i)], fixed_entries[i].name);
        }
        made.count = win_set_format_fixed;
        return made;
    }();
    return t;
}

}  // namespace

const win_set_format_entry* win_set_format_menu()
{
    return table().entries.data();
}

int16_t win_set_format_count()
{
    return table().count;
}

void win_set_format_count_init()
{
    format_table& t = table();
    // The tail is wiped as well as the count reset, so no old component stays behind in unused
    // entries.
    for (size_t i = win_set_format_fixed; i < t.entries.size(); ++i)
        t.entries[i] = win_set_format_entry{};
    t.count = win_set_format_fixed;
}

bool win_set_format_add_export(uint32_t subtype, uint32_t maker, const char* name)
{
    format_table& t = table();
    if (t.count >= win_set_format_capacity) {
        trace_printf("win_set_format_add_export: %d export components listed; '%s' left out", win_set_format_max_exports,
                     name ? name : "");
        return false;
    }
    win_set_format_entry& e = t.entries[size_t(t.count++)];
    e.format = 6;
    e.subtype = subtype;
    e.maker = maker;
    set_format_name(e, name);
    return true;
}
