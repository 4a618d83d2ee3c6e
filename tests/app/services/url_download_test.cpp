// The network services against a real HTTP server on loopback. URL downloads: whole bodies of
// every size around the chunk, several at once, failures of every kind, stops and limits; the
// poll never waits. The news check: messages shown once, the review, conditions and links;
// web links through the desktop's opener (a stand-in xdg-open on PATH that records).
#include "app/commands/app_menus.h"
#include "app/commands/app_web_commands.h"
#include "app/frame_classes.h"
#include "app/services/app_prefs.h"
#include "app/services/app_web.h"
#include "app/services/url_download.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_news.h"
#include "app/shell/app_news_window.h"
#include "app/shell/app_windows.h"
#include "controls/ditem.h"
#include "platform/quicktime/qt_url.h"
#include "support/hang_limit.h"
#include "support/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace fs = std::filesystem;

namespace {

using clock_type = std::chrono::steady_clock;

std::map<const url_download*, int> g_callbacks;

struct download {
    std::string url;
    url_download record;

    explicit download(std::string address) : url(std::move(address))
    {
        record.url = url.c_str();
        record.data = tb_new_handle(0);
        record.callback = [](url_download* r) { ++g_callbacks[r]; };
    }
    ~download()
    {
        g_callbacks.erase(&record);
        tb_dispose_handle(record.data);
    }
    int callbacks() const
    {
        auto it = g_callbacks.find(&record);
        return it == g_callbacks.end() ? 0 : it->second;
    }
    std::vector<uint8_t> bytes() const
    {
        const int32_t size = tb_get_handle_size(record.data);
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*record.data),
                                    reinterpret_cast<uint8_t*>(*record.data) + size);
    }
};

std::vector<uint8_t> pattern(size_t count)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((i * 7) % 251);
    return out;
}

class UrlDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<zt::http_server>(dir_ / "site", dir_ / "server.log");
        if (!server_->running())
            GTEST_SKIP() << "python3's http.server did not start";
    }
    void TearDown() override
    {
        url_downloads_stop_all();
        qt_url_set_stall_limit(30);
    }

    // Polls as the main loop does until `done` holds; records the longest poll.
    bool poll_until(const std::function<bool()>& done)
    {
        const auto deadline = clock_type::now() + std::chrono::seconds(zt::hang_limit_seconds());
        while (!done()) {
            if (clock_type::now() > deadline)
                return false;
            qt_url_wait(20);
            const auto start = clock_type::now();
            url_downloads_idle();
            longest_poll_ = std::max(longest_poll_, clock_type::now() - start);
            ++polls_;
        }
        return true;
    }

    zt::temp_dir dir_;
    std::unique_ptr<zt::http_server> server_;
    clock_type::duration longest_poll_{};
    int polls_ = 0;
};

TEST_F(UrlDownload, whole_bodies_of_every_size_arrive_byte_for_byte_several_at_once)
{
    const size_t sizes[] = {0, 8191, 8192, 8193, 20000, 5 * 1024 * 1024};
    std::vector<std::unique_ptr<download>> downloads;
    for (size_t size : sizes)
        downloads.push_back(std::make_unique<download>(server_->url("/bytes/" + std::to_string(size))));
    for (auto& d : downloads)
        ASSERT_EQ(url_download_start(&d->record, true), 0);
    ASSERT_TRUE(poll_until([&] {
        for (auto& d : downloads)
            if (d->record.status == url_download_running)
                return false;
        return true;
    }));
    EXPECT_FALSE(url_downloads_running());
    for (size_t i = 0; i < downloads.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(downloads[i]->record.status, 0);
        EXPECT_EQ(downloads[i]->callbacks(), 1);
        EXPECT_EQ(downloads[i]->bytes(), pattern(sizes[i]));
        EXPECT_EQ(downloads[i]->record.buffer, nullptr);
        EXPECT_EQ(downloads[i]->record.handler, nullptr);
    }
    // The last chunk of 20,000 bytes is what the first two left.
    EXPECT_EQ(downloads[4]->record.chunk_size, 20000 - 2 * 8192);
}

TEST_F(UrlDownload, failures_end_with_their_code_and_keep_what_arrived)
{
    qt_url_set_stall_limit(1);
    struct failure {
        std::string path;
        int16_t status;
        uint64_t limit;
    };
    const failure cases[] = {
        {"/missing", qt_url_not_found, 0},
        {"/cut/100000", qt_url_io_error, 0},
        {"/silent", qt_url_io_error, 0},
        {"/bytes/1100000", url_download_no_memory, 1024 * 1024},
    };
    std::vector<std::unique_ptr<download>> downloads;
    for (const failure& f : cases) {
        downloads.push_back(std::make_unique<download>(server_->url(f.path)));
        downloads.back()->record.limit = f.limit;
        ASSERT_EQ(url_download_start(&downloads.back()->record, true), 0);
    }
    ASSERT_TRUE(poll_until([&] { return !url_downloads_running(); }));
    for (size_t i = 0; i < downloads.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(downloads[i]->record.status, cases[i].status);
        EXPECT_EQ(downloads[i]->callbacks(), 1);
        EXPECT_LE(downloads[i]->bytes().size(), 1024u * 1024u);
    }
    // A cut body keeps the whole chunks that arrived, as they were sent.
    const std::vector<uint8_t> cut = downloads[1]->bytes();
    const std::vector<uint8_t> sent = pattern(100000);
    EXPECT_EQ(cut, std::vector<uint8_t>(sent.begin(), sent.begin() + long(cut.size())));
    // The silent server held a download for a whole second, and the poll never waited for it.
    EXPECT_GE(polls_, 3);
    EXPECT_LT(longest_poll_, std::chrono::seconds(1));
}

TEST_F(UrlDownload, bad_addresses_stops_and_the_waiting_mode)
{
    download empty("");
    EXPECT_EQ(url_download_start(&empty.record, true), 0);
    EXPECT_EQ(empty.record.status, url_download_bad_param);
    EXPECT_EQ(empty.callbacks(), 1);
    download local("file:///etc/passwd");
    EXPECT_EQ(url_download_start(&local.record, false), qt_url_no_handler);
    EXPECT_EQ(local.bytes().size(), 0u);
    EXPECT_EQ(url_download_start(nullptr, true), url_download_bad_param);

    download silent(server_->url("/silent"));
    ASSERT_EQ(url_download_start(&silent.record, true), 0);
    url_downloads_idle();
    EXPECT_EQ(url_download_stop(&silent.record), 0);
    EXPECT_EQ(silent.record.status, url_download_stopped);
    EXPECT_EQ(silent.callbacks(), 1);
    EXPECT_EQ(url_download_stop(&silent.record), 0);  // ended already: nothing changes
    EXPECT_EQ(silent.callbacks(), 1);
    EXPECT_FALSE(url_downloads_running());

    download waited(server_->url("/bytes/30000"));
    EXPECT_EQ(url_download_start(&waited.record, false), 0);
    EXPECT_EQ(waited.bytes(), pattern(30000));
    EXPECT_EQ(waited.callbacks(), 0);  // the waiting mode asks for no callback
}

// Sets an environment variable for the test's length.
class scoped_env {
public:
    scoped_env(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~scoped_env()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The registry values that point the news at the test's server, a data folder of its own and
// an opener that writes each address it is given to opened.txt; the frame the news window
// opens in.
class News : public UrlDownload {
protected:
    void SetUp() override
    {
        UrlDownload::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(win_mdi_create_frame(), 0);
        win_layer_init();
        ASSERT_EQ(ditem_table_init(), 0);
        fs::create_directories(dir_ / "config" / "Zentrel");
        const std::string port = server_->host().substr(server_->host().find(':') + 1);
        zt::write_text(dir_ / "config" / "Zentrel" / "registry.ini",
                       "[Links]\nNewsHost=127.0.0.1\nNewsPort=" + port + "\nWebHost=web.test\n");
        fs::create_directories(dir_ / "bin");
        zt::write_text(dir_ / "bin" / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + (dir_ / "opened.txt").string() + "'\n");
        fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
        config_ = std::make_unique<scoped_env>("XDG_CONFIG_HOME", (dir_ / "config").string());
        home_ = std::make_unique<scoped_env>("ZENTREL_HOME", (dir_ / "home").string());
        path_ = std::make_unique<scoped_env>("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));
        saved_pref_ = g_prefs.u8(prefs_at_news_check);
        g_prefs.set_u8(prefs_at_news_check, 1);
        ovilo_init();
        ovilo_ready_to_display();
    }
    void TearDown() override
    {
        ovilo_init();
        win_mdi_shutdown();
        unregister_frame_classes();
        ditem_table_free();
        g_prefs.set_u8(prefs_at_news_check, saved_pref_);
        path_.reset();
        home_.reset();
        config_.reset();
        UrlDownload::TearDown();
    }
    void serve(const std::string& reply) { zt::write_text(dir_ / "site" / "default", reply); }
    // Runs a check to its end as the main loop does; the number of the message shown, or 0.
    int32_t check(void (*start)())
    {
        start();
        EXPECT_TRUE(poll_until([] {
            ovilo_idle();
            return ovilo_state() == ovilo_over;
        }));
        return ovilo_window_open() ? ovilo_shown().number : 0;
    }
    // The titles of the buttons of the news window, in the order they were made.
    static std::vector<std::string> news_buttons()
    {
        std::vector<std::string> titles;
        for (int32_t i = 1; i <= ditem_count(); ++i)
            if (const ditem_rec* item = ditem_get(i); item && item->window == win_native_of(news_window()))
                titles.push_back(item->title);
        return titles;
    }
    std::string opened() const
    {
        return fs::exists(dir_ / "opened.txt") ? zt::read_text(dir_ / "opened.txt") : std::string();
    }
    bool wait_opened()
    {
        return poll_until([&] { return !opened().empty(); });
    }

    std::unique_ptr<scoped_env> config_, home_, path_;
    uint8_t saved_pref_ = 1;
};

const char* const two_messages = "###OviloStart###\r\nNbr 7\r\nHead Hello\r\nMsg Text\r\n###\r\nNbr 8\r\n"
                                 "Head Second\r\nURL http://news.test/more\r\nBtn yes\r\n###OviloEnd###\r\n"
                                 "Nbr 9\r\nHead Never read\r\n";

TEST_F(News, each_message_is_shown_once_and_the_review_shows_them_again)
{
    serve(two_messages);
    EXPECT_EQ(check(ovilo_check_start), 7);
    EXPECT_EQ(ovilo_shown().head, "Hello");
    EXPECT_EQ(ovilo_shown().text, "Text");
    // The message is in a news window of its own, in front, with one button: it has no link.
    window_record* window = news_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(get_window_kind(window), window_kind_news);
    EXPECT_TRUE(win_is_front(window));
    char title[64] = "";
    win_get_title(window, title, sizeof title);
    EXPECT_STREQ(title, "News and Updates");
    EXPECT_EQ(news_buttons(), std::vector<std::string>{"Next"});
    ovilo_button_link();  // no link: the button is not there
    EXPECT_TRUE(ovilo_window_open());
    ovilo_button_next();
    ASSERT_TRUE(ovilo_window_open());
    EXPECT_EQ(ovilo_shown().number, 8);
    EXPECT_EQ(news_buttons(), (std::vector<std::string>{"Next", "More Info"}));
    EXPECT_EQ(get_window_kind(window), 0);  // the first window went
    ovilo_button_next();  // the text after the end marker is never read
    EXPECT_FALSE(ovilo_window_open());
    EXPECT_TRUE(ovilo_info_has_id(7) && ovilo_info_has_id(8) && !ovilo_info_has_id(9));
    EXPECT_EQ(zt::read_text(dir_ / "home" / "Zentrel Info"), std::string("\x07\0\0\0\x08\0\0\0", 8));

    EXPECT_EQ(check(ovilo_check_start), 0);  // seen: nothing again
    // The review works with the start-up check switched off, and leaves it off.
    g_prefs.set_u8(prefs_at_news_check, 2);
    EXPECT_EQ(check(ovilo_check_start), 0);
    EXPECT_EQ(ovilo_state(), ovilo_over);
    EXPECT_EQ(check([] { web_internet_menu(11); }), 7);  // Review News & Updates
    EXPECT_EQ(g_prefs.u8(prefs_at_news_check), 2);
    // The close box closes the window and shows nothing more.
    w32_send_message(win_native_of(news_window()), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(ovilo_window_open());
    EXPECT_EQ(news_window(), nullptr);
    EXPECT_EQ(check([] { web_internet_menu(11); }), 7);
    ovilo_button_next();
    ovilo_button_link();
    ASSERT_TRUE(wait_opened());
    EXPECT_EQ(opened(), "http://news.test/more\n");
    EXPECT_FALSE(ovilo_window_open());
    EXPECT_EQ(ovilo_request_url(), server_->url("//ovilo/ovilo.data?OVVQ+5010"));
}

TEST_F(News, replies_that_are_no_news_show_nothing_and_links_open_only_web_pages)
{
    serve("<html>not news</html>");
    EXPECT_EQ(check(ovilo_check_start), 0);
    serve(std::string(ovilo_reply_limit + 1, 'x'));  // too long: refused, retried, given up
    EXPECT_EQ(check(ovilo_check_start), 0);
    serve("###OviloStart###\nNbr 3\nHead x\nURL file:///etc/passwd\nBtn\n###OviloEnd###\n");
    EXPECT_EQ(check(ovilo_check_start), 3);
    ovilo_button_link();
    EXPECT_FALSE(ovilo_window_open());
    // The key and one more character are skipped, whatever it is.
    serve("###OviloStart###\nNbr 4\nHeadline text\n###OviloEnd###\n");
    EXPECT_EQ(check(ovilo_check_start), 4);
    EXPECT_EQ(ovilo_shown().head, "ine text");
    // Web links of the menus go to the opener; a separator item does nothing.
    web_internet_menu(4);
    app_menu_command(40047, 0, 0);
    ASSERT_TRUE(wait_opened());
    EXPECT_EQ(opened(), "http://web.test/support/\n");
}

TEST(news_conditions, hold_for_this_program_and_version)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},          {"OV", true},          {"OVVQ", true},      {"OVVQ+", true},     {"OVVQ-", false},
        {"ABCD", false},     {"ABCD-", true},       {"OVVQ<6000", true}, {"OVVQ>6000", false}, {"OVVQ=5010", true},
        {"OVVQ=5000", false}, {"OVVQ?", true},      {"ABCD<9999", false},
    };
    for (const auto& [condition, holds] : cases)
        EXPECT_EQ(ovilo_cond_holds(condition), holds) << condition;
    EXPECT_TRUE(text_starts_with("Headline", "Head"));
    EXPECT_FALSE(text_starts_with("He", "Head"));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
