// A batch window model on a fresh batch with no window shown, the preferences and resources
// open and no message box that may wait for an answer; torn down so the next test finds the
// program as it was.
#pragma once

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_prefs.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "engine/process_state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

class win_process_fixture : public testing::Test {
protected:
    zt::temp_dir dir;
    int16_t saved_state = g_process.state;

    void SetUp() override
    {
        app_res_open();
        ASSERT_EQ(prefs_init(nullptr), 0);
        app_set_quiet();  // no message box may wait for an answer
        batch_init();
        win_process_batch_install();
        g_process.state = process_idle_state;
    }

    // Opens (creates) the batch file "Jobs" in the test's folder as the window's batch.
    void open_jobs_batch()
    {
        tb_fsspec file{};
        tb_make_fsspec_path((dir / "Jobs").c_str(), &file);
        ASSERT_EQ(win_process_open_batch(file), 0);
    }

    void TearDown() override
    {
        batch_close();
        batch_init();
        batch_window_install({});
        app_batch_ops_install({});
        app_clear_quiet();
        prefs_close("", 164, 0);
        g_process.state = saved_state;
    }
};
