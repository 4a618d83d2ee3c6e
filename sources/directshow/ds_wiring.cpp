#include "sources/directshow/ds_wiring.h"

#include "sources/directshow/ds_file_source.h"

kx_source* ds_make_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>&)
{
    return new ds_file_source(file_spec);
}

int16_t ds_reader_text(kx_source* source)
{
    return dynamic_cast<ds_file_source*>(source) ? 26003 : 0;
}
