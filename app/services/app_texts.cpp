/*
 * Reads numbered texts and raw resources from the application's resource file. A raw read makes
 * that file current only for the lookup, then copies the bytes out and releases the resource, so
 * the caller's string holds its own copy.
 */
#include "app/services/app_texts.h"

#include "base/text_res.h"
#include "platform/toolbox/toolbox.h"

#include <cstring>

char* app_text_into(char* buffer, int16_t id)
{
    return text_res_get_into(buffer, id);
}

bool app_resource_bytes(uint32_t type, int16_t id, std::string* bytes)
{
    bytes->clear();
    if (app_res_open() != 0 || app_res_file() <= 0)
        return false;
    const int16_t saved = tb_res_current();
    tb_res_use(app_res_file());
    tb_handle h = tb_get1_resource(type, id);
    // Taken before the switch back, so that it is the lookup's own error.
    const int16_t error = tb_res_error();
    tb_res_use(saved);
    if (!h || error != 0)
        return false;
    tb_hlock(h);
    const int32_t size = tb_get_handle_size(h);
    if (size > 0 && *h)
        bytes->assign(*h, size_t(size));
    tb_hunlock(h);
    tb_release_resource(h);
    return true;
}

bool app_resource_text(uint32_t type, int16_t id, std::string* text)
{
    if (!app_resource_bytes(type, id, text))
        return false;
    // The bytes "ab", zero, "cd" leave just "ab".
    text->resize(std::strlen(text->c_str()));
    return true;
}
