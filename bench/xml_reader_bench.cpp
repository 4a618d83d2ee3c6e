// The XML parser and writer over growing documents: many siblings, many attributes on one
// element, many adjacent CDATA sections. Each sweep reports its fitted complexity, which
// stays linear.
#include "tests/xml/large_documents.h"
#include "xml/xml_tag.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using large_documents::attributes;
using large_documents::siblings;
// The 20 is fixed here so that the function takes one size, the signature parse_sweep expects.
std::string cdata_sections(int64_t n) { return large_documents::cdata_sections(n, 20); }

// The document is made once, before the timed loop. A new root per pass keeps earlier children
// from piling up, so the time includes building and freeing the tree. The fit runs over the
// element count, the throughput over the bytes of text.
void parse_sweep(benchmark::State& state, std::string (*make)(int64_t))
{
    const std::string text = make(state.range(0));
    for (auto _ : state) {
        xml_tag root("", nullptr);
        root.parse(text.c_str(), static_cast<int32_t>(text.size()));
        benchmark::DoNotOptimize(root.child_count());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void bm_parse_siblings(benchmark::State& state) { parse_sweep(state, siblings); }
void bm_parse_attributes(benchmark::State& state) { parse_sweep(state, attributes); }
void bm_parse_cdata(benchmark::State& state) { parse_sweep(state, cdata_sections); }

// Parsing happens once, outside the timing. A new xml_out per pass keeps the output from growing
// across passes.
void bm_write_siblings(benchmark::State& state)
{
    const std::string text = siblings(state.range(0));
    xml_tag root("", nullptr);
    root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        xml_out out;
        root.write(out, -1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

// Steps of 4 from 1,024 to 262,144 give five sizes: 1,024, 4,096, 16,384, 65,536 and 262,144.
BENCHMARK(bm_parse_siblings)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(bm_parse_attributes)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(bm_parse_cdata)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(bm_write_siblings)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
