// A 256 MB file uploaded through the upload queue to an FTP server on loopback, the queue
// driven by idle steps as the main loop drives it, beside `curl -T` sending the same file to
// the same server (its login from a netrc file), the two alternating three times in one run.
// Prints the best wall time of each side and their ratio, and the longest and 99th-percentile
// idle step of our side (the longest also in processor time: on a busy machine a step's wall
// time holds whatever else ran meanwhile).
#include "bench/bench_timing.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "batch/ftp_queue.h"
#include "platform/support/support_ftp.h"
#include "platform/toolbox/tb_files.h"
#include "support/ftp_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

namespace {

constexpr size_t file_bytes = 256u * 1024 * 1024;
const char* const site_label = "/up on bench";

const zt::ftp_server* g_server = nullptr;

int16_t bench_site(const char*, ftp_site* out)
{
    std::snprintf(out->server, sizeof out->server, "%s", g_server->host().c_str());
    std::snprintf(out->user, sizeof out->user, "%s", g_server->settings().user.c_str());
    std::snprintf(out->password, sizeof out->password, "%s", g_server->settings().password.c_str());
    std::snprintf(out->folder, sizeof out->folder, "%s", "up");
    return 0;
}

// A finished item of an alternates group whose destination is the bench's site: the queue
// uploads what it is asked to for it, and its scan of the batch passes it over.
void add_finished_item()
{
    batch_entry entry{};
    entry.status = batch_done_status;
    entry.group_position = 1;
    entry.destination.kind = batch_dest_ftp;
    std::snprintf(entry.destination.label, sizeof entry.destination.label, "%s", site_label);
    g_batch.entries.push_back(entry);
}

struct step_times {
    double wall = 0;
    std::vector<double> steps;  // wall milliseconds of each idle step
    double longest_cpu = 0;     // the most processor time one step took, in milliseconds
};

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// One upload through the queue: an explicit request for the item, then idle steps until the
// queue rests. Between steps the loop would look at its messages; here it goes straight on.
step_times run_ours(const zt::fs::path& file)
{
    step_times out;
    tb_fsspec spec{};
    tb_make_fsspec_path(file.c_str(), &spec);
    g_batch.entries[0].upload_state = 1;
    const auto start = bench::clock_type::now();
    ftp_queue_add(spec, 0);
    ftp_request_next();
    while (ftp_is_busy()) {
        const auto step = bench::clock_type::now();
        const double cpu = thread_cpu_ms();
        ftp_idle();
        out.longest_cpu = std::max(out.longest_cpu, thread_cpu_ms() - cpu);
        out.steps.push_back(bench::seconds_since(step) * 1000);
    }
    out.wall = bench::seconds_since(start);
    if (g_batch.entries[0].upload_state != 0)
        std::fprintf(stderr, "our upload failed: code %d\n", g_batch.entries[0].upload_state);
    return out;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// A fresh folder under TMPDIR, removed with everything in it when the object goes.
struct work_folder {
    zt::fs::path path;
    work_folder()
    {
        std::string pattern = (zt::fs::temp_directory_path() / "zentrel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~work_folder()
    {
        std::error_code ec;
        if (!path.empty())
            zt::fs::remove_all(path, ec);
    }
    zt::fs::path operator/(const std::string& name) const { return path / name; }
};

bool same_size(const zt::fs::path& a, const zt::fs::path& b)
{
    std::error_code ec;
    return zt::fs::file_size(a, ec) == zt::fs::file_size(b, ec) && !ec;
}

}  // namespace

int main()
{
    // The test server's script is found through the source folder, as the test runners find it.
    setenv("ZENTREL_SOURCE_DIR", ZENTREL_SOURCE_DIR, 0);
    work_folder dir;
    if (dir.path.empty())
        return 1;
    zt::fs::create_directories(dir / "home/up");
    zt::fs::create_directories(dir / "curl");
    zt::ftp_server server(dir / "home", dir / "server.log", {});
    if (!server.running()) {
        std::fprintf(stderr, "the FTP server (python3-pyftpdlib) did not start\n");
        return 1;
    }
    g_server = &server;

    const zt::fs::path file = dir / "curl/movie.bin";
    if (!bench::run("head -c " + std::to_string(file_bytes) + " /dev/urandom > '" + file.string() + "'"))
        return 1;
    const zt::fs::path netrc = dir / "netrc";
    std::ofstream(netrc) << "machine 127.0.0.1 login " << server.settings().user << " password "
                         << server.settings().password << "\n";
    const std::string curl = "curl -s -S --ftp-pasv --netrc-file '" + netrc.string() + "' -T '" + file.string() +
                             "' 'ftp://" + server.host() + "/up/curl.bin'";

    batch_shell_hooks shell;
    shell.ftp_site = bench_site;
    batch_shell_install(shell);
    add_finished_item();
    ftp_init();

    double best_ours = 1e30, best_curl = 1e30;
    std::vector<double> steps;
    double longest_cpu = 0;
    for (int round = 0; round < 3; ++round) {
        const step_times ours = run_ours(file);
        longest_cpu = std::max(longest_cpu, ours.longest_cpu);
        if (!same_size(dir / "home/up/movie.bin", file))
            std::fprintf(stderr, "our upload is incomplete\n");
        best_ours = std::min(best_ours, ours.wall);
        steps.insert(steps.end(), ours.steps.begin(), ours.steps.end());
        best_curl = std::min(best_curl, bench::time_command(curl));
        if (!same_size(dir / "home/up/curl.bin", file))
            std::fprintf(stderr, "curl's upload is incomplete\n");
    }
    ftp_shutdown();

    std::printf("FTP upload of %zu MB to a loopback server, best of 3\n", file_bytes >> 20);
    std::printf("  upload queue   %.3f s\n  curl -T        %.3f s\n  ratio          %.3f\n", best_ours, best_curl,
                best_ours / best_curl);
    std::printf("  idle steps     %zu, longest %.3f ms (processor time %.3f ms), 99th percentile %.4f ms\n",
                steps.size(), steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end()), longest_cpu,
                percentile(steps, 0.99));
    return 0;
}
