// Ticks: sixtieths of a second since the program started, monotonic.
#pragma once

#include <cstdint>

uint32_t tb_tick_count();
