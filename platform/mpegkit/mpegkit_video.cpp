// The kit's video encoder: one MPEG-1 or MPEG-2 elementary stream per process, with the GOP
// statistics of two-pass encoding and the planned final pass.
#include "platform/mpegkit/mpegkit.h"
#include "platform/mpegkit/mpegkit_internal.h"
#include "platform/toolbox/tb_video_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

struct gop_tally {
    int32_t frames = 0;
    int64_t bytes = 0;
    double complexity = 0;  // sum over the pictures of coded bits x quantiser
};

struct plan_entry {
    uint32_t end_frame;
    uint32_t bit_rate;
};

struct video_encoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::FILE* out = nullptr;
    std::FILE* stats = nullptr;
    uint8_t pass_mode = kit_pass_constant;
    int64_t frames_in = 0;
    int64_t frames_out = 0;
    // The GOPs by display order: a GOP's B pictures arrive after the next GOP's I picture.
    std::vector<gop_tally> gops;
    size_t gops_written = 0;
    double fps = 0;
    // The planned pass: the plan's targets, the analysis pass's complexities per GOP and the
    // running correction of the quantiser from what earlier GOPs came to.
    std::vector<plan_entry> plan;
    double correction = 1.0;
};

video_encoder g_video;
uint8_t g_level = 0;
// What the last analysis pass measured per GOP; the planned pass reads it.
std::vector<gop_tally> g_analysis;
// The analysis pass's GOPs as they are written.
std::vector<gop_tally> g_analysis_running;

bool mpeg_rate_allowed(int32_t num, int32_t den)
{
    static constexpr int32_t rates[][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                           {50, 1},       {60000, 1001}, {60, 1}};
    if (num <= 0 || den <= 0)
        return false;
    for (const auto& r : rates)
        if (int64_t(num) * r[1] == int64_t(r[0]) * den)
            return true;
    return false;
}

// A GOP's complexity in the statistics' band: grows with the coded bits x quantiser per
// macroblock and picture, 15 for a still picture, towards 120 for noise.
double band_complexity(const gop_tally& g, int32_t width, int32_t height)
{
    const double macroblocks = std::max(1.0, double((width + 15) / 16) * ((height + 15) / 16));
    const double x = g.frames > 0 ? g.complexity / (g.frames * macroblocks) : 0.0;
    constexpr double knee = 600.0;
    return 15.0 + 105.0 * x / (x + knee);
}

int16_t write_stats_line(const gop_tally& g, int64_t end_frame)
{
    if (!g_video.stats || g.frames == 0)
        return 0;
    const double seconds = g_video.fps > 0 ? g.frames / g_video.fps : 0;
    const double mbits = seconds > 0 ? g.bytes * 8.0 / seconds / 1e6 : 0;
    const double c = band_complexity(g, g_video.ctx->width, g_video.ctx->height);
    // The three averages of the line: the complexity shared out over the picture kinds.
    const std::string line = std::to_string(end_frame) + " \t" + mpegkit_fixed(double(g.bytes), 0) + " \t" +
                             mpegkit_fixed(mbits, 2) + " \t" + mpegkit_fixed(c * 0.5, 2) + " \t" +
                             mpegkit_fixed(c * 0.3, 2) + " \t" + mpegkit_fixed(c * 0.2, 2) + "\r\n";
    return std::fwrite(line.data(), 1, line.size(), g_video.stats) == line.size() ? 0 : int16_t(kit_write_error);
}

// Writes the GOPs before `upto` that are complete: their statistics lines, and in the planned
// pass how far each came from its target.
int16_t close_gops(size_t upto)
{
    const int32_t n = std::max(1, g_video.ctx->gop_size);
    while (g_video.gops_written < upto && g_video.gops_written < g_video.gops.size()) {
        const size_t index = g_video.gops_written++;
        const gop_tally& g = g_video.gops[index];
        if (g_video.pass_mode == kit_pass_planned && index < g_video.plan.size()) {
            const double target = g_video.plan[index].bit_rate / 8.0 * n / g_video.fps;
            if (target > 0 && g.bytes > 0)
                g_video.correction = std::clamp(g_video.correction * std::sqrt(g.bytes / target), 0.25, 4.0);
        }
        if (g_video.pass_mode == kit_pass_analysis)
            g_analysis_running.push_back(g);
        const int64_t end_frame = std::min<int64_t>(int64_t(index + 1) * n, g_video.frames_in);
        if (int16_t error = write_stats_line(g, end_frame))
            return error;
    }
    return 0;
}

int16_t take_packet(const AVPacket* p)
{
    const int32_t n = std::max(1, g_video.ctx->gop_size);
    const size_t index = size_t(std::max<int64_t>(0, p->pts) / n);
    if (g_video.gops.size() <= index)
        g_video.gops.resize(index + 1);
    // A picture of GOP i arriving means every GOP before i - 1 is whole.
    if (index >= 2)
        if (int16_t error = close_gops(index - 1))
            return error;
    size_t side_size = 0;
    const uint8_t* side = av_packet_get_side_data(p, AV_PKT_DATA_QUALITY_STATS, &side_size);
    int32_t lambda = FF_QP2LAMBDA * 2;
    if (side && side_size >= 4)
        std::memcpy(&lambda, side, 4);
    const double q = std::max(1.0, double(lambda) / FF_QP2LAMBDA);
    gop_tally& g = g_video.gops[index];
    ++g.frames;
    g.bytes += p->size;
    g.complexity += p->size * 8.0 * q;
    ++g_video.frames_out;
    if (g_video.pass_mode == kit_pass_analysis)
        return 0;
    return std::fwrite(p->data, 1, size_t(p->size), g_video.out) == size_t(p->size) ? 0 : int16_t(kit_write_error);
}

int16_t drain(bool flushing)
{
    for (;;) {
        const int r = avcodec_receive_packet(g_video.ctx, g_video.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return kit_parameter_error;
        const int16_t error = take_packet(g_video.packet);
        av_packet_unref(g_video.packet);
        if (error)
            return error;
    }
    (void)flushing;
}

// The planned pass's quantiser for the picture: the analysis complexity of its GOP over the
// GOP's target bits, corrected by how the GOPs before it came out.
double planned_quantiser(int64_t picture)
{
    const int32_t n = std::max(1, g_video.ctx->gop_size);
    const size_t index = size_t(picture / n);
    if (index >= g_video.plan.size() || index >= g_analysis.size())
        return 8.0;
    const double target_bits = g_video.plan[index].bit_rate * double(n) / g_video.fps;
    if (target_bits <= 0)
        return 31.0;
    const double q = g_analysis[index].complexity / target_bits * g_video.correction;
    return std::clamp(q, 1.0, 31.0);
}

void read_plan(std::FILE* plan)
{
    g_video.plan.clear();
    char line[160];
    uint32_t frame = 0;
    while (std::fgets(line, sizeof line, plan)) {
        const char* p = line;
        while (*p == ' ')
            ++p;
        if (std::strncmp(p, "Frame ", 6) == 0)
            frame = uint32_t(std::strtoul(p + 6, nullptr, 10));
        else if (std::strncmp(p, "Bitrate ", 8) == 0)
            g_video.plan.push_back({frame, uint32_t(std::strtoul(p + 8, nullptr, 10))});
    }
    std::fclose(plan);
}

void free_encoder()
{
    avcodec_free_context(&g_video.ctx);
    av_frame_free(&g_video.frame);
    av_packet_free(&g_video.packet);
}

}  // namespace

mpeg_video_params mpegkit_preset(uint8_t stream_kind)
{
    mpeg_video_params p{};
    const bool mpeg1 = stream_kind == 1 || stream_kind == 2;
    const bool ntsc = stream_kind == 1 || stream_kind == 3;
    p.mpeg1 = mpeg1 ? 1 : 0;
    p.gop_length = 15;
    p.b_frames = 2;
    p.chroma = 1;
    p.rate_num = ntsc ? 30000 : 25;
    p.rate_den = ntsc ? 1001 : 1;
    if (mpeg1) {
        // VideoCD: constant 1,150 kbit/s, a 40 KiB buffer, the pels of a 4:3 picture.
        p.bit_rate = p.max_rate = p.min_rate = 1150000;
        p.vbv_units = 20;
        p.width = 352;
        p.height = ntsc ? 240 : 288;
        p.sar_num = ntsc ? 10 : 59;
        p.sar_den = ntsc ? 11 : 54;
    } else {
        // DVD: 6 Mbit/s, peaks to 9.8 Mbit/s, a 224 KiB buffer, 4:3.
        p.bit_rate = 6000000;
        p.max_rate = 9800000;
        p.min_rate = 0;
        p.vbv_units = 112;
        p.width = 720;
        p.height = ntsc ? 480 : 576;
        p.sar_num = ntsc ? 8 : 16;
        p.sar_den = ntsc ? 9 : 15;
    }
    return p;
}

int16_t pt_enc_setup(uint8_t level, uint8_t cpu_kind, int32_t cpu_count)
{
    (void)cpu_kind;
    if (cpu_count < 0)
        return kit_incorrect_cpu_count;
    if (level > 1)
        return kit_level_incorrect;
    g_level = level;
    return 0;
}

int16_t pt_enc_video_create(uint8_t stream_kind, mpeg_video_params* params, std::FILE* video, uint8_t pass_mode,
                            std::FILE* stats, std::FILE* plan, uint8_t* work)
{
    (void)work;
    // The plan handle is the kit's from here, whatever the answer.
    const bool refused = stream_kind < 1 || stream_kind > 4 || !params || !video || pass_mode < 1 || pass_mode > 4 ||
                         ((pass_mode == kit_pass_vbr || pass_mode == kit_pass_analysis) && !stats) ||
                         (pass_mode == kit_pass_planned && !plan);
    if (refused) {
        if (plan)
            std::fclose(plan);
        return kit_parameter_error;
    }
    free_encoder();
    g_video = {};
    *params = mpegkit_preset(stream_kind);
    g_video.out = video;
    g_video.stats = stats;
    g_video.pass_mode = pass_mode;
    if (pass_mode == kit_pass_analysis)
        g_analysis_running.clear();
    if (pass_mode == kit_pass_planned)
        read_plan(plan);
    return 0;
}

int16_t pt_enc_video_start(const mpeg_video_params* params)
{
    if (!params || !g_video.out)
        return kit_parameter_error;
    const int limit = params->mpeg1 ? 4095 : 16383;
    if (params->width <= 0 || params->height <= 0 || params->width > limit || params->height > limit ||
        params->width % 2 || params->height % 2 || !mpeg_rate_allowed(params->rate_num, params->rate_den))
        return kit_invalid_parameter;
    const AVCodec* codec = avcodec_find_encoder(params->mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
    if (!codec)
        return kit_incorrect_stream_type;
    free_encoder();
    AVCodecContext* c = avcodec_alloc_context3(codec);
    g_video.frame = av_frame_alloc();
    g_video.packet = av_packet_alloc();
    if (!c || !g_video.frame || !g_video.packet) {
        avcodec_free_context(&c);
        free_encoder();
        return kit_no_memory;
    }
    g_video.ctx = c;
    c->width = params->width;
    c->height = params->height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {params->rate_den, params->rate_num};
    c->framerate = {params->rate_num, params->rate_den};
    c->sample_aspect_ratio = {params->sar_num > 0 ? params->sar_num : 1, params->sar_den > 0 ? params->sar_den : 1};
    c->gop_size = std::max(1, params->gop_length);
    c->max_b_frames = std::clamp(params->b_frames, 0, 4);
    c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    c->thread_count = 1;
    g_video.fps = double(params->rate_num) / params->rate_den;
    av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
    if (g_video.pass_mode == kit_pass_planned) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 4;
    } else {
        c->bit_rate = params->bit_rate;
        c->rc_max_rate = params->max_rate;
        c->rc_buffer_size = params->vbv_units * 2048 * 8;
        if (g_video.pass_mode == kit_pass_constant) {
            c->rc_min_rate = params->min_rate > 0 ? params->min_rate : params->bit_rate;
            c->rc_max_rate = c->rc_min_rate;
            c->bit_rate = c->rc_min_rate;
        }
        c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
    }
    if (avcodec_open2(c, codec, nullptr) < 0) {
        free_encoder();
        return kit_invalid_parameter;
    }
    g_video.frame->format = c->pix_fmt;
    g_video.frame->width = c->width;
    g_video.frame->height = c->height;
    if (av_frame_get_buffer(g_video.frame, 0) < 0) {
        free_encoder();
        return kit_no_memory;
    }
    return 0;
}

int16_t pt_enc_video_frame(uint8_t* const* planes, uint8_t* const* buffers, int32_t* out, uint32_t desc0,
                           uint32_t desc1)
{
    (void)buffers;
    (void)desc0;
    (void)desc1;
    if (!g_video.ctx || !planes || !planes[0] || !planes[1] || !planes[2])
        return kit_parameter_error;
    AVFrame* f = g_video.frame;
    if (av_frame_make_writable(f) < 0)
        return kit_no_memory;
    const int w = g_video.ctx->width;
    const int h = g_video.ctx->height;
    // The planes come in full range (0 to 255); MPEG carries video levels (luma 16 to 235,
    // chroma 16 to 240), converted a row at a time.
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane == 0 ? w : (w + 1) / 2;
        const int ph = plane == 0 ? h : (h + 1) / 2;
        const auto row = plane == 0 ? tb_video_luma_row : tb_video_chroma_row;
        for (int y = 0; y < ph; ++y)
            row(planes[plane] + size_t(y) * pw, f->data[plane] + size_t(y) * f->linesize[plane], pw);
    }
    f->pts = g_video.frames_in;
    if (g_video.pass_mode == kit_pass_planned)
        f->quality = int(planned_quantiser(g_video.frames_in) * FF_QP2LAMBDA + 0.5);
    ++g_video.frames_in;
    if (avcodec_send_frame(g_video.ctx, f) < 0)
        return kit_parameter_error;
    const int16_t error = drain(false);
    if (out)
        *out = 0;
    return error;
}

int16_t pt_enc_video_close()
{
    if (!g_video.ctx) {
        g_video = {};
        return 0;
    }
    int16_t error = 0;
    if (avcodec_send_frame(g_video.ctx, nullptr) >= 0)
        error = drain(true);
    if (!error)
        error = close_gops(g_video.gops.size());
    if (g_video.stats)
        std::fflush(g_video.stats);
    if (g_video.out)
        std::fflush(g_video.out);
    if (g_video.pass_mode == kit_pass_analysis)
        g_analysis = std::move(g_analysis_running);
    free_encoder();
    g_video = {};
    return error;
}
