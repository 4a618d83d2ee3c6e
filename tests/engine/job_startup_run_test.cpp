// What a command-line job does before it encodes: a "file" job in a copy with no screen makes
// no preview picture for its batch row (nothing could show it), and its output is byte for
// byte the one the same item gives in a kept batch, where the preview is made as before.
#include "app/zentrel_run_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::zentrel_run;

namespace {

class job_startup_run : public zentrel_run {
protected:
    // Runs the program with the batch window's trace on, into `trace`; returns its exit code.
    int traced_run(const std::string& args, const std::string& trace, std::string* err)
    {
        return run(args, err, nullptr, "ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + zr::quoted((dir / trace).string()));
    }

    std::string trace_text(const std::string& trace) { return zt::fs::exists(dir / trace) ? zt::read_text(dir / trace) : ""; }
};

struct stock_job {
    const char* setting;
    const char* suffix;
};

TEST_F(job_startup_run, a_file_job_with_no_screen_makes_no_preview_and_writes_what_a_kept_batch_writes)
{
    movie("clip.mov");
    const std::vector<stock_job> jobs = {
        {"MP3/MP3 standard 128k", ".mp3"},  // sound only: the preview would decode a picture
        {"Audio/AIFF (44kHz stereo, IMA)", ".aif"},
        {"Images/JPEG (high quality)", ".jpg"},  // a still: no sound is read
    };
    for (const stock_job& job : jobs) {
        SCOPED_TRACE(job.setting);
        const std::string tag = std::string(job.suffix).substr(1);
        zt::fs::create_directories(dir / ("file_" + tag));
        zt::fs::create_directories(dir / ("kept_" + tag));
        std::string err;
        ASSERT_EQ(traced_run("file clip.mov '" + std::string(job.setting) + "' -d file_" + tag, "file_" + tag + ".txt",
                             &err),
                  0)
            << err;
        EXPECT_FALSE(contains(trace_text("file_" + tag + ".txt"), "batch preview")) << trace_text("file_" + tag + ".txt");

        // The same item through a batch file that outlives the job: its row's preview is made.
        std::string text = zr::batch_text({{"clip.mov", job.setting}});
        text.replace(text.find("name=Items.batch"), 16, "name=" + tag + ".batch");
        text.replace(text.find("destination=out"), 15, "destination=kept_" + tag);
        zt::write_text(dir / "jobs.ini", text);
        ASSERT_EQ(traced_run("text jobs.ini", "kept_" + tag + ".txt", &err), 0) << err;
        EXPECT_TRUE(contains(trace_text("kept_" + tag + ".txt"), "batch preview of item 0 made"))
            << trace_text("kept_" + tag + ".txt");

        const zt::fs::path made = dir / ("file_" + tag) / ("clip" + std::string(job.suffix));
        const zt::fs::path kept = dir / ("kept_" + tag) / ("clip" + std::string(job.suffix));
        ASSERT_TRUE(zt::fs::exists(made)) << files_under(dir / ("file_" + tag)).size();
        ASSERT_TRUE(zt::fs::exists(kept));
        const std::vector<uint8_t> bytes = zt::read_file(made);
        EXPECT_GT(bytes.size(), 100u);
        EXPECT_TRUE(bytes == zt::read_file(kept)) << "the outputs differ";
        EXPECT_TRUE(decodes_cleanly(made));
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
