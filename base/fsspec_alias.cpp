// Alias records live in movable memory, so they are kept apart from the rest of the module.
#include "base/fsspec.h"

#include "platform/toolbox/tb_alias.h"

int16_t fsspec_new_alias(const fsspec* from, const fsspec* target, tb_handle* alias)
{
    if (!target || target->name[0] == 0)
        return -1;
    return tb_new_alias(from, target, alias);
}
