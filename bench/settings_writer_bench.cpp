// Writing a setting's document into a fresh tree and its text, as every save does (the first
// start saves a hundred stock settings this way).
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

#include <benchmark/benchmark.h>

namespace {

void bm_write_document(benchmark::State& state)
{
    settings_record record;
    set_curr_deflt(record);
    int64_t bytes = 0;
    for (auto _ : state) {
        xml_tag document(kx_string(), nullptr);
        kx_string text;
        if (settings_to_document(record, &document, false, text) != 0) {
            state.SkipWithError("the document could not be written");
            break;
        }
        bytes += text.length();
        benchmark::DoNotOptimize(text.c_str());
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(bm_write_document);
