// A number field holding a named value: written as its name from the table, read by name
// without regard to ASCII letter case; a value without a name, or a text that names none,
// goes through the generic number form.
#pragma once

#include "xml/xom_conv_generic.h"

#include <cstring>
#include <map>

// Name to value, ordered byte by byte.
template <class T>
using xom_name_table = std::map<kx_string, T>;

template <class T>
class xom_conv_enum : public xom_conv {
public:
    // Later entries win: among names equal but for case, the later one's value is read;
    // among names of one value, the later one is written.
    xom_conv_enum(int32_t offset, const xom_name_table<T>& names) : xom_conv(offset)
    {
        for (const auto& [name, value] : names) {
            kx_string lower(name);
            lower.to_lower();
            name_to_value[lower] = value;
        }
        for (const auto& [name, value] : names)
            value_to_name[value] = name;
    }
    static xom_conv_enum* create(int32_t offset, const xom_name_table<T>& names)
    {
        return new xom_conv_enum(offset, names);
    }

    void to_text(const void* record, kx_string& text) override
    {
        T value;
        std::memcpy(&value, field(record), sizeof value);
        auto named = value_to_name.find(value);
        if (named != value_to_name.end())
            text = named->second;
        else
            xom_to_text(value, text);
    }

    void from_text(const kx_string& text, void* record) override
    {
        T value;
        std::memcpy(&value, field(record), sizeof value);
        kx_string lower(text);
        lower.to_lower();
        auto named = name_to_value.find(lower);
        if (named != name_to_value.end())
            value = named->second;
        else
            xom_from_text(text, value);
        std::memcpy(field(record), &value, sizeof value);
    }

private:
    std::map<kx_string, T> name_to_value;
    std::map<T, kx_string> value_to_name;
};
