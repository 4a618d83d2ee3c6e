// The file mapper with a default source kind for files no table row names.
#pragma once

#include "framework/file_mapper.h"

class qvr_file_mapper : public file_mapper {
public:
    virtual uint8_t get_default_kind() { return default_kind; }
    virtual void set_default_kind(uint8_t kind) { default_kind = kind; }

protected:
    uint8_t default_kind = source_kind_quicktime;
};
