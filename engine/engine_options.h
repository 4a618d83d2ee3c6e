// Option groups named by their group path ("tracks>flatten_only>"), tested in one of the
// three setting copies (0 current, 1 job, 2 batch item).
#pragma once

#include <cstdint>

bool engine_option_on(uint8_t selector, const char* group_path);
// The (group, item) pair of a group path; false for a path that names no option.
bool engine_option_pair(const char* group_path, uint8_t* group, uint8_t* item);
