// Reading settings documents whose unknown branches grow deeper: the read walk passes them
// over, so time follows the document's size.
#include "settings/settings_document.h"
#include "settings/settings_record.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds well-formed XML with a known video_process branch followed by one chain of unknown
// elements nested depth levels deep, and times settings_from_document on it. Each level adds 405
// bytes, 202 for the opening tag and 203 for the closing one, so size grows linearly with depth.
std::string nested_unknown(int64_t depth)
{
    const std::string name(200, 'n');
    std::string doc = "<?xml version=\"1.0\"?><settings><video_process><crop active=\"False\"/></video_process>";
    for (int64_t i = 0; i < depth; ++i)
        doc += "<" + name + ">";
    for (int64_t i = 0; i < depth; ++i)
        doc += "</" + name + ">";
    return doc + "</settings>";
}

void bm_read_nested_unknown(benchmark::State& state)
{
    const std::string text = nested_unknown(state.range(0));
    for (auto _ : state) {
        // A fresh record and flag for each pass, so no pass starts from what an earlier one read.
        settings_record record;
        bool modified = false;
        benchmark::DoNotOptimize(settings_from_document(record, modified, text.c_str()));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

// The depths run 32, 64, 128, 256, 512 and 992, and the fit against N is over depth.
BENCHMARK(bm_read_nested_unknown)->RangeMultiplier(2)->Range(32, 992)->Complexity(benchmark::oN);
