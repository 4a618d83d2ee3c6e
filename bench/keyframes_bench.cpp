// Forced key frames beside ffmpeg doing the same work in the same run: QCIF pictures at 15
// frames a second (30 s; 10 s for the slow Cinepak) read from a raw file and compressed with
// a key-frame interval of 100 and key-frame events at 1.0, 2.4 and 7.3 s, each side a process
// of its own. Ours (this program started again with --encode): the event table's key-frame
// cursor asked before every frame and the compression sequence forcing those frames
// (restarting the compressors that ignore the request). ffmpeg: -force_key_frames with the
// same times. Before timing, both outputs' key frames are compared; where ffmpeg's compressor
// ignores the request the line says so (the work then differs by those key frames).
// Each line prints both times and the ratio (ours / ffmpeg).
#include "bench/bench_temp_dir.h"
#include "annotations/keyframe_ano.h"
#include "annotations/maml.h"
#include "bench/bench_timing.h"
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/event_timing.h"
#include "events/eventstream_output.h"
#include "platform/quicktime/qt_compress.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int width = 176, height = 144, rate = 15;
constexpr int32_t scale = 600;

// The item: a source at 600 from 0 to 60 s, an output at 600.
bool source_scale(int32_t* s)
{
    *s = scale;
    return true;
}
bool in_out(int32_t* in, int32_t* out)
{
    *in = 0;
    *out = 60 * scale;
    return true;
}
int32_t output_scale() { return scale; }
const eventstream_output_services services{&source_scale, &in_out, nullptr, &output_scale, nullptr};

tb_ostype four(const char* c)
{
    return (tb_ostype(uint8_t(c[0])) << 24) | (tb_ostype(uint8_t(c[1])) << 16) | (tb_ostype(uint8_t(c[2])) << 8) |
           tb_ostype(uint8_t(c[3]));
}

// Compresses every picture of the raw file, forcing the frames the key-frame cursor asks
// for; the frame numbers of the key frames made.
std::vector<int> ours(tb_ostype type, const fs::path& raw)
{
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> picture(size_t(width) * height * 4);
    std::vector<int> keys;
    eventstream_output_services_install(&services);
    maml events;
    for (int32_t ms : {1000, 2400, 7300})
        events.add(new keyframe_ano(ms, 1000, ""));
    event_table_load_list(&g_event_table, events, false);
    qt_image_sequence seq = nullptr;
    if (qt_compress_sequence_begin(&seq, type, width, height, 0, 512, 512, 100, nullptr) != 0)
        return keys;
    std::vector<uint8_t> data;
    // One picture at a time, as ffmpeg reads them.
    for (int i = 0; in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size())); ++i) {
        bool key = false;
        const bool force = event_keyframe_due(i * scale / rate, scale) || i == 0;
        qt_compress_sequence_pixels(seq, picture.data(), width * 4, force, &data, &key);
        if (key)
            keys.push_back(i);
    }
    qt_compress_sequence_end(seq);
    eventstream_output_services_install(nullptr);
    return keys;
}

std::string ours_command(const char* self, const char* code, const fs::path& raw)
{
    return std::string("'") + self + "' --encode '" + code + "' '" + raw.string() + "' > /dev/null";
}

// `quality`: ffmpeg's option for the fixed quantiser ours uses at normal quality (16).
std::string ffmpeg_command(const fs::path& raw, const char* encoder, const char* pix_fmt, const char* quality,
                           const std::string& out)
{
    return "ffmpeg -v error -y -f rawvideo -pix_fmt 0rgb -s " + std::to_string(width) + "x" +
           std::to_string(height) + " -r " + std::to_string(rate) + " -i '" + raw.string() + "' -c:v " + encoder +
           " -pix_fmt " + pix_fmt + " " + quality + " -threads 1 -g 100 -keyint_min 100 -force_key_frames 1,2.4,7.3 " +
           out;
}

// The frame numbers of the key frames in ffmpeg's output.
std::vector<int> ffmpeg_keys(const fs::path& dir, const fs::path& raw, const char* encoder, const char* pix_fmt,
                             const char* quality)
{
    const fs::path made = dir / "keys.mov";
    run(ffmpeg_command(raw, encoder, pix_fmt, quality, "'" + made.string() + "'"));
    const fs::path list = dir / "keys.txt";
    run("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + made.string() + "' > '" +
        list.string() + "'");
    std::ifstream in(list);
    std::vector<int> keys;
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
        if (line.find('K') != std::string::npos)
            keys.push_back(i);
    return keys;
}

std::string listed(const std::vector<int>& keys)
{
    std::string out;
    for (int k : keys)
        out += (out.empty() ? "" : " ") + std::to_string(k);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--encode") {
        std::printf("%s\n", listed(ours(four(argv[2]), argv[3])).c_str());
        return 0;
    }
    // A folder given is the caller's to keep; the bench's own is removed when it returns.
    const bench_temp_dir temp("zentrel_keyframes_bench");
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : temp.path();
    fs::create_directories(dir);
    const struct {
        const char* code;
        const char* encoder;
        const char* pix_fmt;
        const char* quality;
        int seconds;
    } codecs[] = {{"h263", "h263", "yuv420p", "-q:v 16", 30},
                  {"SVQ1", "svq1", "yuv410p", "-q:v 16", 30},
                  {"cvid", "cinepak", "rgb24", "", 10}};
    for (const auto& c : codecs) {
        const fs::path raw = dir / ("frames" + std::to_string(c.seconds) + ".argb");
        if (!fs::exists(raw))
            run("ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=15 -t " + std::to_string(c.seconds) +
                " -f rawvideo -pix_fmt 0rgb '" + raw.string() + "'");
        const std::vector<int> our_keys = ours(four(c.code), raw);
        const std::vector<int> their_keys = ffmpeg_keys(dir, raw, c.encoder, c.pix_fmt, c.quality);
        const double mine = best_of_three([&] { return time_command(ours_command(argv[0], c.code, raw)); });
        const std::string theirs_command = ffmpeg_command(raw, c.encoder, c.pix_fmt, c.quality, "-f null -");
        const double theirs = best_of_three([&] { return time_command(theirs_command); });
        std::printf("%-8s ours %7.3f s   ffmpeg %7.3f s   ratio %.2f   key frames: ours %s, ffmpeg %s%s\n", c.encoder,
                    mine, theirs, mine / theirs, listed(our_keys).c_str(), listed(their_keys).c_str(),
                    our_keys == their_keys ? "" : " (ffmpeg's compressor ignores the forced key frames)");
        std::fflush(stdout);
    }
    return 0;
}
