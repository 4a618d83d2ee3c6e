/*
 * Builds the texts of exceptions; formatting measures the result first and then writes it into a
 * buffer of that size.
 */
#include "base/kx_exception.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

kx_string kx_exception::get_text() const
{
    kx_string text(message);
    text += " (File: ";
    text += file;
    text += ", Line: ";
    kx_string number;
    number.format(0, "%li", static_cast<long>(line));
    text += number;
    text += ")";
    return text;
}

kx_string kx_exception_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    int len = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (len < 0) {
        va_end(again);
        // When formatting fails, the raw format string serves as the message.
        return kx_string(format);
    }
    std::vector<char> text(static_cast<size_t>(len) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return kx_string(text.data(), len);
}
