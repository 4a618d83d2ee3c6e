// The upload queue and the FTP client under it against a real FTP server on loopback: what
// every way an upload ends leaves on the item and on the server, uploads caught midway, and the
// queue's own rules (request slots, what the scan passes over, the row shown once a second).
#include "batch_fixture.h"

#include "batch/batch_run.h"
#include "batch/batch_text.h"
#include "batch/ftp_queue.h"
#include "engine/media_out.h"
#include "platform/support/support_ftp.h"
#include "support/ftp_server.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

namespace TEST_FILE_NAMESPACE {

namespace {

using bt::file_spec;

std::map<std::string, ftp_site>* g_sites = nullptr;
std::vector<std::pair<int16_t, int16_t>>* g_rows_shown = nullptr;  // (index, status) per selection
uint32_t g_fake_ticks = 0;

class ftp_queue_test : public bt::batch_test {
protected:
    std::map<std::string, ftp_site> sites;
    std::vector<std::pair<int16_t, int16_t>> rows_shown;
    zt::fs::path movie_path;

    void SetUp() override
    {
        bt::batch_test::SetUp();
        ASSERT_EQ(batch_new_file(file_spec(file)), 0);
        g_sites = &sites;
        g_rows_shown = &rows_shown;
        batch_shell_hooks shell;
        shell.ftp_site = [](const char* label, ftp_site* out) -> int16_t {
            const auto found = g_sites->find(label);
            if (found == g_sites->end())
                return -1;
            *out = found->second;
            return 0;
        };
        batch_shell_install(shell);
        batch_window_hooks window;
        window.select_row = [](int16_t index) {
            g_rows_shown->emplace_back(index, g_batch.entries[size_t(index)].status);
        };
        batch_window_install(window);
        support_ftp_set_stall_limit(2);
        ftp_init();
        movie_path = movie("clip.mov");
    }

    void TearDown() override
    {
        ftp_shutdown();
        // The program shuts the queue down once, at its end; the next test starts with none,
        // not with one still looking for work its batch would wait for.
        g_ftp_queue = ftp_queue_state();
        ftp_set_clock(nullptr);
        support_ftp_set_stall_limit(60);
        batch_shell_install({});
        g_sites = nullptr;
        g_rows_shown = nullptr;
        std::memset(g_media_out.final_name, 0, sizeof g_media_out.final_name);
        bt::batch_test::TearDown();
    }

    void add_site(const std::string& label, const zt::ftp_server& server, const std::string& folder,
                  const std::string& password)
    {
        ftp_site site;
        std::snprintf(site.server, sizeof site.server, "%s", server.host().c_str());
        std::snprintf(site.user, sizeof site.user, "%s", server.settings().user.c_str());
        std::snprintf(site.password, sizeof site.password, "%s", password.c_str());
        std::snprintf(site.folder, sizeof site.folder, "%s", folder.c_str());
        sites[label] = site;
    }

    // A finished item whose destination is the site `label` and whose output is `output`.
    int16_t add_finished_item(const std::string& label, const zt::fs::path& output, uint8_t group_position = 0)
    {
        add(movie_path);
        const int16_t index = int16_t(g_batch.count() - 1);
        batch_entry& e = g_batch.entries[size_t(index)];
        e.status = batch_done_status;
        e.group_position = group_position;
        e.destination.kind = batch_dest_ftp;
        std::snprintf(e.destination.label, sizeof e.destination.label, "%s", label.c_str());
        const std::string path = output.string();
        g_media_out.final_name[0] = uint8_t(path.size());
        std::memcpy(g_media_out.final_name + 1, path.data(), path.size());
        g_batch.current_index = index;
        EXPECT_EQ(batch_set_item_output_alias(), 0);
        g_batch.current_index = -1;
        return index;
    }

    zt::fs::path output_file(const std::string& name, size_t bytes)
    {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = uint8_t((i * 131) >> 3);
        zt::write_file(dir / name, data);
        return dir / name;
    }

    // Idle steps until the queue rests (or `until` holds); false after ten seconds.
    static bool run_queue(const std::function<bool()>& until = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ftp_is_busy() && !(until && until())) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ftp_idle();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    static bool partial_arrived(const zt::fs::path& folder)
    {
        for (const auto& e : zt::fs::directory_iterator(folder))
            if (e.path().string().ends_with(".zentrel-part") && zt::fs::file_size(e.path()) > 0)
                return true;
        return false;
    }
};

// Every way an upload ends, one item each, through one server: what the item shows and what
// the server holds afterwards.
TEST_F(ftp_queue_test, each_end_of_an_upload_shows_on_its_item)
{
    zt::ftp_server server(dir / "server", dir / "server.log", {});
    ASSERT_TRUE(server.running());
    zt::fs::create_directories(dir / "server/up");
    zt::fs::create_directories(dir / "server/web site");
    zt::ftp_server v6(dir / "server6", dir / "server6.log", {.address = "::1"});
    const std::string password = server.settings().password;
    add_site("good", server, "/up", password);
    add_site("odd folder", server, "/web site", password);
    add_site("relative", server, "up", password);
    add_site("wrong password", server, "/up", "not-the-password");
    add_site("missing folder", server, "/nowhere", password);
    add_site("v6", v6, "/", password);
    zt::ftp_server gone(dir / "gone", dir / "gone.log", {});
    add_site("nothing listening", gone, "/up", password);
    gone.stop();
    ftp_site unknown;
    std::snprintf(unknown.server, sizeof unknown.server, "no-such-host.invalid");
    sites["unknown host"] = unknown;

    struct row {
        const char* site;
        std::string name;     // the local output's name
        std::string arrives;  // where the server holds it under that name ("" when nowhere)
        int16_t status, code;
        bool removed = false;  // the local output is gone before the upload starts
    } rows[] = {
        {"good", "clip.mov", "server/up/clip.mov", batch_uploaded, 0},
        {"odd folder", "a b#c%d?e \xc3\xbc.mov", "server/web site/a b#c%d?e \xc3\xbc.mov", batch_uploaded, 0},
        {"relative", "rel.mov", "server/up/rel.mov", batch_uploaded, 0},
        {"v6", "six.mov", v6.running() ? "server6/six.mov" : "", v6.running() ? batch_uploaded : batch_upload_error,
         int16_t(v6.running() ? 0 : winftp_unreachable)},
        {"wrong password", "refused.mov", "", batch_upload_error, winftp_login_refused},
        {"missing folder", "lost.mov", "", batch_upload_error, winftp_folder_refused},
        {"nothing listening", "nobody.mov", "", batch_upload_error, winftp_unreachable},
        {"unknown host", "nowhere.mov", "", batch_upload_error, winftp_unreachable},
        {"good", "vanished.mov", "", batch_upload_error, winftp_local_unreadable, true},
        {"deleted record", "orphan.mov", "", batch_upload_error, winftp_site_unreadable},
        {"good", "line\r\nbreak.mov", "", batch_upload_error, winftp_name_refused},
    };
    for (const row& r : rows) {
        const zt::fs::path output = output_file(r.name, 70000);
        const int16_t index = add_finished_item(r.site, output);
        if (r.removed)
            zt::fs::remove(output);
        const int16_t warnings = g_batch.warning_count;
        const size_t log_before = server.log().size();
        ftp_request_next();
        ASSERT_TRUE(run_queue()) << r.site << " " << r.name;
        const batch_entry& e = g_batch.entries[size_t(index)];
        EXPECT_EQ(e.status, r.status) << r.name;
        EXPECT_EQ(e.upload_state, r.code) << r.name;
        EXPECT_EQ(g_batch.warning_count, warnings + (r.status == batch_upload_error ? 1 : 0)) << r.name;
        if (!r.arrives.empty()) {
            EXPECT_EQ(zt::read_file(dir / r.arrives), zt::read_file(output)) << r.name;
        }
        EXPECT_FALSE(zt::fs::exists(dir / "server/up" / r.name) && r.arrives.empty()) << r.name;
        // Nothing is sent for a record that cannot be read or a name the server would misread.
        if (r.code == winftp_site_unreadable || r.code == winftp_name_refused || r.code == winftp_local_unreadable) {
            EXPECT_EQ(server.log().substr(log_before).find("USER"), std::string::npos) << r.name;
        }
        EXPECT_FALSE(ftp_is_busy());
        EXPECT_EQ(g_ftp_queue.state, ftp_resting);
    }
    // The password never reached the server's log in the clear, nor a URL.
    EXPECT_EQ(server.log().find(password), std::string::npos);
}

// A throttled server caught midway: killed, it leaves the item failed with the connection
// lost; stopped, the stall limit ends the upload; cut by the program's exit, the item is
// failed too and a later request uploads it whole. Nothing ever stands under the final name
// of a file that did not arrive whole.
TEST_F(ftp_queue_test, uploads_cut_midway_are_failures)
{
    struct row {
        const char* what;
        std::function<void(zt::ftp_server&)> cut;
        int16_t code;
    } rows[] = {
        {"killed", [](zt::ftp_server& s) { s.kill_now(); }, winftp_connection_lost},
        {"stopped", [](zt::ftp_server& s) { s.pause(); }, winftp_server_stalled},
        {"exit", [](zt::ftp_server&) { ftp_shutdown(); }, winftp_connection_lost},
    };
    int n = 0;
    for (const row& r : rows) {
        const zt::fs::path home = dir / ("throttled" + std::to_string(n));
        zt::ftp_server server(home, dir / ("throttled" + std::to_string(n) + ".log"), {.read_limit = 100000});
        ASSERT_TRUE(server.running());
        const std::string label = std::string("slow ") + r.what;
        add_site(label, server, "/", server.settings().password);
        const zt::fs::path output = output_file("big" + std::to_string(n++) + ".bin", 2 << 20);
        const int16_t index = add_finished_item(label, output);
        ftp_request_next();
        ASSERT_TRUE(run_queue([&] { return partial_arrived(home); })) << r.what;
        ASSERT_EQ(g_batch.entries[size_t(index)].status, batch_uploading) << r.what;
        const auto cut_at = std::chrono::steady_clock::now();
        r.cut(server);
        ASSERT_TRUE(run_queue()) << r.what;
        EXPECT_LT(std::chrono::steady_clock::now() - cut_at, std::chrono::seconds(5)) << r.what;
        EXPECT_EQ(g_batch.entries[size_t(index)].status, batch_upload_error) << r.what;
        EXPECT_EQ(g_batch.entries[size_t(index)].upload_state, r.code) << r.what;
        EXPECT_FALSE(zt::fs::exists(home / output.filename())) << r.what;
        if (std::string(r.what) == "exit") {
            // The next run: the batch meets the failed item, turns it back to done and asks
            // for its upload, which now runs whole.
            ftp_init();
            g_batch.state = batch_choosing;
            g_batch.current_index = -1;
            batch_idle();
            EXPECT_EQ(g_batch.entries[size_t(index)].status, batch_done_status);
            server.stop();
            zt::ftp_server again(home, dir / "again.log", {});
            add_site(label, again, "/", again.settings().password);
            ASSERT_TRUE(run_queue());
            EXPECT_EQ(g_batch.entries[size_t(index)].status, batch_uploaded);
            EXPECT_EQ(zt::read_file(home / output.filename()), zt::read_file(output));
        }
    }
}

// The queue's own rules, without a server to reach.
TEST_F(ftp_queue_test, requests_and_the_scan_take_only_what_wants_uploading)
{
    tb_fsspec spec = file_spec(movie_path);
    for (int i = 0; i < ftp_request_slots; ++i)
        EXPECT_EQ(ftp_queue_add(spec, 0), 0);
    EXPECT_EQ(ftp_queue_add(spec, 0), -1);
    ftp_init();
    EXPECT_FALSE(ftp_queue_has_requests());

    struct row {
        const char* what;
        int16_t status;
        uint8_t group_position;
        bool as_request;
    } rows[] = {
        {"a request for a failed item is dropped", batch_error, 0, true},
        {"the scan passes over an item of an alternates group", batch_done_status, 1, false},
        {"nothing wants uploading", batch_ready, 0, false},
    };
    for (const row& r : rows) {
        const int16_t index = add_finished_item("site", output_file("never.mov", 100));
        g_batch.entries[size_t(index)].status = r.status;
        g_batch.entries[size_t(index)].group_position = r.group_position;
        if (r.as_request) {
            ASSERT_EQ(ftp_queue_add(spec, index), 0);
        }
        ftp_request_next();
        EXPECT_TRUE(ftp_is_busy()) << r.what;
        ftp_idle();
        EXPECT_EQ(g_ftp_queue.state, ftp_resting) << r.what;
        EXPECT_FALSE(ftp_is_busy()) << r.what;
        EXPECT_FALSE(ftp_queue_has_requests()) << r.what;
        EXPECT_EQ(g_batch.entries[size_t(index)].status, r.status) << r.what;
        g_batch.entries[size_t(index)].status = batch_skip;
    }

    char four[256], five[256], three[256], ok[256];
    ftp_error_message(winftp_connection_lost, four, sizeof four);
    ftp_error_message(winftp_server_stalled, five, sizeof five);
    ftp_error_message(3, three, sizeof three);
    ftp_error_message(0, ok, sizeof ok);
    EXPECT_STREQ(four, five);
    EXPECT_STREQ(three, batch_text(7107).c_str());
    EXPECT_STRNE(ok, three);
    EXPECT_STRNE(four, three);
}

// While an upload runs its row is shown once a second (60 ticks), no more often.
TEST_F(ftp_queue_test, the_uploading_row_is_shown_once_a_second)
{
    zt::ftp_server server(dir / "server", dir / "server.log", {});
    ASSERT_TRUE(server.running());
    add_site("stopped", server, "/", server.settings().password);
    support_ftp_set_stall_limit(30);
    server.pause();  // the upload starts and then hangs
    g_fake_ticks = 1000;
    ftp_set_clock([] { return g_fake_ticks; });
    const int16_t index = add_finished_item("stopped", output_file("row.mov", 1000));
    ftp_request_next();
    ftp_idle();
    ASSERT_EQ(g_ftp_queue.state, ftp_uploading);
    rows_shown.clear();
    for (int t = 1; t <= 130; ++t) {
        g_fake_ticks = 1000 + uint32_t(t);
        ftp_idle();
    }
    // Ticks 61 and 122 past the start.
    EXPECT_EQ(rows_shown, (std::vector<std::pair<int16_t, int16_t>>{{index, batch_uploading}, {index, batch_uploading}}));
    EXPECT_EQ(g_batch.entries[size_t(index)].upload_progress, 0);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
