/*
 * Forwards numbered text lookups to text_res_get_into, adding no checks.
 */
#include "app/app_texts.h"

#include "app/base/text_res.h"

char* app_text_into(char* buffer, int16_t id)
{
    return text_res_get_into(buffer, id);
}
