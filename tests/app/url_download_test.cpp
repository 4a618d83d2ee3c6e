// URL downloads against a real HTTP server on loopback: whole bodies of every size around the
// chunk, several at once, failures of every kind, stops and limits; the poll never waits.
#include "app/url_download.h"
#include "platform/quicktime/qt_url.h"
#include "support/hang_limit.h"
#include "support/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace fs = std::filesystem;

namespace {

using clock_type = std::chrono::steady_clock;

// The callback is handed nothing but the record, so the counts live outside the test objects,
// keyed by the record's address.
std::map<const url_download*, int> g_callbacks;

// Owns the address text, the record and the handle that receives the body. The record points into
// `url` and the destructor disposes the handle, so a copy would share both; the tests keep each
// object in one place, as a local or behind a unique_ptr.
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
        // A later download may be built at the same address and would otherwise start with this
        // one's count.
        g_callbacks.erase(&record);
        tb_dispose_handle(record.data);
    }
    int callbacks() const
    {
        // A lookup that inserts nothing: a record whose callback never ran counts as 0.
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

// The body expected from the server's /bytes/ path. The values repeat every 251 bytes, which does
// not divide the 8192-byte chunk, so a lost or swapped chunk shows: byte 0 is 0, while byte 8192
// is 57344 % 251 = 116.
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
        // The limit is not part of the fixture and outlives a test; the failures test lowers it to
        // 1.
        qt_url_set_stall_limit(30);
    }

    // Polls as the main loop does until `done` holds; records the longest poll.
    bool poll_until(const std::function<bool()>& done)
    {
        // A download that never ends makes this return false instead of hanging the run. `done` is
        // tested before the deadline, so a late success still counts.
        const auto deadline = clock_type::now() + std::chrono::seconds(zt::hang_limit_seconds());
        while (!done()) {
            if (clock_type::now() > deadline)
                return false;
            // The wait stays outside the timed stretch, so `longest_poll_` measures
            // url_downloads_idle alone.
            qt_url_wait(20);
            const auto start = clock_type::now();
            url_downloads_idle();
            longest_poll_ = std::max(longest_poll_, clock_type::now() - start);
            ++polls_;
        }
        return true;
    }

    // Declared before `server_` and so destroyed after it: the server goes before the directory
    // that holds its site and log.
    zt::temp_dir dir_;
    std::unique_ptr<zt::http_server> server_;
    clock_type::duration longest_poll_{};
    int polls_ = 0;
};

TEST_F(UrlDownload, whole_bodies_of_every_size_arrive_byte_for_byte_several_at_once)
{
    // Nothing, one byte either side of a full chunk and the chunk itself, two chunks plus 3616
    // bytes, and a long body.
    const size_t sizes[] = {0, 8191, 8192, 8193, 20000, 5 * 1024 * 1024};
    std::vector<std::unique_ptr<download>> downloads;
    for (size_t size : sizes)
        downloads.push_back(std::make_unique<download>(server_->url("/bytes/" + std::to_string(size))));
    // All are started before the first poll, so they run side by side.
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
        // An ended download leaves no buffer or handler in its record; only `data` remains for the
        // destructor.
        EXPECT_EQ(downloads[i]->record.buffer, nullptr);
        EXPECT_EQ(downloads[i]->record.handler, nullptr);
    }
    // The last chunk of 20,000 bytes is what the first two left.
    EXPECT_EQ(downloads[4]->record.chunk_size, 20000 - 2 * 8192);
}

TEST_F(UrlDownload, failures_end_with_their_code_and_keep_what_arrived)
{
    // Lets the silent server's download fail after a short stall.
    qt_url_set_stall_limit(1);
    struct failure {
        std::string path;
        int16_t status;
        uint64_t limit;
    };
    // The last body passes its limit by 51,424 bytes (1,100,000 against 1,048,576); the others
    // leave the limit at 0 and fail for other reasons.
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
    // Compared as a prefix, its length taken from what arrived.
    EXPECT_EQ(cut, std::vector<uint8_t>(sent.begin(), sent.begin() + long(cut.size())));
    // The silent server held a download for a whole second, and the poll never waited for it.
    EXPECT_GE(polls_, 3);
    EXPECT_LT(longest_poll_, std::chrono::seconds(1));
}

TEST_F(UrlDownload, bad_addresses_stops_and_the_waiting_mode)
{
    download empty("");
    // With a callback asked for, the refusal is not the return value: it comes as the status and
    // one callback, before any poll.
    EXPECT_EQ(url_download_start(&empty.record, true), 0);
    EXPECT_EQ(empty.record.status, url_download_bad_param);
    EXPECT_EQ(empty.callbacks(), 1);
    download local("file:///etc/passwd");
    // In the waiting mode the return value itself carries the error.
    EXPECT_EQ(url_download_start(&local.record, false), qt_url_no_handler);
    EXPECT_EQ(local.bytes().size(), 0u);
    // Without a record there is nowhere to put a status, so the code is returned even in callback
    // mode.
    EXPECT_EQ(url_download_start(nullptr, true), url_download_bad_param);

    download silent(server_->url("/silent"));
    ASSERT_EQ(url_download_start(&silent.record, true), 0);
    url_downloads_idle();
    // The stop runs the callback itself; no poll follows before the count is checked.
    EXPECT_EQ(url_download_stop(&silent.record), 0);
    EXPECT_EQ(silent.record.status, url_download_stopped);
    EXPECT_EQ(silent.callbacks(), 1);
    EXPECT_EQ(url_download_stop(&silent.record), 0);  // ended already: nothing changes
    EXPECT_EQ(silent.callbacks(), 1);
    EXPECT_FALSE(url_downloads_running());

    download waited(server_->url("/bytes/30000"));
    // Returns with the body complete, three full chunks and 5424 bytes, without one call to
    // url_downloads_idle here.
    EXPECT_EQ(url_download_start(&waited.record, false), 0);
    EXPECT_EQ(waited.bytes(), pattern(30000));
    EXPECT_EQ(waited.callbacks(), 0);  // the waiting mode asks for no callback
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
