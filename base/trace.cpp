/*
 * Formats a message into a local buffer, cutting it at 255 characters, and hands it to
 * trace_label.
 */
#include "base/trace.h"

#include <cstdarg>
#include <cstdio>

void trace_printf(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    trace_label(text);
}
