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

// `until_true CONDITION` for a test's shell script: evaluates the condition until it holds, for
// at most half the hang limit by the clock (however long each look takes on a loaded machine).
// A condition that never comes ends the script: it says what it waited for, stops the script's
// own background jobs (the program, the display) and exits with 1, so that one missed step
// does not make every later wait run to its limit (a program started under `timeout` passes
// the signal on). On a display, with ZENTREL_TEST_KEEP naming a folder (scripts/test_one_process
// sets it), the whole screen as it stood is kept there first: the test's folder is removed
// with it, and a wait missed on a loaded machine is seldom seen twice.
inline std::string shell_until_true()
{
    return "until_true() { local end=$((SECONDS + " + std::to_string(hang_limit_seconds() / 2) +
           ")); until eval \"$1\" 2>/dev/null; do if [ $SECONDS -ge $end ]; then "
           "echo \"gave up waiting for: $1\"; keep_screen; kill $(jobs -p) 2>/dev/null; exit 1; fi; sleep 0.05; done; }\n"
           "keep_screen() { [ -n \"$ZENTREL_TEST_KEEP\" ] && [ -n \"$DISPLAY\" ] || return 0; "
           "local kept=\"$ZENTREL_TEST_KEEP/$(basename \"$PWD\")-gave-up.png\"; mkdir -p \"$ZENTREL_TEST_KEEP\"; "
           "timeout 20 import -window root \"$kept\" 2>/dev/null && echo \"the screen then: $kept\"; }\n";
}

}  // namespace zt
