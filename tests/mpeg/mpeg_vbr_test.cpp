// Two-pass planning: the statistics parser, the measured qualities, the estimator and the
// strategy, and the plan file.
#include "mpeg/mpeg_env.h"
#include "mpeg/mpeg_ptools.h"
#include "mpeg/mpeg_strategy.h"
#include "mpeg/mpeg_vbr.h"
#include "mpeg/simple_estimator.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// The settings record and the engine environment are process-wide, so the fixture pins the values
// that the expected numbers rest on and restores the settings afterwards.
class mpeg_vbr : public testing::Test {
protected:
    void SetUp() override
    {
        // The copy must be taken before the defaults overwrite the record.
        saved = g_settings_process;
        set_curr_deflt(g_settings_process);
        g_settings_process.video_encode_keyframes_frequency = 15;
        g_settings_process.video_encode_frame_rate_value = 300000;
        g_settings_process.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 256000;
        mpeg_engine_env env;
        env.out_time_scale = [] { return int32_t(600); };
        mpeg_install_engine_env(env);
        job = {};
        job.video_params.gop_length = 15;
        job.video_params.width = 352;
        job.video_params.height = 240;
        job.video_params.vbv_units = 20;
    }
    void TearDown() override
    {
        g_settings_process = saved;
        mpeg_install_engine_env({});
        // The records go back through free, so whatever fills plan_records must allocate with
        // malloc or its relatives.
        std::free(job.plan_records);
        job.plan_records = nullptr;
        if (job.stats_file)
            std::fclose(job.stats_file);
    }
    // A failed ASSERT returns from this helper only, not from the calling test, and skips the
    // fclose; TearDown then closes the stream.
    void read(const std::string& text, int64_t frames)
    {
        zt::write_text(dir / "s.txt", text);
        job.stats_file = std::fopen((dir / "s.txt").c_str(), "rb");
        // This bounds how many records are read, so it has to be set before the parser runs.
        job.expected_frames = frames;
        ASSERT_EQ(mpeg_vbr_read_stats(job), 0);
        std::fclose(job.stats_file);
        job.stats_file = nullptr;
    }
    settings_record saved;
    mpeg_encoder_job job;
    zt::temp_dir dir;
};

TEST_F(mpeg_vbr, statistics_lines_and_measured_quality)
{
    // c is the sum of the last three columns: 7.50 + 4.50 + 3.00 = 15 and 60 + 40 + 20 = 120.
    // Numbers follow the C prefixes, so 0x1e is frame 30 and 050000 is 20,480 bytes.
    read("15 \t40000 \t1.20 \t7.50 \t4.50 \t3.00\r\n"    // c = 15
         "0x1e 050000 \t1.5 \t60 \t40 \t20\r\n"           // hexadecimal frame, octal size, c = 120
         "\r\n"                                            // empty: zeros, still a record
         "45 \t70000 \t2 \t30 \t20 \t10\r\n",
         60);
    ASSERT_EQ(job.gop_count, 4u);
    EXPECT_EQ(job.plan_records[1].frame, 30);
    EXPECT_EQ(job.plan_records[1].size, 050000);
    EXPECT_EQ(job.plan_records[2].frame, 0);
    // The empty line has c = 0 and must stay out of the minimum, or c_min would be 0.
    EXPECT_DOUBLE_EQ(job.c_min, 15.0);
    EXPECT_DOUBLE_EQ(job.c_max, 120.0);
    // Quality runs against c: the easiest GOP, at c_min, gets 32767 and the hardest, at c_max,
    // only 309.
    EXPECT_EQ(mpeg_vbr_gop_quality(job, job.plan_records[0]), 32767);
    EXPECT_EQ(mpeg_vbr_gop_quality(job, job.plan_records[1]), 309);
    EXPECT_EQ(mpeg_vbr_gop_quality(job, job.plan_records[2]), 32766);  // c <= 0
}

TEST_F(mpeg_vbr, reading_stops_at_the_records_there_is_room_for)
{
    // A statistics file of 3 GiB (sparse) reads only the lines the expected frames allow.
    const zt::fs::path big = dir / "big.txt";
    zt::write_text(big, std::string(200, '1') + "\n");
    ASSERT_EQ(::truncate(big.c_str(), 3ll << 30), 0);
    job.stats_file = std::fopen(big.c_str(), "rb");
    job.expected_frames = 150;
    ASSERT_EQ(mpeg_vbr_read_stats(job), 0);
    // 150 frames / 15 = 10 GOPs, and one spare record makes 11.
    EXPECT_EQ(job.gop_count, 11u);
}

TEST_F(mpeg_vbr, estimator_caps_and_the_strategy)
{
    // N 15, 352 x 240, 30 fps, peak 256,000, T 600: min 12,672, max 512,000, rate 426, and a
    // GOP of 15 frames may take 600 x 15 x 426.
    vbr_strategy::fmg_info records[2];
    simple_estimator estimator(15 * 352 * 240 / 100);
    EXPECT_EQ(estimator.min_size, 12672);
    records[0].est = records[1].est = &estimator;
    records[0].max_size = records[1].max_size = int64_t(30.0 / 15 * 256000);
    EXPECT_EQ(records[0].max_size, 512000);
    // One measured point: quality 16384 costs 100,000 bytes. Quality 0 must give the minimum,
    // 32767 the maximum, and quality_for_size must invert the point.
    records[0].pairs = {{16384, 100000}};
    // This is where the first GOP ends; 9,000 x 426 gives the cap of 3,834,000 below.
    records[1].show_time = 600 * 15;
    EXPECT_EQ(estimator.size_for_quality(0, records[0]), 12672);
    EXPECT_EQ(estimator.size_for_quality(16384, records[0]), 100000);
    EXPECT_EQ(estimator.size_for_quality(32767, records[0]), 512000);
    EXPECT_EQ(estimator.quality_for_size(100000, records[0]), 16384);

    vbr_strategy::constraints c;
    c.total = 100000;
    c.end = 1;
    c.rate = 256000 / 600;
    mpeg_strategy strategy(2, records);
    EXPECT_EQ(strategy.cap(c, 0), 3834000);
    vbr_strategy::result result;
    strategy.solve(result, c, 1);
    // The budget equals the measured size, so the solution should land on quality 16384, a few
    // bytes short at most and never over.
    EXPECT_LE(result.total, 100000);
    EXPECT_GE(result.total, 99990);
    EXPECT_NEAR(result.quality, 16384, 2);
}

TEST_F(mpeg_vbr, plan_spends_the_budget_and_never_plans_nothing)
{
    // Three GOPs: one easy, two hard. The plan keeps the total and moves bytes to the hard.
    read("15 \t60000 \t1 \t10 \t5 \t5\r\n30 \t60000 \t1 \t50 \t30 \t20\r\n45 \t60000 \t1 \t50 \t30 \t20\r\n", 45);
    ASSERT_EQ(mpeg_vbr_allocate(job), 0);
    int64_t total = 0;
    for (uint32_t i = 0; i < 3; ++i)
        total += job.plan_records[i].size;
    EXPECT_LE(total, 180000);
    EXPECT_GT(total, 175000);
    EXPECT_LT(job.plan_records[0].size, job.plan_records[1].size);

    // Nothing above quality 0 fits the budget: every GOP still gets its quality-0 size.
    read("15 \t1000 \t1 \t10 \t5 \t5\r\n30 \t1000 \t1 \t50 \t30 \t20\r\n45 \t1000 \t1 \t50 \t30 \t20\r\n", 45);
    ASSERT_EQ(mpeg_vbr_allocate(job), 0);
    // The budget is only 3,000 bytes, so the floor of 12,672 for each GOP wins over it.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_GE(job.plan_records[i].size, 12672) << i;

    // Sizes past 2 GiB are planned, not wrapped.
    read("15 \t3000000000 \t1 \t50 \t30 \t20\r\n", 15);
    // At the old peak a GOP could hold 512,000 bytes at most. Now the limit is 30 / 15 x
    // 2,000,000,000, which leaves room for the 3,000,000,000 asked for.
    g_settings_process.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 2000000000;
    ASSERT_EQ(mpeg_vbr_allocate(job), 0);
    EXPECT_GT(job.plan_records[0].size, int64_t(1) << 31);

    // 62,500 bytes are 500,000 bits, and two GOPs of 15 frames pass each second at 30 fps, hence
    // the bitrate of 1,000,000.
    job.plan_records[0] = {15, 62500, 0, 0, 0, 0};
    job.gop_count = 1;
    std::FILE* plan = std::fopen((dir / "p.edl").c_str(), "wb");
    ASSERT_EQ(mpeg_vbr_write_plan(job, plan), 0);
    std::fclose(plan);
    EXPECT_EQ(zt::read_text(dir / "p.edl"), "Frame 15\r\n  Bitrate 1000000\r\n");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
