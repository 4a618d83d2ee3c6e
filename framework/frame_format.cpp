/*
 * Keeps one process-wide registry that leads from a frame type code to the functions that describe
 * and build frames of that format. The units fill it through register_format, and the lookups run
 * ensure_formats first so that the tables are filled before they are searched. create_frame gets
 * its geometry from get_info and passes it to the format's create function, while
 * create_frame_for_info uses the caller's geometry as it is. An unregistered type throws where a
 * function or category is needed; get_name and get_default_type answer with an empty name or 0
 * instead.
 */
#include "framework/frame_format.h"

#include "framework/colmap_frame.h"
#include "framework/rgb_frame.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "base/video_exception.h"
#include "framework/yuv11_frame.h"
#include "framework/yuv11a_frame.h"
#include "framework/yuv21_frame.h"
#include "framework/yuv22_frame.h"
#include "framework/yuv41_frame.h"
#include "framework/yuvu_frame.h"

#include <map>
#include <utility>

namespace {

struct format_functions {
    frame_format::create_function create;
    frame_format::info_function info;
};

// The tables are made on first use, so formats may register during static initialisation in
// any order.
struct registry_tables {
    // Ordered by type code, which is what gives get_type a stable numbering.
    std::map<uint32_t, format_functions> functions;
    std::map<kx_string, uint32_t> types_by_name;
    std::map<uint32_t, uint32_t> categories;
    std::map<uint32_t, kx_string> names;
    // Category to its default type; a category without a default has no entry here.
    std::map<uint32_t, uint32_t> defaults;
};

registry_tables& tables()
{
    // Held by pointer and not deleted, so the tables can still be used by static destructors that
    // run late in the program's exit.
    static registry_tables* t = new registry_tables;  // lives until the program ends
    return *t;
}

// A static library keeps only the units something refers to: asking every format unit to
// register here pulls them all in, whatever their own static initialisers did.
void ensure_formats()
{
    static bool done = false;
    if (done)
        return;
    // Set before the calls below, so a register function that reached a lookup would return here
    // at once instead of recursing.
    done = true;
    rgba_frame::register_format();
    rgb_frame::register_format();
    colmap_frame::register_format();
    yuv11a_frame::register_format();
    yuv11_frame::register_format();
    yuv21_frame::register_format();
    yuv22_frame::register_format();
    yuv41_frame::register_format();
    yuvu_frame::register_format();
}

[[noreturn]] void unknown_type(const char* what, uint32_t type)
{
    KX_THROW(video_exception, -50, "frame_format", "frame_format::%s: frame type '%s' is not registered", what,
             frame_format::code_text(type).c_str());
}

const format_functions& lookup(const char* what, uint32_t type)
{
    ensure_formats();
    auto it = tables().functions.find(type);
    if (it == tables().functions.end())
        unknown_type(what, type);
    return it->second;
}

}  // namespace

void frame_format::register_format(uint32_t category, const kx_string& name, uint32_t type, info_function info,
                                   create_function create, bool is_default)
{
    registry_tables& t = tables();
    // emplace leaves an existing entry alone, so a format that registers in its static initialiser
    // and again from ensure_formats changes nothing the second time. The same holds for defaults:
    // the first default of a category stays.
    t.types_by_name.emplace(name, type);
    t.categories.emplace(type, category);
    t.names.emplace(type, name);
    t.functions.emplace(type, format_functions{create, info});
    if (is_default)
        t.defaults.emplace(category, type);
}

uint32_t frame_format::get_category(uint32_t type)
{
    ensure_formats();
    auto it = tables().categories.find(type);
    if (it == tables().categories.end())
        unknown_type("get_category", type);
    return it->second;
}

// A registration without an info function gives an exception, never a call through null.
space_frame_info& frame_format::get_info(uint32_t type, int16_t width, int16_t height, const frame_insets& insets)
{
    // One object serves all callers, so two geometries can't be compared through two returned
    // references: both would show the later one.
    static space_frame_info* result = new space_frame_info;  // lives until the program ends
    const format_functions& f = lookup("get_info", type);
    if (!f.info)
        KX_THROW(video_exception, -50, "frame_format", "frame_format::get_info: frame type '%s' has no info function",
                 code_text(type).c_str());
    *result = f.info(width, height, insets);
    return *result;
}

space_frame* frame_format::create_frame(uint32_t type, int16_t width, int16_t height, const frame_insets& insets)
{
    const format_functions& f = lookup("create_frame", type);
    if (!f.create)
        KX_THROW(video_exception, -50, "frame_format",
                 "frame_format::create_frame: frame type '%s' has no create function", code_text(type).c_str());
    // The create function receives a reference to get_info's shared result, so a frame has to copy
    // the geometry it wants to keep.
    return f.create(get_info(type, width, height, insets));
}

space_frame* frame_format::create_frame_for_info(const space_frame_info& info)
{
    const format_functions& f = lookup("create_frame_for_info", info.type);
    if (!f.create)
        KX_THROW(video_exception, -50, "frame_format",
                 "frame_format::create_frame_for_info: frame type '%s' has no create function",
                 code_text(info.type).c_str());
    return f.create(info);
}

void frame_format::register_info(const space_frame_info& /*info*/, bool /*flag*/)
{
}

kx_string frame_format::get_name(uint32_t type)
{
    ensure_formats();
    auto it = tables().names.find(type);
    return it == tables().names.end() ? kx_string() : it->second;
}

uint32_t frame_format::get_default_type(uint32_t category)
{
    ensure_formats();
    auto it = tables().defaults.find(category);
    return it == tables().defaults.end() ? 0 : it->second;
}

int32_t frame_format::get_type_count()
{
    ensure_formats();
    return static_cast<int32_t>(tables().functions.size());
}

uint32_t frame_format::get_type(int32_t index)
{
    ensure_formats();
    // The count is also the upper bound for the index, so an empty registry would refuse index 0
    // too.
    if (index < 0 || index >= get_type_count())
        KX_THROW(video_exception, -50, "frame_format", "frame_format::get_type: index %ld out of range",
                 static_cast<long>(index));
    auto it = tables().functions.begin();
    // Map iterators move one step at a time, so walking all types by index costs more than linear
    // time; that is harmless for a short table.
    std::advance(it, index);
    return it->first;
}

kx_string frame_format::code_text(uint32_t code)
{
    char text[5];
    for (int i = 0; i < 4; ++i) {
        // Takes the bytes from the highest down: 0x52474220 gives 'R', 'G', 'B' and a blank with
        // shifts of 24, 16, 8 and 0. Bytes outside printable ASCII become '?', which keeps
        // messages readable for a damaged code.
        char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        text[i] = (c >= 32 && c < 127) ? c : '?';
    }
    text[4] = 0;
    return kx_string(text);
}
