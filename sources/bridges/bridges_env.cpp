/*
 * Keeps one shared copy of the environment; installing again replaces it.
 */
#include "sources/bridges/bridges_env.h"

namespace {

bridges_env g_bridges_env;

}  // namespace

void bridges_install_env(const bridges_env& env)
{
    g_bridges_env = env;
}

const bridges_env& bridges_environment()
{
    return g_bridges_env;
}
