// The identity of a frame format: its type code, category code and display name.
#pragma once

#include "base/kx_string.h"

#include <cstdint>

class base_frame_echo {
public:
    base_frame_echo(uint32_t type, uint32_t category, const kx_string& name)
        : type(type), category(category), name(name)
    {
    }
    base_frame_echo(const base_frame_echo&) = default;
    base_frame_echo& operator=(const base_frame_echo&) = default;
    virtual ~base_frame_echo() = default;

    virtual uint32_t get_type() const { return type; }
    virtual uint32_t get_category() const { return category; }
    virtual const kx_string& get_name() const { return name; }

private:
    uint32_t type;
    uint32_t category;
    kx_string name;
};
