// The XML parser's error: an xml_exception with code -36 (input/output error), one of the
// parser's fixed texts as its message, and the line and column where parsing stopped. The
// inherited kx_exception::line is the source line and stays 0; `line` here shadows it on
// purpose and holds the document line.
#pragma once

#include "base/xml_exception.h"

#include <cstdint>

class xml_parse_exception : public xml_exception {
public:
    xml_parse_exception(const char* text, int32_t line, int32_t column)
        : xml_exception(-36, 0, kx_string(text), kx_string("xml_parser"), 0), line(line), column(column)
    {
    }

    int32_t line;    // counted from 1
    int32_t column;  // characters already consumed on that line
};
