// A movie-export component's hand-over beside an ordinary file job, whole program runs both:
// 10 s of 640 x 480 at 29.97 fps with 44.1 kHz stereo sound, served by zentrel-qtexport-peer to
// "zentrel qtexp", beside the same frames and samples in a raw-video movie encoded by
// "zentrel file" with the same setting (Photo-JPEG, 16-bit stereo kept at 44.1 kHz). Prints the
// median wall and CPU seconds of five runs each (the peer's included), their ratios, and the
// sound requests per second of sound. Run it from the build's bin folder.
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

namespace {

namespace fs = std::filesystem;

struct run_times {
    double wall = 0;
    double cpu = 0;
};

// Wall and CPU seconds (user and system of every child) of one shell command.
run_times timed(const std::string& command)
{
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = bench::clock_type::now();
    if (!bench::run(command))
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    run_times t;
    t.wall = bench::seconds_since(start);
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
    t.cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string setting_document()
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
    r.audio_encode_sample_rate_hz = 44100;
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_stereo_on = 1;
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    settings_to_document(r, &document, false, text);
    return std::string(text.c_str(), size_t(text.length()));
}

}  // namespace

int main()
{
    char folder_template[] = "/tmp/zentrel-qtexp-bench.XXXXXX";
    if (!mkdtemp(folder_template))
        return 1;
    const fs::path dir = folder_template;
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string q = bench::quoted_path(dir);
    int status = 0;
    if (!bench::run("cd " + q + " && ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=30000/1001 -frames:v 300 "
                    "-f rawvideo -pix_fmt bgra frames.bgra && ffmpeg -v error -f lavfi -i "
                    "'sine=frequency=440:sample_rate=44100,aformat=channel_layouts=stereo,atrim=end_sample=441441' "
                    "-f s16le samples.s16le "
                    "&& ffmpeg -v error -f rawvideo -pix_fmt bgra -s 640x480 -r 30000/1001 -i frames.bgra -f s16le "
                    "-ar 44100 -ac 2 -i samples.s16le -t 10.01 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_s16be source.mov")) {
        std::fprintf(stderr, "bench_qtexp_job: the sources could not be made\n");
        status = 1;
    } else {
        fs::create_directories(dir / "home" / "Zentrel Settings");
        const std::string zentrel = bench::quoted_path(bin / "zentrel");
        const std::string env = "cd " + q + " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home "
                                "ZENTREL_BRIDGE_TAG=bench" + std::to_string(getpid()) + " && ";
        // The first start makes the stock settings; the bench's setting then takes "Untitled".
        bench::run(env + zentrel + " summary Untitled >/dev/null 2>&1");
        std::FILE* f = std::fopen((dir / "home" / "Zentrel Settings" / "Untitled").c_str(), "w");
        const std::string doc = setting_document();
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
        const std::string bridge = env + "rm -rf out1 && mkdir out1 && " +
                                   bench::quoted_path(bin / "zentrel-qtexport-peer") +
                                   " --vide frames.bgra 640x480 BGRA --soun samples.s16le 44100 2 sowt --time-scale "
                                   "30000 --frame-duration 1001 --log peer.log -- " + zentrel + " qtexp -d out1 2>/dev/null";
        const std::string file = env + "rm -rf out2 && mkdir out2 && " + zentrel +
                                 " file source.mov Untitled -d out2 2>/dev/null";
        std::vector<double> bw, bc, fw, fc;
        timed(bridge);  // warm-up
        timed(file);
        for (int i = 0; i < 5; ++i) {
            const run_times b = timed(bridge);
            const run_times a = timed(file);
            bw.push_back(b.wall);
            bc.push_back(b.cpu);
            fw.push_back(a.wall);
            fc.push_back(a.cpu);
        }
        const std::string ffprobe = "ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames,sample_rate,channels "
                                    "-of csv=p=0 ";
        const std::string probe = bench::output_of(ffprobe + q + "/out1/'Quicktime Movie Export.mov'") + "--\n" +
                                  bench::output_of(ffprobe + q + "/out2/source.mov");
        int sound_requests = 0;
        if (std::FILE* log = std::fopen((dir / "peer.log").c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, log))
                sound_requests += std::string(line).rfind("2 1 ", 0) == 0;
            std::fclose(log);
        }
        std::printf("outputs (bridge, then file):\n%s", probe.c_str());
        std::printf("bridge job  wall %.2f s  cpu %.2f s\n", median(bw), median(bc));
        std::printf("file job    wall %.2f s  cpu %.2f s\n", median(fw), median(fc));
        std::printf("ratio       wall %.2f  cpu %.2f   (%d sound requests in the last run: %.2f per second of sound)\n",
                    median(bw) / median(fw), median(bc) / median(fc), sound_requests, sound_requests / 10.01);
    }
    fs::remove_all(dir);
    return status;
}
