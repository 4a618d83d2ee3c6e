// Processor information: the machine's count for the system configuration report, and the
// count this process may use for sizing its worker threads.
#pragma once

#include <cstdint>
#include <string>

class kx_thread {
public:
    // The number of processors the operating system reports (at least 1).
    static int32_t get_processor_count();
    // The processors this process may run on: its affinity mask, bounded by the CPU quota of
    // its control group (cgroup v2 cpu.max or v1 cfs quota) when one is set; at least 1.
    static int32_t get_usable_processor_count();
    // Whole processors a quota gives: a cgroup v2 "cpu.max" line ("max 100000" or
    // "150000 100000") read as quota and period, rounded up; 0 when there is no quota or the
    // line does not read.
    static int32_t quota_processors(const std::string& cpu_max);
};
