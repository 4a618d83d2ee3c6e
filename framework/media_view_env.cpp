/*
 * Keeps the one shared service table, built on first use.
 */
#include "framework/media_view_env.h"

media_view_env& media_view_services()
{
    static media_view_env env;
    return env;
}
