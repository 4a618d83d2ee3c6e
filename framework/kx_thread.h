// Processor information for the system configuration report.
#pragma once

#include <cstdint>

class kx_thread {
public:
    // The number of processors the operating system reports (at least 1).
    static int32_t get_processor_count();
};
