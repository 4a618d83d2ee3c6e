#include "app/start/app_output_graph.h"

#include "app/windows/graph/drate_graph.h"
#include "app/windows/output/win_out_hooks.h"

#include <algorithm>

namespace {

// The rate panel's colour behind the graph's labels.
constexpr ui_rgb panel_colour{0xEEEE, 0xEEEE, 0xE4E4};
// Room the value labels take at the graph's right.
constexpr int32_t label_room = 28;

gdi_port*& drawing()
{
    static gdi_port* port = nullptr;
    return port;
}

void draw_output_graph(qt_gworld port, const kx_rect& r, const win_out_graph_series& s)
{
    if (!port || !s.rates || s.count <= 0)
        return;
    const drate_series series{s.rates, s.count};
    drate_graph_params params;
    params.bar_width = 3;
    params.bar_pitch = 4;
    params.current_frame = std::max<int32_t>(s.current, 1);
    for (int32_t i = 0; i < s.count; ++i)
        params.peak = std::max<int64_t>(params.peak, s.rates[i] & ~drate_key_bit);
    drate_graph_inputs in = drate_graph_inputs_now();
    in.series = &series;
    in.bits = s.unit == 2;
    const gdi_rect area{r.top, r.left, r.bottom, r.right};
    const gdi_rect graph{r.top + 7, r.left, r.bottom, r.right - label_room};
    drate_graph_show(port, graph, area, panel_colour, in, params, drawing());
}

}  // namespace

void app_output_graph_install()
{
    win_out_hooks().draw_drate_graph = draw_output_graph;
}
