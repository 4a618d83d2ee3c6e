/*
 * Finds a file's kind by looking up its extension in the table.
 */
#include "framework/file_mapper.h"

const file_kind* file_mapper::find_kind_for_spec(const tb_fsspec& file_spec)
{
    return find_kind(get_extension(file_spec));
}
