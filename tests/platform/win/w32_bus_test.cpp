// Window messages between two processes on a private session bus: this test program runs
// itself under dbus-run-session as the window's owner, and once more as the other process.
#include "platform/win/win.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr const char* bus_class = "BusTestFrame";
constexpr const char* bus_title = "Bus Test: one & two";
// Texts longer than any fixed buffer, with bytes that are not UTF-8.
const std::string g_question = "question from the peer \xe9" + std::string(3000, 'q');
const std::string g_answer = "answer from the owner \xff" + std::string(3000, 'a');

struct received {
    uint32_t message;
    std::string atom_text;
    w32_lparam lparam;
};
std::vector<received> g_received;
int g_system_messages = 0;

w32_lresult owner_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message >= WM_USER) {
        std::string text;
        w32_atom atom = static_cast<w32_atom>(message == WM_USER + 2 ? lparam : wparam);
        if (atom >= 0xC000) {
            text = w32_global_atom_text(atom);
            w32_global_delete_atom(atom);
        }
        g_received.push_back({message, text, lparam});
        if (message == WM_USER + 1)
            return w32_global_add_atom(g_answer.c_str());
        return 42;
    }
    if (message == WM_CLOSE || (message == WM_CREATE && lparam == 0x1234)) {
        ++g_system_messages;
        return 0;
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// The other process: finds the window, sends with an atom both ways, posts, and says how it
// went through its exit status.
int run_peer()
{
    if (w32_find_window(bus_class, "Some other title"))
        return 10;
    w32_hwnd any = w32_find_window(bus_class, nullptr);
    if (!any || !w32_is_remote_window(any))
        return 11;
    char title[100];
    w32_get_window_text(any, title, sizeof title);
    if (std::string(title) != bus_title)
        return 12;
    w32_hwnd w = w32_find_window(bus_class, bus_title);
    if (!w)
        return 13;
    w32_atom out = w32_global_add_atom(g_question.c_str());
    const w32_lresult r = w32_send_message(w, WM_USER + 1, out, 0);
    if (r < 0xC000)
        return 14;
    const std::string text = w32_global_atom_text(static_cast<w32_atom>(r));
    w32_global_delete_atom(static_cast<w32_atom>(r));
    if (text != g_answer)
        return 15;
    if (!w32_global_atom_text(out).empty())
        return 16;  // the receiver owns the atom it was given
    if (w32_send_message(w, WM_USER + 3, 5, -7) != 42)
        return 17;
    w32_post_message(w, WM_USER + 2, 0, w32_global_add_atom("posted text"));
    if (w32_send_message(w, WM_USER + 4, 0, 0) != 42)
        return 18;
    // A system message, whose parameters would be pointers here, is refused.
    if (w32_send_message(w, WM_CREATE, 0, 0x1234) != 0 || w32_send_message(w, WM_CLOSE, 0, 0) != 0)
        return 19;
    // Names another process holds cannot be claimed; a claimed name whose window is not made
    // yet answers "not ready", which is no answer.
    if (w32_claim_window_name(bus_class, bus_title) != w32_claim::taken ||
        w32_claim_window_name("ClaimOnly", "Starting") != w32_claim::taken)
        return 20;
    w32_hwnd starting = w32_find_window("ClaimOnly", "Starting");
    w32_lresult result = 5;
    if (!starting || w32_send_message_timeout(starting, WM_USER + 5, 0, 0, 2000, &result) || result != 0)
        return 21;
    if (!w32_send_message_timeout(w, WM_USER + 3, 0, 0, 2000, &result) || result != 42)
        return 22;
    return 0;
}

int spawn_self(const std::string& filter, const char* role, pid_t* pid)
{
    const std::string self = (zt::bin_dir() / "win_tests").string();
    std::string filter_arg = "--gtest_filter=" + filter;
    setenv("W32_BUS_ROLE", role, 1);
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(filter_arg.c_str()), nullptr};
    int rc = posix_spawn(pid, self.c_str(), nullptr, nullptr, argv.data(), environ);
    unsetenv("W32_BUS_ROLE");
    return rc;
}

}  // namespace

TEST(w32_bus, another_process_finds_a_window_and_exchanges_messages_with_atoms)
{
    const char* role = std::getenv("W32_BUS_ROLE");
    if (role && std::string(role) == "peer") {
        const int rc = run_peer();
        zt::end_role(rc);
    }
    if (!role) {
        if (!zt::have_program("dbus-run-session"))
            GTEST_SKIP() << "dbus-run-session is not installed";
        const std::string self = (zt::bin_dir() / "win_tests").string();
        const std::string owner = "W32_BUS_ROLE=owner dbus-run-session -- '" + self +
                                  "' --gtest_filter=w32_bus.another_process_finds_a_window_and_exchanges_messages_with_atoms"
                                  " 2>&1";
        // On a heavily loaded machine the exchange has failed now and then without a word;
        // the first failure's output is shown and the exchange is run once more.
        std::string output;
        int rc = zt::run(owner, &output);
        if (rc != 0) {
            std::fprintf(stderr, "first exchange failed (%d):\n%s\n", rc, output.c_str());
            rc = zt::run(owner, &output);
        }
        EXPECT_EQ(rc, 0) << output;
        return;
    }

    // The owner, on its private bus.
    w32_wndclass wc{};
    wc.proc = owner_proc;
    wc.class_name = bus_class;
    ASSERT_NE(w32_register_class(&wc), 0);
    ASSERT_EQ(w32_claim_window_name("ClaimOnly", "Starting"), w32_claim::owned);
    w32_hwnd w = w32_create_window(0, bus_class, bus_title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0, nullptr,
                                   nullptr);
    ASSERT_NE(w, nullptr);
    pid_t pid = 0;
    ASSERT_EQ(spawn_self("w32_bus.*", "peer", &pid), 0);
    int status = 0;
    const uint32_t start = w32_tick_ms();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
        usleep(2000);
        if (w32_tick_ms() - start > 20000) {
            kill(pid, SIGKILL);
            FAIL() << "the peer did not finish";
        }
    }
    // What arrived just before the other process ended is still to be handled.
    for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
        w32_dispatch_message(&msg);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(g_received.size(), 5u);
    EXPECT_EQ(g_system_messages, 0);
    EXPECT_EQ(g_received[0].message, static_cast<uint32_t>(WM_USER + 1));
    EXPECT_EQ(g_received[0].atom_text, g_question);
    EXPECT_EQ(g_received[1].lparam, -7);
    // A sent message is handled at once; whether the one posted just before it was already
    // taken from the queue by then depends on the two processes' timing, so either order.
    const bool sent_first = g_received[2].message == static_cast<uint32_t>(WM_USER + 4);
    const auto& posted = g_received[sent_first ? 3 : 2];
    const auto& sent = g_received[sent_first ? 2 : 3];
    EXPECT_EQ(sent.message, static_cast<uint32_t>(WM_USER + 4));
    EXPECT_EQ(posted.message, static_cast<uint32_t>(WM_USER + 2));
    EXPECT_EQ(posted.atom_text, "posted text");
    EXPECT_EQ(g_received[4].message, static_cast<uint32_t>(WM_USER + 3));
    w32_destroy_window(w);
}

}  // namespace TEST_FILE_NAMESPACE
