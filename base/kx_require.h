// A violated precondition is a programming error: print the condition with its source name
// and line, the way the run-time library's assertion does, and end the program. Unlike
// assert() it stays on in release builds.
#pragma once

[[noreturn]] void kx_require_failed(const char* condition, const char* source, int line);

#define KX_REQUIRE(cond, source) \
    ((cond) ? static_cast<void>(0) : kx_require_failed(#cond, source, __LINE__))
