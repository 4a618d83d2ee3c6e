/*
 * Keeps its own copy of the current movie's per-frame data rates, with the graph's parameters, in
 * one static record and draws the input window's graph from it. Loading fills the record, drawing
 * reads it and clearing empties it, so a draw takes its rates from the copy and not from the
 * analysis. The accessors return references into the same record, so a parameter changed through
 * them counts at the next draw.
 */
#include "app/windows/input/win_in_drate.h"

#include "app/windows/graph/drate_graph_view.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "engine/time_stats.h"
#include "framework/qt_file_source.h"

#include <algorithm>
#include <limits>

namespace {

struct input_graph {
    std::vector<uint32_t> rates;
    drate_graph_params params;
    gdi_port* drawing = nullptr;  // the window's size, kept between draws
};

input_graph& graph_state()
{
    static input_graph g;
    return g;
}

drate_graph_params fresh_params()
{
    drate_graph_params p;
    p.bar_width = 3;
    p.bar_pitch = 4;
    return p;
}

// The panel's colour behind the graph's labels.
constexpr ui_rgb graph_panel_colour{0xEEEE, 0xEEEE, 0xE4E4};

}  // namespace

void win_in_drate_load()
{
    input_graph& g = graph_state();
    // The old rates go first, so each early return below leaves an empty list, which the draw and
    // win_in_drate_has_rates both take as no graph.
    g.rates.clear();
    g.params = fresh_params();
    kx_source* source = media_cur_source ? media_cur_source->get_source() : nullptr;
    // A dynamic_cast of null gives null, so the one test of movie covers both a missing source and
    // a source of another kind.
    auto* movie = dynamic_cast<qt_file_source*>(source);
    media_view* view = win_in_get_media_view();
    if (!movie || !movie->is_analysed() || !view)
        return;
    // The analysis belongs to the last movie analysed: it is this one's when it has a rate for
    // each of the view's frames.
    const std::vector<uint32_t>& rates = qt_input_state.rates.rates;
    if (rates.empty() || int64_t(rates.size()) != int64_t(view->get_frame_count()))
        return;
    g.rates = rates;
    g.params.peak = qt_input_state.rate_stats.peak;
    g.params.peak_in_bits = qt_input_state.rate_stats.flag;
}

void win_in_drate_clear()
{
    input_graph& g = graph_state();
    g.rates.clear();
    // clear() alone keeps the vector's memory; this asks for it to be given back.
    g.rates.shrink_to_fit();
    g.params = fresh_params();
    gdi_port_dispose(g.drawing);
    g.drawing = nullptr;
}

bool win_in_drate_has_rates() { return !graph_state().rates.empty(); }

const std::vector<uint32_t>& win_in_drate_rates() { return graph_state().rates; }

drate_graph_params& win_in_drate_params() { return graph_state().params; }

void win_in_dratei(qt_gworld port, const win_in_layout& layout, media_view* view)
{
    input_graph& g = graph_state();
    if (!port || !layout.graph_shown || g.rates.empty())
        return;
    const int32_t frame = view ? view->get_current_frame() : -1;
    // Frames count from 1 here: frame 0, a negative frame and a missing view all become -1.
    g.params.current_frame = frame >= 1 ? frame : -1;
    const qt_rect b = qt_gworld_bounds(port);
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    const kx_rect& r = layout.graph;
    const gdi_rect graph{r.top, r.left, r.bottom, r.right};
    // The graph and its labels on the right, inside the panel's frame.
    const gdi_rect area{graph.top - 8, graph.left - 1, std::min(graph.bottom + 6, h - 9), w - 10};
    // The series points into g.rates without copying it, so the vector must not change before the
    // draw returns. The count is capped because the series holds it in 32 bits.
    const drate_series series{g.rates.data(), int32_t(std::min<size_t>(g.rates.size(), std::numeric_limits<int32_t>::max()))};
    drate_graph_inputs in = drate_graph_inputs_now();
    in.series = &series;
    drate_graph_show(port, graph, area, graph_panel_colour, in, g.params, g.drawing);
}
