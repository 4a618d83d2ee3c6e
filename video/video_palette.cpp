// The job's palette for outputs of 8 bits or fewer: built by the quantiser at the end of a
// palette pass, then every final frame is mapped to it on its way into the output buffer.
#include "video/video_path.h"

#include "base/trace.h"
#include "framework/video_gworld.h"
#include "settings/settings_record.h"
#include "video/quant.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<qt_color_table> g_palette;

}  // namespace

const qt_color_table* video_palette()
{
    return g_palette.get();
}

void video_palette_forget()
{
    g_palette.reset();
}

int16_t video_copy_final_frame(qt_gworld source, qt_gworld dest)
{
    if (!source || !dest)
        return -1;
    const settings_record& job = g_settings_process;
    if (job.video_encode_dither_mode != 1 && job.video_encode_depth_value <= 8 && job.palette_kind == 4)
        return quant_dither(source, dest, vid_get_port_rect(dest), qt_gworld_color_table(dest));
    if (job.video_encode_dither_mode == 3)
        return video_copybits_plain(source, dest);
    return video_copybits_unscaled(source, dest);
}

int16_t video_palette_finish()
{
    std::unique_ptr<qt_color_table> table;
    if (int16_t error = quant_finish(&table))
        return error;
    if (!table)
        return 0;
    g_palette = std::move(table);
    // The output buffer is made again with the new palette, at its old depth (at least 8).
    qt_gworld& dither = video_state.dither_buffer;
    if (!dither)
        return 0;
    const qt_rect rect = vid_get_port_rect(dither);
    const int16_t depth = std::max<int16_t>(qt_gworld_depth(dither), 8);
    video_dispose_gworld(&dither);
    if (int16_t error = video_new_gworld(&dither, rect, depth, g_palette.get())) {
        trace_printf("CAE (video_palette_finish):  the output buffer could not be made again (%ld).\r", long(error));
        return error;
    }
    vid_set_port_rect(dither, rect);
    return 0;
}
