#include "app/start/app_output_graph.h"

#include "app/windows/graph/drate_graph_view.h"
#include "app/windows/output/win_out_hooks.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"

#include <algorithm>

namespace {

// The rate panel's colour behind the graph's labels.
constexpr ui_rgb panel_colour{0xEEEE, 0xEEEE, 0xE4E4};
// The value labels' text size, as the graph draws them (plain).
constexpr int16_t label_text_size = 9;

gdi_port*& drawing()
{
    static gdi_port* port = nullptr;
    return port;
}

int32_t label_width(const std::string& text)
{
    // A port of its own: the drawing port is made only when the graph is first shown.
    static gdi_port* port = gdi_port_new(64, 16);
    if (!port)
        return 0;
    gdi_port* saved = gdi_set_port(port);
    gdi_text_size(label_text_size);
    gdi_set_font_hdc(0);
    const int32_t width = gdi_text_width(text.c_str());
    gdi_set_port(saved);
    return width;
}

// The graph inside `area` leaving its value labels the room their text takes: the graph's
// right edge moves in until the widest label ends inside the area, and its bottom moves up
// until the lowest label's baseline ("0" and the unit) is inside it.
gdi_rect graph_inside(const gdi_rect& area, drate_graph_params params, bool bits)
{
    gdi_rect graph{area.top + 7, area.left, area.bottom, area.right};
    win_out_graph_scale(params, bits);
    int32_t right = graph.right, baseline = graph.bottom;
    for (const drate_graph_label& l : win_out_graph_labels(params, graph, bits)) {
        right = std::max(right, l.h + label_width(l.text) + 1);
        baseline = std::max(baseline, l.v);
    }
    graph.right -= right - area.right;
    graph.bottom -= baseline - area.bottom;
    return graph;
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
    const gdi_rect graph = graph_inside(area, params, in.bits);
    drate_graph_show(port, graph, area, panel_colour, in, params, drawing());
}

}  // namespace

void app_output_graph_install()
{
    win_out_hooks().draw_drate_graph = draw_output_graph;
}
