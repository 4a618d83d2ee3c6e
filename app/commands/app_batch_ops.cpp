/*
 * Keeps the one shared operations table; a later install replaces every slot.
 */
#include "app/commands/app_batch_ops.h"

namespace {

app_batch_ops g_ops;

}  // namespace

void app_batch_ops_install(const app_batch_ops& ops)
{
    g_ops = ops;
}

const app_batch_ops& app_batch()
{
    return g_ops;
}
