// A batch file in a fresh folder, items made from real movies, and the reports the batch
// makes while a test runs.
#pragma once

#include "base/error_hook.h"
#include "base/kx_string.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/toolbox/tb_files.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace bt {

// The error hook is a plain function without captures, so it finds the running test's reports
// through this pointer. It is null between tests.
inline std::vector<std::pair<int16_t, std::string>>* g_reports = nullptr;

inline tb_fsspec file_spec(const zt::fs::path& path)
{
    tb_fsspec out{};
    tb_make_fsspec_path(path.c_str(), &out);
    return out;
}

class batch_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    std::vector<std::pair<int16_t, std::string>> reports;
    // Must stay below dir: members are initialised in the order of declaration, and this path is
    // built from dir.
    zt::fs::path file = dir / "Jobs.batch";

    void SetUp() override
    {
        app_res_open();
        g_reports = &reports;
        // A report without a text is kept as an empty string.
        error_hook_install([](int16_t code, const char* text) { g_reports->emplace_back(code, text ? text : ""); },
                           nullptr);
        batch_init();
    }

    void TearDown() override
    {
        batch_close();
        batch_init();
        batch_window_install({});
        // The hook goes before the pointer is cleared, because it uses g_reports without a check.
        error_hook_install(nullptr, nullptr);
        g_reports = nullptr;
    }

    zt::fs::path movie(const std::string& name)
    {
        return mf::make_movie(dir, name, "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc=size=64x48:rate=10", "1");
    }

    // A failed ASSERT leaves only this function, not the test that called it; tests that depend on
    // the item check the count as well.
    void add(const zt::fs::path& path, const char* setting = "")
    {
        ASSERT_EQ(batch_add_movie(file_spec(path), setting, nullptr, 0, false), 0) << path;
    }
};

}  // namespace bt
