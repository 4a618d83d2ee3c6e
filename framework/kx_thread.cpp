/*
 * Finds how many processors this process can use by starting from the reported count, replacing it
 * with the size of the affinity mask and then capping it with the control group's CPU quota.
 */
#include "framework/kx_thread.h"

#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>

namespace {

// A file that cannot be opened gives an empty string, which ends up as no quota.
std::string first_line(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The quota of the process's control group in whole processors; 0 when none is set.
int32_t cgroup_quota_processors()
{
    // cgroup v2 (the unified hierarchy mounted at /sys/fs/cgroup); v1 keeps quota and period apart.
    if (int32_t n = kx_thread::quota_processors(first_line("/sys/fs/cgroup/cpu.max")))
        return n;
    const std::string quota = first_line("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string period = first_line("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    return quota.empty() || period.empty() ? 0 : kx_thread::quota_processors(quota + " " + period);
}

}  // namespace

int32_t kx_thread::get_processor_count()
{
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int32_t>(count);
}

int32_t kx_thread::quota_processors(const std::string& cpu_max)
{
    std::istringstream in(cpu_max);
    long long quota = 0;
    long long period = 0;
    // "max 100000" fails at the first number, and the -1 that cgroup v1 uses for no limit fails
    // the range test; both give 0.
    if (!(in >> quota >> period) || quota <= 0 || period <= 0)
        return 0;
    // Rounds up: 150000 over 100000 is 249999 / 100000 = 2, and 50000 over 100000 gives 1 instead
    // of 0.
    const long long whole = (quota + period - 1) / period;
    return static_cast<int32_t>(whole > 4096 ? 4096 : whole);
}

int32_t kx_thread::get_usable_processor_count()
{
    int32_t count = get_processor_count();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        count = CPU_COUNT(&set);
    const int32_t quota = cgroup_quota_processors();
    if (quota > 0 && quota < count)
        count = quota;
    return count < 1 ? 1 : count;
}
