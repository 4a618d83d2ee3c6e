/*
 * Shifts or swaps rows inside the upstream's own frame, layer by layer, in the mode that init took
 * from the configuration. do_task reads the task's row range as columns and uses no second buffer,
 * so the order of the row copies matters.
 */
#include "filters/field_filter.h"

#include "base/video_exception.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <utility>

int32_t field_filter::field_config::write(std::ostream& stream) const
{
    stream << ' ' << field_mode << ' ';
    return 3;
}

int32_t field_filter::field_config::read(std::istream& stream)
{
    kx_config_read(stream, field_mode);
    return 3;
}

void field_filter::init(const video_config* configuration)
{
    space_inplace_filter::init(configuration);
    if (!config)
        config = get_config();
    field = dynamic_cast<field_config*>(config);
    if (!field)
        KX_THROW(video_exception, -50, "field_filter", "field_filter::init: the configuration is not a field configuration");
}

// Every column of the strip moves the same way, so the rows are moved whole over the strip's
// columns: the same samples as a column-by-column walk, in memory order.
void field_filter::do_task(space_task& task)
{
    space_frame& frame = *task.dst;
    const space_frame_info& info = frame.get_info();
    for (int32_t l = 0; l < info.get_layer_count(false); ++l) {
        const auto& layer = info.layers[static_cast<size_t>(l)];
        const int32_t rows = space_frame::get_adj_height(info.height, layer);
        // The start rounds down and the end up: columns 0 to 4 of a layer with h_sub 2 give
        // samples 0 to 2.
        const int32_t first = task.start_row / layer.h_sub;
        const int32_t end = (task.end_row + layer.h_sub - 1) / layer.h_sub;
        uint8_t** r = frame.get_rows(l);
        const int32_t n = rows - 1;
        auto move_row = [&](int32_t to, int32_t from) {
            for (int32_t x = first; x < end; ++x)
                r[to][x * layer.skip] = r[from][x * layer.skip];
        };
        switch (field->field_mode) {
        case 0:
            // Going down reads each row before it is overwritten. The last row stays, so rows 0 1
            // 2 3 become 1 2 3 3.
            for (int32_t i = 0; i < n; ++i)
                move_row(i, i + 1);
            break;
        case 1:
            // Going up for the same reason; row 0 stays, giving 0 0 1 2.
            for (int32_t i = n - 1; i >= 0; --i)
                move_row(i + 1, i);
            break;
        case 2:
            // An odd last row has no partner and stays: five rows become 1 0 3 2 4.
            for (int32_t i = 0; i + 1 <= n; i += 2)
                for (int32_t x = first; x < end; ++x)
                    std::swap(r[i][x * layer.skip], r[i + 1][x * layer.skip]);
            break;
        default:
            break;
        }
    }
}
