/*
 * Keeps one module-wide hook table, replaced whole by each install.
 */
#include "mpeg/mpeg_env.h"

namespace {

mpeg_engine_env g_mpeg_env;

}  // namespace

void mpeg_install_engine_env(const mpeg_engine_env& env)
{
    g_mpeg_env = env;
}

const mpeg_engine_env& mpeg_env()
{
    return g_mpeg_env;
}
