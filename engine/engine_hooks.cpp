/*
 * Keeps one table of hooks per owner in a function-local static, built on its first use, so owners
 * can install their hooks in any order during start-up and every caller works on the same table
 * through the returned reference.
 */
#include "engine/engine_hooks.h"

#include "base/text_res.h"

engine_source_hooks& engine_source()
{
    static engine_source_hooks hooks;
    return hooks;
}

engine_batch_hooks& engine_batch()
{
    static engine_batch_hooks hooks;
    return hooks;
}

engine_ui_hooks& engine_ui()
{
    static engine_ui_hooks hooks;
    return hooks;
}

engine_stage_hooks& engine_stages()
{
    static engine_stage_hooks hooks;
    return hooks;
}

void engine_show_status(const std::string& text)
{
    if (engine_batch().set_status_line)
        engine_batch().set_status_line(text.c_str());
}

void engine_show_status(int16_t text_id)
{
    if (engine_batch().set_status_line)
        engine_batch().set_status_line(text_res_get(text_id));
}

std::string engine_text(int16_t id)
{
    char text[256];
    text_res_get_into(text, id, sizeof text);
    return text;
}
