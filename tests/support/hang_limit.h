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
// at most half the hang limit by the clock (however long each look takes on a loaded machine;
// `$wait_limit` holds that many seconds for the script's own waits, such as gdbus's). A
// condition that never comes ends the script through `gave_up WHAT`: it says what it waited
// for, stops the script's own background jobs (the program, the display) and exits with 1, so
// that one missed step does not make every later wait run to its limit (a program started under
// `timeout` passes the signal on). On a display, with ZENTREL_TEST_KEEP naming a folder
// (scripts/test_one_process sets it), the whole screen as it stood is kept there first: the
// test's folder is removed with it, and a wait missed on a loaded machine is seldom seen twice.
// It looks every 0.05 s for the first second, every 0.1 s for the next two and every 0.25 s
// after that: each look starts a process or two (xdotool, grep, gdbus), and a test waiting for a
// run to end at twenty looks a second took as much processor time as the run it waited for
// (on two processors, from the program under test); the pauses start no process (`nap`).
inline std::string shell_until_true()
{
    return "wait_limit=" + std::to_string(hang_limit_seconds() / 2) + "\n"
           "gave_up() { echo \"gave up waiting for: $1\"; keep_screen; kill $(jobs -p) 2>/dev/null; exit 1; }\n"
           // A pause is a read that times out on a pipe nobody writes to: no process started.
           "exec {nap_fd}<> <(:)\n"
           "nap() { read -r -t \"$1\" -u \"$nap_fd\" 2>/dev/null; :; }\n"
           "until_true() { local end=$((SECONDS + wait_limit)) pause=0.05 looks=0; until eval \"$1\" 2>/dev/null; do "
           "if [ $SECONDS -ge $end ]; then gave_up \"$1\"; fi; nap $pause; looks=$((looks + 1)); "
           "case $looks in 20) pause=0.1;; 40) pause=0.25;; esac; done; }\n"
           "keep_screen() { [ -n \"$ZENTREL_TEST_KEEP\" ] && [ -n \"$DISPLAY\" ] || return 0; "
           "local kept=\"$ZENTREL_TEST_KEEP/$(basename \"$PWD\")-gave-up.png\"; mkdir -p \"$ZENTREL_TEST_KEEP\"; "
           "timeout 20 import -window root \"$kept\" 2>/dev/null && echo \"the screen then: $kept\"; }\n";
}

}  // namespace zt
