// Texts of the batch: numbered texts filled with their arguments in order, safely.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Text `id` with each printf-style conversion (%s, %d, %ld, %.3f, ...) replaced in order by
// the next argument; conversions beyond the arguments stay as written, "%%" gives "%".
std::string batch_text(int16_t id, std::initializer_list<std::string> args = {});
// The name part of a path.
std::string batch_leaf_name(const char* path);
std::string batch_spec_path(const struct tb_fsspec& file_spec);

// Reports the 'ERRs' message `message_id` with `arg` in its first "%s" through the system's
// error report; nothing when the message is missing. -999 says nothing.
void batch_report(int16_t code, int16_t message_id, const char* arg = nullptr);
