/*
 * Flushes the message before aborting, since abort runs no destructors or exit handlers.
 */
#include "base/kx_require.h"

#include <cstdio>
#include <cstdlib>

void kx_require_failed(const char* condition, const char* source, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, source, line);
    std::fflush(stderr);
    std::abort();
}
