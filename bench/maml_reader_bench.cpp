// Writing and reading hotspot polygons of growing point counts through the annotation markup.
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_poly.h"
#include "annotations/maml.h"
#include "xml/xml_tag.h"

#include <benchmark/benchmark.h>

namespace {

void fill_polygon(maml& list, int64_t points)
{
    auto* h = new hotspot_ano;
    auto* p = new hotspot_ano::hotspot_poly;
    for (int64_t i = 0; i < points; ++i) {
        // Beyond 32767 the cast wraps: i = 40000 gives x = -25536 and y = 25536.
        p->xs.push_back(static_cast<int16_t>(i));
        p->ys.push_back(static_cast<int16_t>(-i));
    }
    h->set_shape(p);
    list.add(h);
}

void bm_polygon_write(benchmark::State& state)
{
    maml list;
    fill_polygon(list, state.range(0));
    for (auto _ : state) {
        // A new root each pass keeps earlier output from piling up under it; building and freeing
        // the tree is timed too.
        xml_tag root("", nullptr);
        list.write(root.add_child("EventStream"), maml_format);
        benchmark::DoNotOptimize(root.child_count());
    }
    state.SetComplexityN(state.range(0));
}

void bm_polygon_read(benchmark::State& state)
{
    maml list;
    fill_polygon(list, state.range(0));
    xml_tag root("", nullptr);
    xml_tag* stream = root.add_child("EventStream");
    // Written once before the loop, so writing stays out of the timing; each pass reads into an
    // empty list.
    list.write(stream, maml_format);
    for (auto _ : state) {
        maml back;
        back.read(stream, maml_format);
        benchmark::DoNotOptimize(back.size());
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

// Five sizes, 256, 1024, 4096, 16384 and 65536 points; the times are fitted to a line in the point
// count.
BENCHMARK(bm_polygon_write)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(bm_polygon_read)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity(benchmark::oN);
