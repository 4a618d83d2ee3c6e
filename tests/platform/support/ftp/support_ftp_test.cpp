// The FTP client against a real FTP server on loopback: its steps never wait for the server,
// and a cut ends a transfer at once whatever the server is doing.
#include "platform/support/support_ftp.h"

#include "support/ftp_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace TEST_FILE_NAMESPACE {

namespace {

class support_ftp : public testing::Test {
protected:
    zt::temp_dir dir;

    void SetUp() override { ASSERT_EQ(WINFTP_Init(), 0); }
    void TearDown() override
    {
        WINFTP_UploadFinish();
        support_ftp_set_stall_limit(60);
    }

    zt::fs::path local_file(size_t bytes)
    {
        zt::write_file(dir / "local.bin", std::vector<uint8_t>(bytes, 7));
        return dir / "local.bin";
    }

    static int16_t start(const zt::ftp_server& server, const zt::fs::path& file)
    {
        return WINFTP_UploadStart(server.host().c_str(), server.settings().user.c_str(),
                                  server.settings().password.c_str(), "/", file.c_str());
    }
};

// While the server answers nothing the steps still answer at once: hundreds of them go by
// before the stall limit ends the upload, which a step that waited for a reply would not allow.
TEST_F(support_ftp, steps_never_wait_for_a_server_that_stopped_answering)
{
    zt::ftp_server server(dir / "home", dir / "server.log", {});
    ASSERT_TRUE(server.running());
    support_ftp_set_stall_limit(3);
    server.pause();
    ASSERT_EQ(start(server, local_file(1000)), 0);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(WINFTP_UploadIdle(), 0) << "step " << i;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WINFTP_UploadIdle() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WINFTP_UploadFinish();
    EXPECT_EQ(WINFTP_UploadResult(), winftp_server_stalled);
}

// A second upload is refused while one runs; finishing the running one cuts it at once, even
// while the server holds its reply back, and the client takes the next upload.
TEST_F(support_ftp, one_upload_at_a_time_and_a_cut_ends_it_at_once)
{
    zt::ftp_server server(dir / "home", dir / "server.log", {});
    ASSERT_TRUE(server.running());
    const zt::fs::path file = local_file(200000);
    server.pause();
    ASSERT_EQ(start(server, file), 0);
    EXPECT_EQ(start(server, file), winftp_busy);
    const auto cut_at = std::chrono::steady_clock::now();
    WINFTP_UploadFinish();
    EXPECT_LT(std::chrono::steady_clock::now() - cut_at, std::chrono::seconds(5));
    EXPECT_EQ(WINFTP_UploadResult(), winftp_connection_lost);
    server.stop();

    zt::ftp_server again(dir / "home2", dir / "again.log", {});
    ASSERT_EQ(start(again, file), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WINFTP_UploadIdle() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WINFTP_UploadFinish();
    EXPECT_EQ(WINFTP_UploadResult(), winftp_ok);
    EXPECT_EQ(zt::read_file(dir / "home2/local.bin"), zt::read_file(file));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
