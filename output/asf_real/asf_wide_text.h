// 16-bit texts inside ASF objects: characters travel as little-endian code units and are
// never byte-reversed, whatever the stream's byte-order codes.
#pragma once

#include "output/asf_real/asf_buffer_stream.h"

#include <string>

asf_result asf_write_chars(CASFBufferStream& s, const std::u16string& text, bool with_null);
// Reads n code units into a new text; a text running past the end of the buffer is not read.
asf_result asf_read_chars(CASFBufferStream& s, std::u16string* text, size_t n);
// The 16-bit code units of a NUL-terminated UTF-16 string, without the NUL.
std::u16string asf_wide_copy(const char16_t* s);
// UTF-8 text as UTF-16 code units; a byte that does not start a well-formed sequence
// stands for itself (as U+0080 to U+00FF do), so no text is refused.
std::u16string asf_utf8_to_utf16(const std::string& text);
