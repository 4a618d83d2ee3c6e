// SIGTERM and SIGINT become a call on the user-interface thread: the handler only writes a
// byte to a pipe, which the event loop watches (also the nested loop of a modal dialog, which
// the quit request ends with its default answer).
#include "platform/win/w32_internal.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
void (*g_handler)() = nullptr;

void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
}

}  // namespace

void w32_set_terminate_handler(void (*handler)())
{
    w32_init();
    g_handler = handler;
    if (g_pipe[0] >= 0)
        return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, []() {
        char buffer[16];
        while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        w32_end_modals_for_quit();
        if (g_handler) {
            try {
                g_handler();
            } catch (...) {
                w32_keep_exception(std::current_exception());
            }
        }
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
