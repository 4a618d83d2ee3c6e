// Fields of the branding, encryption and signature objects: byte strings behind a 32-bit
// length, and 8-bit texts kept with their terminating null (the length counts it).
#pragma once

#include "output/asf_real/asf_buffer_stream.h"

#include <vector>

// A copy of the text with its null; none (nullptr) empties the field. The old value stays on
// failure.
asf_result asf_set_text(std::vector<uint8_t>& field, const char* text);
// A copy of size bytes (zeros when bytes is none); size 0 empties the field.
asf_result asf_set_bytes(std::vector<uint8_t>& field, const uint8_t* bytes, uint32_t size);
// A 32-bit length and the bytes behind it.
asf_out& asf_put_field(asf_out& o, const std::vector<uint8_t>& field);
asf_in& asf_get_field(asf_in& in, std::vector<uint8_t>* field);
