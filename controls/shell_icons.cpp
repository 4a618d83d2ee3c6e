/*
 * Decodes icon resources into pixel arrays and keeps the two toggle icons for the life of the
 * frame. Loading finds the resource, decodes a copy and releases it, so an icon never points into
 * resource memory. A failure leaves an empty icon, which callers can test by its pixels.
 */
#include "controls/shell_icons.h"

#include "base/text_res.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"

#include <cstring>

namespace {

constexpr tb_ostype icon_type = 0x5749434F;  // 'WICO'
constexpr int32_t icon_max_side = 256;

struct toggle_icons {
    shell_icon off;
    shell_icon on;
};

toggle_icons& toggles()
{
    static toggle_icons icons;
    return icons;
}

int32_t be16(const uint8_t* p)
{
    return (int32_t(p[0]) << 8) | p[1];
}

}  // namespace

bool shell_icon_read(const uint8_t* bytes, int32_t size, shell_icon* out)
{
    *out = shell_icon{};
    if (!bytes || size < 4)
        return false;
    // The size must match exactly: a 16 by 16 icon takes 4 + 16 * 16 * 4 = 1028 bytes, and a
    // longer resource is refused like a shorter one.
    const int32_t width = be16(bytes);
    const int32_t height = be16(bytes + 2);
    // The sides are checked before the pixels are counted, so the product cannot overflow.
    if (width < 1 || height < 1 || width > icon_max_side || height > icon_max_side ||
        size != 4 + width * height * 4)
        return false;
    out->width = width;
    out->height = height;
    out->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const uint8_t* p = bytes + 4;
    for (uint32_t& pixel : out->pixels) {
        // Shifts make the result independent of the machine's byte order: FF 12 34 56 becomes
        // 0xFF123456.
        pixel = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        p += 4;
    }
    return true;
}

bool shell_icon_load(const char* name, shell_icon* out)
{
    *out = shell_icon{};
    tb_handle h = app_res_get_named(icon_type, name);
    if (!h)
        return false;
    // Locked because the reader works through the raw pointer, which must not move meanwhile.
    tb_hlock(h);
    const bool ok = shell_icon_read(reinterpret_cast<const uint8_t*>(*h), tb_get_handle_size(h), out);
    tb_hunlock(h);
    tb_release_resource(h);
    return ok;
}

void shell_toggle_icons_load()
{
    shell_icon_load("TOGGLE1", &toggles().off);
    shell_icon_load("TOGGLE2", &toggles().on);
}

void shell_toggle_icons_free()
{
    toggles() = toggle_icons{};
}

const shell_icon& shell_toggle_icon(bool on)
{
    return on ? toggles().on : toggles().off;
}
