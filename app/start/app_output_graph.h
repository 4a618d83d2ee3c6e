// The output window's way to the data-rate graph painter beside it.
#pragma once

// Fills the output window's graph slot with the painter: the job's per-frame rates, drawn in
// the open rate panel with the labels on its right.
void app_output_graph_install();
