// SIGINT, SIGTERM and SIGHUP become a call on the user-interface thread: the handler only
// writes the signal's number to a pipe, which the event loop watches (also the nested loop of
// a modal dialog, which the request ends with its default answer). SIGXFSZ is ignored: a
// write past the file-size limit then fails with EFBIG, which the writers report as a full
// disk, instead of ending the process with nothing said.
#include "platform/win/w32_internal.h"
#include "platform/win/w32_named.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_terminating = 0;
void (*g_handler)(int) = nullptr;
void (*g_lost)() = nullptr;
bool g_normal_exit = false;

// The toolkit ends the process with exit() when its display connection breaks; anything
// else that calls exit() under the program is treated the same. The handler runs before the
// static objects made before it was registered are destroyed (not before thread_local ones:
// see on_qt_message) and ends the process itself.
void at_exit()
{
    if (g_normal_exit || !g_lost)
        return;
    void (*lost)() = g_lost;
    g_lost = nullptr;
    w32_forget_display();
    lost();
}

QtMessageHandler g_qt_messages = nullptr;

// Qt's X11 connection ends the process with exit() right after it warns that the connection
// broke. By the time exit() reaches the handler above it has already destroyed the main
// thread's thread_local objects (text metrics, the settings parser, drawing buffers), which
// the shut-down then uses. Taken at the warning, on the main thread, the shut-down runs before
// exit() begins, and it ends the process itself.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_qt_messages)
        g_qt_messages(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    const bool broke = type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"));
    if (broke && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        at_exit();
}

void on_signal(int number)
{
    g_terminating = 1;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
}

}  // namespace

void w32_set_terminate_handler(void (*handler)(int signal_number))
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
        ssize_t got = 0;
        while ((got = read(g_pipe[0], buffer, sizeof buffer)) > 0) {
            w32_end_modals_for_quit();
            for (ssize_t i = 0; i < got && g_handler; ++i) {
                try {
                    g_handler(static_cast<unsigned char>(buffer[i]));
                } catch (...) {
                    w32_keep_exception(std::current_exception());
                }
            }
        }
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}

bool w32_termination_requested()
{
    return g_terminating != 0;
}

void w32_set_display_lost_handler(void (*handler)())
{
    g_lost = handler;
    static bool registered = false;
    if (!registered) {
        std::atexit(at_exit);
        g_qt_messages = qInstallMessageHandler(on_qt_message);
        registered = true;
    }
}

void w32_exit_normally()
{
    g_normal_exit = true;
}
