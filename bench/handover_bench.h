// A host application's hand-over beside an ordinary file job, whole program runs both: 10 s of
// 640 x 480 at 29.97 fps with stereo sound, served by a peer program to a hand-over job, beside
// the same frames and samples in a raw-video movie encoded by "zentrel file" with the same setting
// (Photo-JPEG, 16-bit stereo kept at the sound's rate). Prints the median wall and CPU seconds of
// five runs each (the peer's included), their ratios, and the sound requests per second of sound.
// Run from the build's bin folder.
#pragma once

#include "bench/bench_timing.h"
#include "base/kx_string.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace bench {

// What differs between the two hand-overs.
struct handover_case {
    const char* name;         // the bench's name, in messages and its temporary folder
    int32_t sample_rate;      // the sound's, kept by the setting
    const char* peer;         // the peer program beside the bench
    const char* peer_options; // its options before "-- zentrel JOB"
    const char* job;          // "nle" or "qtexp"
    const char* output;       // the hand-over's output file, quoted for the shell
    const char* sound_request; // how the peer's log starts a sound request line
};

struct run_times {
    double wall = 0;
    double cpu = 0;
};

// Wall and CPU seconds (user and system of every child) of one shell command.
inline run_times timed_with_children(const std::string& command)
{
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = clock_type::now();
    if (!run(command))
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    run_times t;
    t.wall = seconds_since(start);
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
    t.cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    return t;
}

inline double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline std::string handover_setting_document(int32_t sample_rate)
{
    settings_record r;
    set_curr_deflt(r);
    r.option_set(3, 3, 0);
    r.option_set(3, 8, 0);
    r.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
    r.video_encode_image_size_width = 640;
    r.video_encode_image_size_height = 480;
    r.option_set(5, 8, 1);
    r.video_encode_frame_rate_value = 299700;
    r.audio_encode_quicktime_codec = tb_fourcc("twos");
    r.audio_encode_sample_rate_hz = static_cast<uint32_t>(sample_rate);
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_stereo_on = 1;
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    settings_to_document(r, &document, false, text);
    return std::string(text.c_str(), size_t(text.length()));
}

inline int run_handover_bench(const handover_case& c)
{
    namespace fs = std::filesystem;
    std::string folder_template = std::string("/tmp/zentrel-") + c.name + "-bench.XXXXXX";
    if (!mkdtemp(folder_template.data()))
        return 1;
    const fs::path dir = folder_template;
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string q = quoted_path(dir);
    const std::string rate = std::to_string(c.sample_rate);
    // 300 pictures at 29.97 fps and exactly as many samples (10.01 s) of sound.
    const std::string samples = std::to_string(int64_t(c.sample_rate) * 1001 / 100);
    int status = 0;
    if (!run("cd " + q + " && ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=30000/1001 -frames:v 300 "
             "-f rawvideo -pix_fmt bgra frames.bgra && ffmpeg -v error -f lavfi -i "
             "'sine=frequency=440:sample_rate=" + rate + ",aformat=channel_layouts=stereo,atrim=end_sample=" + samples +
             "' -f s16le samples.s16le && ffmpeg -v error -f rawvideo -pix_fmt bgra -s 640x480 -r 30000/1001 -i "
             "frames.bgra -f s16le -ar " + rate + " -ac 2 -i samples.s16le -t 10.01 -c:v rawvideo -pix_fmt rgb24 "
             "-c:a pcm_s16be source.mov")) {
        std::fprintf(stderr, "bench_%s: the sources could not be made\n", c.name);
        status = 1;
    } else {
        fs::create_directories(dir / "home" / "Zentrel Settings");
        const std::string zentrel = quoted_path(bin / "zentrel");
        const std::string env = "cd " + q + " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home "
                                "ZENTREL_BRIDGE_TAG=bench" + std::to_string(getpid()) + " && ";
        // The first start makes the stock settings; the bench's setting then takes "Untitled".
        run(env + zentrel + " summary Untitled >/dev/null 2>&1");
        std::FILE* f = std::fopen((dir / "home" / "Zentrel Settings" / "Untitled").c_str(), "w");
        const std::string doc = handover_setting_document(c.sample_rate);
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
        const std::string bridge = env + "rm -rf out1 && mkdir out1 && " + quoted_path(bin / c.peer) + " " +
                                   c.peer_options + " --log peer.log -- " + zentrel + " " + c.job +
                                   " -d out1 2>/dev/null";
        const std::string file = env + "rm -rf out2 && mkdir out2 && " + zentrel +
                                 " file source.mov Untitled -d out2 2>/dev/null";
        std::vector<double> bw, bc, fw, fc;
        timed_with_children(bridge);  // warm-up
        timed_with_children(file);
        for (int i = 0; i < 5; ++i) {
            const run_times b = timed_with_children(bridge);
            const run_times a = timed_with_children(file);
            bw.push_back(b.wall);
            bc.push_back(b.cpu);
            fw.push_back(a.wall);
            fc.push_back(a.cpu);
        }
        const std::string ffprobe = "ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames,sample_rate,channels "
                                    "-of csv=p=0 ";
        const std::string probe = output_of(ffprobe + q + "/out1/" + c.output) + "--\n" +
                                  output_of(ffprobe + q + "/out2/source.mov");
        int sound_requests = 0;
        if (std::FILE* log = std::fopen((dir / "peer.log").c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, log))
                sound_requests += std::string(line).rfind(c.sound_request, 0) == 0;
            std::fclose(log);
        }
        std::printf("outputs (bridge, then file):\n%s", probe.c_str());
        std::printf("bridge job  wall %.2f s  cpu %.2f s\n", median_of(bw), median_of(bc));
        std::printf("file job    wall %.2f s  cpu %.2f s\n", median_of(fw), median_of(fc));
        std::printf("ratio       wall %.2f  cpu %.2f   (%d sound requests in the last run: %.2f per second of sound)\n",
                    median_of(bw) / median_of(fw), median_of(bc) / median_of(fc), sound_requests, sound_requests / 10.01);
    }
    fs::remove_all(dir);
    return status;
}

}  // namespace bench
