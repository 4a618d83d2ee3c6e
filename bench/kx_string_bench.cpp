/*
 * Times two string workloads with Google Benchmark: formatting into one string kept across
 * iterations, and growing a new string by repeated insertion at its end.
 */
#include "base/kx_string.h"

#include <benchmark/benchmark.h>

// Short formats go through the shared scratch buffer: one allocation per result.
static void bm_format_short(benchmark::State& state)
{
    kx_string s;
    for (auto _ : state) {
        s.format(0, "%s::%s: frame %d of %d", "crop_filter", "init", 12, 300);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(bm_format_short);

static void bm_insert_append(benchmark::State& state)
{
    const kx_string piece("abcdefgh");
    for (auto _ : state) {
        kx_string s;
        // 64 insertions of 8 characters end at 512.
        for (int i = 0; i < 64; ++i)
            s.insert(piece, s.length());
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(bm_insert_append);
