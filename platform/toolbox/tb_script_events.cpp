/*
 * Keeps one process-wide table of handlers, keyed by class and id, and reads and writes the typed
 * contents of descriptors. Nothing here runs a handler: ae_get_handler hands back the function and
 * its refcon, and the caller makes the call. Reads find an entry by keyword or by position and
 * pass it to read_data, which checks the type before copying. Writes from raw bytes build a
 * descriptor with typed and then store it in `items`, which serves events and lists alike. The
 * table has no lock.
 */
#include "platform/toolbox/tb_script_events.h"

#include <algorithm>
#include <cstring>

namespace {

struct installed_handler {
    tb_ostype event_class;
    tb_ostype event_id;
    ae_handler handler;
    intptr_t refcon;
};

// The table is built on the first call, so a handler can be installed even while other files'
// static objects are still being constructed.
std::vector<installed_handler>& handlers()
{
    static std::vector<installed_handler> table;
    return table;
}

// The result points into the event's own `items`, so it holds only until that vector changes. A
// null event counts as one without parameters, which callers report as ae_err_not_found.
const ae_desc* find_param(const ae_desc* event, tb_ostype keyword)
{
    if (!event)
        return nullptr;
    for (const auto& [key, desc] : event->items)
        if (key == keyword)
            return &desc;
    return nullptr;
}

int16_t read_data(const ae_desc& desc, tb_ostype type, tb_ostype* actual_type, void* data, int32_t max_size,
                  int32_t* actual_size)
{
    // The type is checked before any output is written, so after ae_err_coercion the caller's
    // variables are as they were.
    if (type != ae_type_any && desc.type != type)
        return ae_err_coercion;
    if (actual_type)
        *actual_type = desc.type;
    const auto size = static_cast<int32_t>(desc.data.size());
    if (actual_size)
        *actual_size = size;
    // A negative max_size counts as 0. With 10 bytes stored and max_size 4, 4 bytes are copied,
    // actual_size becomes 10 and the result is still 0.
    const int32_t copied = std::min(size, std::max(max_size, 0));
    if (copied > 0 && data)
        std::memcpy(data, desc.data.data(), static_cast<size_t>(copied));
    return 0;
}

// Null data or a size of 0 or less gives a descriptor that has the type but no bytes.
ae_desc typed(tb_ostype type, const void* data, int32_t size)
{
    ae_desc desc;
    desc.type = type;
    if (data && size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        desc.data.assign(bytes, bytes + size);
    }
    return desc;
}

}  // namespace

int16_t ae_install_handler(tb_ostype event_class, tb_ostype event_id, ae_handler handler, intptr_t refcon, bool)
{
    // Replacing in place keeps one entry for each class and id pair, so the first match in
    // ae_get_handler is the only one.
    for (installed_handler& h : handlers()) {
        if (h.event_class == event_class && h.event_id == event_id) {
            h.handler = handler;
            h.refcon = refcon;
            return 0;
        }
    }
    handlers().push_back({event_class, event_id, handler, refcon});
    return 0;
}

int16_t ae_get_handler(tb_ostype event_class, tb_ostype event_id, ae_handler* handler, intptr_t* refcon)
{
    for (const installed_handler& h : handlers()) {
        if (h.event_class == event_class && h.event_id == event_id) {
            if (handler)
                *handler = h.handler;
            if (refcon)
                *refcon = h.refcon;
            return 0;
        }
    }
    return ae_err_no_handler;
}

void ae_remove_all_handlers()
{
    handlers().clear();
}

int16_t ae_get_param_ptr(const ae_desc* event, tb_ostype keyword, tb_ostype type, tb_ostype* actual_type,
                         void* data, int32_t max_size, int32_t* actual_size)
{
    const ae_desc* param = find_param(event, keyword);
    if (!param)
        return ae_err_not_found;
    return read_data(*param, type, actual_type, data, max_size, actual_size);
}

int16_t ae_get_param_desc(const ae_desc* event, tb_ostype keyword, tb_ostype type, ae_desc* out)
{
    const ae_desc* param = find_param(event, keyword);
    if (!param)
        return ae_err_not_found;
    if (type != ae_type_any && param->type != type)
        return ae_err_coercion;
    // This copies the whole descriptor with its nested items, whereas ae_get_param_ptr hands out
    // only the bytes in `data`; a list parameter is therefore fetched this way.
    if (out)
        *out = *param;
    return 0;
}

int16_t ae_count_items(const ae_desc* list, int32_t* count)
{
    if (!list || list->type != ae_type_list)
        return ae_err_wrong_type;
    if (count)
        *count = static_cast<int32_t>(list->items.size());
    return 0;
}

int16_t ae_get_nth_ptr(const ae_desc* list, int32_t index, tb_ostype type, tb_ostype* keyword,
                       tb_ostype* actual_type, void* data, int32_t max_size, int32_t* actual_size)
{
    if (!list || list->type != ae_type_list)
        return ae_err_wrong_type;
    // Positions run from 1, so a list of 3 accepts 1 to 3. Index 0 must be refused here, since
    // index - 1 below would fall before the first item.
    if (index < 1 || static_cast<size_t>(index) > list->items.size())
        return ae_err_bad_index;
    const auto& [key, item] = list->items[static_cast<size_t>(index - 1)];
    if (keyword)
        *keyword = key;
    return read_data(item, type, actual_type, data, max_size, actual_size);
}

int16_t ae_put_param_desc(ae_desc* event, tb_ostype keyword, const ae_desc& desc)
{
    if (!event)
        return -50;
    for (auto& [key, existing] : event->items) {
        if (key == keyword) {
            existing = desc;
            return 0;
        }
    }
    event->items.emplace_back(keyword, desc);
    return 0;
}

int16_t ae_put_param_ptr(ae_desc* event, tb_ostype keyword, tb_ostype type, const void* data, int32_t size)
{
    return ae_put_param_desc(event, keyword, typed(type, data, size));
}

int16_t ae_put_ptr(ae_desc* list, tb_ostype type, const void* data, int32_t size)
{
    if (!list || list->type != ae_type_list)
        return ae_err_wrong_type;
    // List items carry keyword 0, which ae_get_nth_ptr hands back as their key.
    list->items.emplace_back(0, typed(type, data, size));
    return 0;
}

int16_t ae_dispose_desc(ae_desc* desc)
{
    // Assigning an empty descriptor drops the bytes and nested items and sets the type to 0, so a
    // disposed list is no longer accepted by ae_put_ptr.
    if (desc)
        *desc = ae_desc();
    return 0;
}
