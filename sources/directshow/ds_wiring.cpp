/*
 * Ties the program to ds_file_source by its concrete type: one function creates it, the others
 * test with dynamic_cast, so a null source counts as another kind.
 */
#include "sources/directshow/ds_wiring.h"

#include "sources/directshow/ds_file_source.h"
#include "sources/directshow/ds_media_view.h"

kx_source* ds_make_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>&)
{
    return new ds_file_source(file_spec);
}

int16_t ds_reader_text(kx_source* source)
{
    return dynamic_cast<ds_file_source*>(source) ? 26003 : 0;
}

media_view* ds_make_composite_view(kx_source* child, kx_source* composite)
{
    return dynamic_cast<ds_file_source*>(child) ? new ds_media_view(composite) : nullptr;
}
