#include "platform/win/win.h"
#include "platform/win/w32_menus.h"

#include "support/test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// Acts on the modal dialog of type `Dialog` while it is open, as a person would; a dialog
// that refuses the first try (its folder still loading) is tried again.
class modal_answerer {
public:
    template <typename Dialog, typename Act>
    static modal_answerer* on(Act act)
    {
        auto* a = new modal_answerer();
        QObject::connect(&a->timer_, &QTimer::timeout, [act] {
            if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
                act(d);
        });
        a->timer_.start(20);
        return a;
    }

private:
    QTimer timer_;
};

template <typename Dialog, typename Act>
std::unique_ptr<modal_answerer> when_open(Act act)
{
    return std::unique_ptr<modal_answerer>(modal_answerer::on<Dialog>(act));
}

bool no_text_files(const char* path, void*)
{
    const std::string p = path;
    return p.size() < 4 || p.compare(p.size() - 4, 4, ".txt") != 0;
}

}  // namespace

TEST(w32_dialogs, the_qt_input_box_answers_what_was_typed)
{
    w32_init();
    char text[32] = "start";
    auto answerer = when_open<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->textValue(), QStringLiteral("start"));
        d->setTextValue(QStringLiteral("typed"));
        d->accept();
    });
    EXPECT_TRUE(w32_input_box(nullptr, "Title", "Prompt:", text, sizeof text));
    EXPECT_STREQ(text, "typed");

    answerer = when_open<QInputDialog>([](QInputDialog* d) { d->reject(); });
    EXPECT_FALSE(w32_input_box(nullptr, "Title", "Prompt:", text, sizeof text));
    EXPECT_STREQ(text, "typed");
}

TEST(w32_dialogs, the_qt_file_dialogs_answer_the_full_path_and_keep_to_the_accept_routine)
{
    w32_init();
    zt::temp_dir dir;
    const std::string movie = (dir.path() / "a.mov").string();
    const std::string text_file = (dir.path() / "b.txt").string();
    zt::write_file(movie, {'m'});
    zt::write_file(text_file, {'t'});

    char path[256] = "";
    std::snprintf(path, sizeof path, "%s", (dir.path() / "out").string().c_str());
    auto answerer = when_open<QFileDialog>([](QFileDialog* d) { static_cast<QDialog*>(d)->accept(); });
    EXPECT_TRUE(w32_get_save_file_name(nullptr, "Save", "Event streams (*.kxes)", "kxes", path, sizeof path));
    EXPECT_EQ(std::string(path), (dir.path() / "out.kxes").string());

    for (const std::string& choice : {movie, text_file}) {
        path[0] = '\0';
        auto answerer = when_open<QFileDialog>([choice](QFileDialog* d) {
            // Typed into the name field, as selectFile leaves a focused field alone.
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QString::fromStdString(choice));
            static_cast<QDialog*>(d)->accept();
        });
        const bool chosen = w32_get_open_file_name(nullptr, "Open", nullptr, no_text_files, nullptr, path, sizeof path);
        EXPECT_EQ(chosen, choice == movie) << choice;
        if (chosen) {
            EXPECT_EQ(std::string(path), movie);
        }
    }
}

namespace {
int g_quit_requests = 0;
void count_quit_request(int signal_number)
{
    if (signal_number == SIGTERM)
        ++g_quit_requests;
}
}  // namespace

// A quit request (SIGTERM) ends an open message box with its default answer and is then
// handled; boxes asked for after it are answered the same way without waiting. Runs in a
// process of its own, since the quit request stays for the rest of the process.
TEST(w32_dialogs, a_quit_request_ends_a_message_box_with_its_default_answer)
{
    if (!std::getenv("W32_QUIT_ROLE")) {
        const std::string self = (zt::bin_dir() / "win_tests").string();
        std::string out;
        const int rc = zt::run("W32_QUIT_ROLE=1 '" + self +
                                   "' --gtest_filter=w32_dialogs.a_quit_request_ends_a_message_box_with_its_default_answer"
                                   " 2>&1",
                               &out);
        EXPECT_EQ(rc, 0) << out;
        return;
    }
    w32_set_terminate_handler(count_quit_request);
    QTimer::singleShot(300, [] { kill(getpid(), SIGTERM); });
    const uint32_t start = w32_tick_ms();
    EXPECT_EQ(w32_message_box(nullptr, "Stop encoding?", "Zentrel VO", MB_YESNO), IDYES);
    EXPECT_LT(w32_tick_ms() - start, 10000u);
    w32_msg msg{};
    w32_peek_message(&msg, nullptr, false);
    EXPECT_EQ(g_quit_requests, 1);
    EXPECT_EQ(w32_message_box(nullptr, "Still there?", "Zentrel VO", MB_OKCANCEL), IDOK);
}

// A quit request (SIGTERM) while a pop-up menu is open closes it as if nothing was chosen, and
// the request is handled. In a process of its own, like the test above.
TEST(w32_dialogs, a_quit_request_closes_an_open_popup_menu)
{
    if (!std::getenv("W32_QUIT_MENU_ROLE")) {
        const std::string self = (zt::bin_dir() / "win_tests").string();
        std::string out;
        const int rc = zt::run("W32_QUIT_MENU_ROLE=1 '" + self +
                                   "' --gtest_filter=w32_dialogs.a_quit_request_closes_an_open_popup_menu 2>&1",
                               &out);
        EXPECT_EQ(rc, 0) << out;
        return;
    }
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "ZtMenuOwner";
    ASSERT_NE(w32_register_class(&wc), 0);
    w32_hwnd owner = w32_create_window(0, "ZtMenuOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0,
                                       nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    w32_hmenu menu = w32_create_popup_menu();
    w32_append_menu(menu, MF_STRING, 40001, "Properties");
    w32_set_terminate_handler(count_quit_request);
    QTimer::singleShot(300, [] { kill(getpid(), SIGTERM); });
    // Were the request not to close it, the menu would go only here, much later.
    QTimer::singleShot(20000, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    const uint32_t start = w32_tick_ms();
    EXPECT_TRUE(w32_track_popup_menu(menu, 0, 10, 10, owner));
    EXPECT_LT(w32_tick_ms() - start, 15000u);
    EXPECT_EQ(g_quit_requests, 1);
    w32_destroy_menu(menu);
}

}  // namespace TEST_FILE_NAMESPACE
