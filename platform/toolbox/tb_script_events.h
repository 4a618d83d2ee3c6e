// Scripting events: events of a class and an id that carry keyword parameters (typed data,
// lists of them), with which another program could drive this one. Handlers are installed
// by class and id; nothing on this system delivers an event to them, so they run only when
// the program calls them itself. The parameter services read and write real descriptors, so
// a transport can be added without changing the handlers. Results: 0 or a negative code.
#pragma once

#include "platform/toolbox/tb_types.h"

#include <cstdint>
#include <utility>
#include <vector>

enum : int16_t {
    ae_err_coercion = -1700,    // the parameter is not of the type asked for
    ae_err_not_found = -1701,   // no parameter of that keyword
    ae_err_wrong_type = -1703,  // the descriptor is not a list
    ae_err_not_handled = -1708, // the handler cannot do what the event asks
    ae_err_no_handler = -1717,  // no handler is installed for the event
    ae_err_bad_index = -1719,   // no list item of that number
};

inline constexpr tb_ostype ae_type_list = tb_fourcc("list");
inline constexpr tb_ostype ae_type_any = tb_fourcc("****");
inline constexpr tb_ostype ae_key_direct = tb_fourcc("----");

// A descriptor: typed data, or (type 'list') a list of descriptors, or an event's or a
// reply's keyword parameters (`items` with their keywords).
struct ae_desc {
    tb_ostype type = 0;
    std::vector<uint8_t> data;
    std::vector<std::pair<tb_ostype, ae_desc>> items;
};

using ae_handler = int16_t (*)(const ae_desc* event, ae_desc* reply, intptr_t refcon);

// Installs (or replaces) the handler of an event class and id; 0.
int16_t ae_install_handler(tb_ostype event_class, tb_ostype event_id, ae_handler handler, intptr_t refcon,
                           bool system);
// The handler installed for the class and id: 0, or ae_err_no_handler.
int16_t ae_get_handler(tb_ostype event_class, tb_ostype event_id, ae_handler* handler, intptr_t* refcon);
// Forgets every installed handler.
void ae_remove_all_handlers();

// Reads the keyword's parameter of `type` (ae_type_any: any type) into `data`: at most
// `max_size` bytes are copied; `actual_size` takes the parameter's whole size, so a caller
// sees what did not fit. `actual_type` may be null.
int16_t ae_get_param_ptr(const ae_desc* event, tb_ostype keyword, tb_ostype type, tb_ostype* actual_type,
                         void* data, int32_t max_size, int32_t* actual_size);
int16_t ae_get_param_desc(const ae_desc* event, tb_ostype keyword, tb_ostype type, ae_desc* out);
int16_t ae_count_items(const ae_desc* list, int32_t* count);
// Item `index` (from 1) of a list, read as ae_get_param_ptr reads a parameter.
int16_t ae_get_nth_ptr(const ae_desc* list, int32_t index, tb_ostype type, tb_ostype* keyword,
                       tb_ostype* actual_type, void* data, int32_t max_size, int32_t* actual_size);
// Adds the keyword's parameter (replacing one of the same keyword).
int16_t ae_put_param_ptr(ae_desc* event, tb_ostype keyword, tb_ostype type, const void* data, int32_t size);
int16_t ae_put_param_desc(ae_desc* event, tb_ostype keyword, const ae_desc& desc);
// Appends an item of typed data to a list.
int16_t ae_put_ptr(ae_desc* list, tb_ostype type, const void* data, int32_t size);
int16_t ae_dispose_desc(ae_desc* desc);
