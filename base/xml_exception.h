// A kx_exception of the xml family; catch sites tell the family by type.
#pragma once

#include "base/kx_exception.h"

class xml_exception : public kx_exception {
public:
    using kx_exception::kx_exception;
};
