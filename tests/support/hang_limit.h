// How long a child program may run, or a test wait for what it awaits, before it counts as
// hung: a guard against waiting for ever, never a measure of speed, so that a loaded machine (a
// shared one, or CI running every runner at once) never decides a test.
#pragma once

#include <cstdlib>
#include <string>

namespace zt {

// In seconds: 600, or ZENTREL_TEST_HANG_LIMIT.
inline int hang_limit_seconds()
{
    const char* text = std::getenv("ZENTREL_TEST_HANG_LIMIT");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 600;
}

// As text, for the `timeout` of a shell command line.
inline std::string hang_limit()
{
    return std::to_string(hang_limit_seconds());
}

}  // namespace zt
