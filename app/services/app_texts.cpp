#include "app/services/app_texts.h"

#include "base/text_res.h"
#include "platform/toolbox/toolbox.h"

#include <cstring>

char* app_text_into(char* buffer, int16_t id)
{
    return text_res_get_into(buffer, id);
}

bool app_resource_text(uint32_t type, int16_t id, std::string* text)
{
    text->clear();
    if (app_res_open() != 0 || app_res_file() <= 0)
        return false;
    const int16_t saved = tb_res_current();
    tb_res_use(app_res_file());
    tb_handle h = tb_get1_resource(type, id);
    const int16_t error = tb_res_error();
    tb_res_use(saved);
    if (!h || error != 0)
        return false;
    tb_hlock(h);
    const size_t size = static_cast<size_t>(tb_get_handle_size(h));
    const void* end = std::memchr(*h, 0, size);
    text->assign(*h, end ? static_cast<size_t>(static_cast<const char*>(end) - *h) : size);
    tb_hunlock(h);
    tb_release_resource(h);
    return true;
}
