/*
 * Turns the first pass's statistics into a rate plan and restarts the encoder on it. The job's
 * plan_records and gop_count carry the work between the steps: reading fills them, allocation
 * overwrites each measured size with a planned one, and writing turns those sizes into bit rates.
 * The steps must run in that order, and the plan file is closed and reopened for reading before
 * the encoder gets its handle.
 */
#include "mpeg/mpeg_vbr.h"

#include "mpeg/mpeg_env.h"
#include "mpeg/mpeg_ptools.h"
#include "mpeg/mpeg_strategy.h"
#include "mpeg/simple_estimator.h"
#include "settings/settings_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The rate is held in ten-thousandths of a frame per second: 299700 splits into 29 and 9700 *
// 0.0001, giving 29.97.
double fps_of(int32_t rate)
{
    return std::floor(rate / 10000) + (rate % 10000) * 0.0001;
}

// The next number of a line as strtol reads it (decimal, 0x hexadecimal, 0 octal); 0 when
// there is none.
const char* next_integer(const char* at, int64_t* out)
{
    char* end = nullptr;
    *out = std::strtoll(at, &end, 0);
    return end;
}

const char* next_real(const char* at, double* out)
{
    char* end = nullptr;
    *out = std::strtod(at, &end);
    return end;
}

}  // namespace

int16_t mpeg_vbr_read_stats(mpeg_encoder_job& job)
{
    const int32_t gop = job.video_params.gop_length > 0 ? job.video_params.gop_length : 1;
    // One record per whole GOP expected and one more for a partial one: 300 frames in GOPs of 15
    // give 21. A missing frame count still leaves room for one record.
    const uint64_t most = uint64_t(job.expected_frames > 0 ? job.expected_frames : 0) / uint64_t(gop) + 1;
    // An earlier plan's records are released first, so planning again on the same job does not
    // leak them.
    std::free(job.plan_records);
    job.plan_records = static_cast<vbr_gop_stats*>(std::calloc(most, sizeof(vbr_gop_stats)));
    if (!job.plan_records)
        return -1;
    char line[128];
    uint64_t count = 0;
    // At most the records there is room for, 127 characters a line: linear however large the
    // file is.
    while (count < most && std::fgets(line, sizeof line, job.stats_file)) {
        vbr_gop_stats& r = job.plan_records[count++];
        int64_t frame = 0;
        const char* at = next_integer(line, &frame);
        at = next_integer(at, &r.size);
        at = next_real(at, &r.r1);
        at = next_real(at, &r.r2);
        at = next_real(at, &r.r3);
        next_real(at, &r.r4);
        r.frame = int32_t(frame);
        // A size field written with decimals reads its whole part.
    }
    job.gop_count = uint32_t(count);
    // The complexity range starts at 15 to 120 and can only widen. A sum of zero or less does not
    // lower the minimum.
    job.c_max = 120.0;
    job.c_min = 15.0;
    for (uint64_t i = 0; i < count; ++i) {
        const vbr_gop_stats& r = job.plan_records[i];
        const double c = r.r2 + r.r3 + r.r4;
        if (c < job.c_min) {
            if (c > 0)
                job.c_min = c;
        } else if (c > job.c_max) {
            job.c_max = c;
        }
    }
    return 0;
}

int16_t mpeg_vbr_gop_quality(const mpeg_encoder_job& job, const vbr_gop_stats& record)
{
    const double c = record.r2 + record.r3 + record.r4;
    // Maps complexity linearly onto quality, simplest highest. With the range 15 to 120, a sum of
    // 68 gives 32767 - 53 / 106 * 32767, cut to 16383. The added 1 in the divisor keeps the most
    // complex GOP above zero: 120 gives 309. A sum below the minimum, such as zero, overshoots the
    // top and returns 32766.
    const double q = 32767.0 - (c - job.c_min) / (job.c_max - job.c_min + 1.0) * 32767.0;
    if (q > 32767)
        return 32766;
    if (q <= 0)
        return 1;
    return int16_t(q);
}

int16_t mpeg_vbr_allocate(mpeg_encoder_job& job)
{
    const settings_record& setting = g_settings_process;
    const int64_t n = setting.video_encode_keyframes_frequency > 0 ? setting.video_encode_keyframes_frequency : 1;
    const double fps = fps_of(setting.video_encode_frame_rate_value);
    const int64_t peak = setting.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second;
    const int64_t scale = mpeg_env().out_time_scale ? mpeg_env().out_time_scale() : 600;
    const int64_t min_size = n * job.video_params.width * job.video_params.height / 100;
    const int64_t max_size = int64_t(fps / double(n) * double(peak));
    // Bytes per time unit, in whole numbers: a peak of 750000 at scale 600 gives 1250.
    const int64_t rate = scale > 0 ? peak / scale : 0;
    const uint32_t g = job.gop_count;

    // The extra record closes the last GOP, whose cap needs a following show time. It also keeps
    // the array from being empty when no statistics were read.
    std::vector<vbr_strategy::fmg_info> records(g + 1);
    simple_estimator estimator(min_size);
    int64_t t = 0;
    int64_t budget = 0;
    for (uint32_t i = 0; i < g; ++i) {
        vbr_strategy::fmg_info& r = records[i];
        const vbr_gop_stats& s = job.plan_records[i];
        r.est = &estimator;
        r.set_flags(2);
        // A GOP starts where the one before it ended, the first at 0, since the statistics give
        // only the frame count at each end.
        r.show_time = t;
        t = scale * int64_t(s.frame);
        r.max_size = max_size;
        // The estimator gets one measured point per GOP: the quality derived from its complexity
        // and the size it took in the analysis pass.
        r.pairs = {{mpeg_vbr_gop_quality(job, s), s.size}};
        budget += s.size;
    }
    vbr_strategy::fmg_info& closing = records[g];
    closing.est = &estimator;
    closing.set_flags(2);
    closing.show_time = t;
    closing.max_size = max_size;
    closing.pairs = {{0, 0}};

    vbr_strategy::constraints c;
    c.buffer_size = int64_t(job.video_params.vbv_units) * 2048;
    c.buffer_size2 = c.buffer_size;
    c.total = budget;
    c.first = 0;
    c.end = int32_t(g);
    c.rate = rate;
    mpeg_strategy strategy(int32_t(g + 1), records.data());
    vbr_strategy::result result;
    strategy.solve(result, c, 1);
    for (uint32_t i = 0; i < g; ++i) {
        // No GOP is planned below its size at quality 0: when nothing above quality 0 fits, a
        // GOP no try reached would otherwise be planned at nothing.
        const int64_t floor_size = std::min(estimator.size_for_quality(0, records[i]), strategy.cap(c, int32_t(i)));
        job.plan_records[i].size = std::max(records[i].size, std::max<int64_t>(floor_size, 0));
    }
    return 0;
}

int16_t mpeg_vbr_write_plan(const mpeg_encoder_job& job, std::FILE* plan)
{
    const settings_record& setting = g_settings_process;
    const double n = setting.video_encode_keyframes_frequency > 0 ? setting.video_encode_keyframes_frequency : 1;
    const double fps = fps_of(setting.video_encode_frame_rate_value);
    for (uint32_t i = 0; i < job.gop_count; ++i) {
        const vbr_gop_stats& r = job.plan_records[i];
        // GOPs per second times bytes per GOP times 8: at 30 frames a second, GOPs of 15 and 50000
        // bytes, the rate is 2 * 50000 * 8 = 800000 bits a second.
        const uint64_t bit_rate = uint64_t(std::trunc(fps / n * double(r.size) * 8.0));
        if (std::fprintf(plan, "Frame %lu%s", (unsigned long)uint32_t(r.frame), "\r\n") < 0 ||
            std::fprintf(plan, "  Bitrate %llu%s", (unsigned long long)bit_rate, "\r\n") < 0)
            return -1;
    }
    return 0;
}

int16_t mpeg_vbr_plan(mpeg_encoder_job& job)
{
    job.stats_file = std::fopen(job.stats_file_name.c_str(), "rb");
    if (!job.stats_file)
        return -1;
    const int16_t read = mpeg_vbr_read_stats(job);
    std::fclose(job.stats_file);
    // Cleared so that no later step closes the same handle twice.
    job.stats_file = nullptr;
    if (read != 0)
        return read;
    mpeg_vbr_allocate(job);
    std::FILE* plan = std::fopen(job.plan_file_name.c_str(), "wb");
    if (!plan)
        return -1;
    const int16_t written = mpeg_vbr_write_plan(job, plan);
    // The close comes first in the test so that it happens even after a failed write. Its own
    // result counts too, because buffered text may fail to reach the disk only at this point.
    if (std::fclose(plan) != 0 || written != 0)
        return -1;
    job.plan_file = std::fopen(job.plan_file_name.c_str(), "rb");
    return job.plan_file ? 0 : -1;
}

int16_t mpeg_vbr_start()
{
    mpeg_encoder_job& job = g_mpeg_job;
    if (int16_t error = pt_enc_video_close())
        return error;
    if (!job.stats_file)
        return -1;
    // Closing flushes anything still buffered before mpeg_vbr_plan opens the file again by name.
    std::fclose(job.stats_file);
    job.stats_file = nullptr;
    if (int16_t error = mpeg_vbr_plan(job))
        return error;
    job.pass_mode = 4;
    // The encoder is created with zeroed parameters; the job's real ones go in with the start call
    // below.
    mpeg_video_params scratch{};
    std::FILE* plan = job.plan_file;
    // The kit owns the plan's handle from here and closes it once it has read it.
    job.plan_file = nullptr;
    if (int16_t error = pt_enc_video_create(job.stream_kind, &scratch, job.video_file, 4, nullptr, plan,
                                            job.work_buffer))
        return error;
    return pt_enc_video_start(&job.video_params);
}
