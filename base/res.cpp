/*
 * Wraps the resource manager's calls so that callers pass C strings and get an error code back.
 * Names go through to_pstr first, and one that is too long ends the call before any resource is
 * touched. The error is kept by the resource manager as shared state, so each function reads it
 * straight after the call it belongs to, before a later call can replace it.
 */
#include "base/res.h"

#include "platform/toolbox/tb_resources.h"

#include <cstring>

namespace {

// `name` as a length-prefixed string; a name longer than 255 bytes fails (it could not be a
// resource name).
bool to_pstr(const char* name, unsigned char* out)
{
    // A null name counts as the empty string. "abc" becomes the bytes 3, a, b, c, so `out` needs
    // 256 bytes for the longest name.
    size_t length = name ? std::strlen(name) : 0;
    if (length > 255)
        return false;
    out[0] = static_cast<unsigned char>(length);
    if (length)
        std::memcpy(out + 1, name, length);
    return true;
}

}  // namespace

int16_t res_get_named(tb_ostype type, const char* name, tb_handle* resource)
{
    if (!resource)
        return tb_err_param;
    *resource = nullptr;
    unsigned char pname[256];
    if (!to_pstr(name, pname))
        return tb_err_bdnam;
    *resource = tb_get_named_resource(type, pname);
    return tb_res_error();
}

int16_t res_get_name(tb_handle resource, char* name)
{
    if (!name)
        return tb_err_param;
    // Zeroed so that a lookup that fills nothing in yields an empty name rather than stray stack
    // bytes.
    unsigned char pname[256] = {0};
    int16_t id = 0;
    tb_ostype type = 0;
    tb_get_res_info(resource, &id, &type, pname);
    std::memcpy(name, pname + 1, pname[0]);
    name[pname[0]] = 0;
    return tb_res_error();
}

int16_t res_add_named(tb_handle data, tb_ostype type, int32_t id, const char* name)
{
    unsigned char pname[256];
    if (!to_pstr(name, pname))
        return tb_err_bdnam;
    tb_add_resource(data, type, id, pname);
    return tb_res_error();
}

int16_t res_replace_named(tb_handle data, tb_ostype type, const char* name, int32_t id)
{
    int16_t code = res_add_named(data, type, id, name);
    if (code) {
        tb_detach_resource(data);
        return code;
    }
    tb_write_resource(data);
    // Saved before the detach, which can set an error of its own; that later error is returned
    // only when the write succeeded.
    code = tb_res_error();
    tb_detach_resource(data);
    return code ? code : tb_res_error();
}

namespace {

// Removes a resource from its file and frees it; -1 when there is none.
int16_t remove_and_free(tb_handle h)
{
    if (!h)
        return -1;
    tb_remove_resource(h);
    // Read before the handle is disposed of, so the result is that of the removal.
    int16_t code = tb_res_error();
    tb_dispose_handle(h);
    return code;
}

}  // namespace

int16_t res_delete_named(tb_ostype type, const char* name)
{
    unsigned char pname[256];
    if (!to_pstr(name, pname))
        return tb_err_bdnam;
    // The get1 call looks in the current file only, so a resource of the same name in another open
    // file is not deleted, though res_get_named could find it.
    return remove_and_free(tb_get1_named_resource(type, pname));
}

int16_t res_delete(tb_ostype type, int32_t id)
{
    // Cut to 16 bits, 65537 would become 1 and a different resource would be deleted.
    if (id < INT16_MIN || id > INT16_MAX)
        return tb_err_param;
    return remove_and_free(tb_get1_resource(type, id));
}

void mem_compact()
{
    tb_max_block();
}
