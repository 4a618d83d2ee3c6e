#include "engine/engine_hooks.h"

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
