/*
 * Runs the process's one colour quantiser as a small state machine. A start builds a fresh
 * context, each examined frame adds samples to its histogram, and finishing turns the histogram
 * into a colour tree and a palette. Dithering then maps frames through that tree, or first loads
 * the tree from a fixed table when nothing was started. The state, configuration and context are
 * shared by all these calls, so a call out of order is refused with -1, and each step that can
 * throw has its exceptions turned into codes.
 */
#include "video/quant.h"

#include "base/trace.h"
#include "base/video_exception.h"
#include "framework/video_gworld.h"
#include "video/quant_context.h"

#include <algorithm>
#include <new>

namespace {

constexpr int16_t k_tree_quantiser = 3;
// Examining and finishing are accepted in started and examined; mapping needs ready, which
// finishing or providing a table sets.
enum : uint8_t { state_none = 0, state_started = 1, state_examined = 2, state_ready = 3 };

int16_t g_kind = 0;
uint8_t g_state = state_none;
quant_config g_config;
ob_context* g_context = nullptr;

int16_t g_dither_mode = quant_dither_accurate;
bool g_building_palette = false;
bool g_palette_pass = false;

// Outside the palette pass of a job that builds a palette, start, examine and finish wait.
bool guard_holds() { return g_building_palette && !g_palette_pass; }

void release_context()
{
    delete g_context;
    g_context = nullptr;
}

// The start rectangle fixes the sampling step: 4096 × 4096 / 50,000 = 335 pixels.
int16_t ob_init()
{
    try {
        color_list::set_allocation(g_config.target_samples, g_config.pool_blocks);
        auto* context = new ob_context;
        // Published before its members are built, so that release_context in the handlers below
        // also frees a half-built context.
        g_context = context;
        context->gathered = std::make_unique<color_list>();
        context->histogram = std::make_unique<color_histogram>(
            g_config.min_precision[0], g_config.min_precision[1], g_config.min_precision[2],
            g_config.activity_weighting);
        context->tree = std::make_unique<color_tree>();
        context->table = std::make_unique<qt_color_table>();
        context->table->colors.resize(size_t(g_config.colours));
        // Room for a full binary tree with one leaf per colour: 256 colours need 511 nodes.
        context->tree->set_allocation(2 * g_config.colours - 1);
        const qt_rect& r = context->frame_rect;
        context->error_row.assign(size_t(r.right) * 3, 0);
        context->phase = 0;
        // At least 1, because quant_ob_examine takes the phase modulo this step.
        context->step = std::max(1, int32_t(r.bottom) * int32_t(r.right) / g_config.target_samples);
        return 0;
    } catch (const video_exception& e) {
        release_context();
        return e.code;
    } catch (...) {
        release_context();
        return -108;
    }
}

// The frame's working rectangle, cut to the frame itself.
qt_rect rect_in_frame(qt_gworld frame, const qt_rect& rect)
{
    // Only right and bottom are cut; the result starts at 0, 0 whatever the rectangle's own
    // origin.
    qt_rect bounds = qt_gworld_bounds(frame);
    return qt_rect{0, 0, int16_t(std::min<int32_t>(rect.bottom, qt_rect_height(bounds))),
                   int16_t(std::min<int32_t>(rect.right, qt_rect_width(bounds)))};
}

}  // namespace

void quant_set_job(int16_t dither_mode, bool building_palette, bool palette_pass)
{
    g_dither_mode = dither_mode;
    g_building_palette = building_palette;
    g_palette_pass = palette_pass;
}

void quant_reset()
{
    g_kind = 0;
    release_context();
    g_state = state_none;
}

bool video_needs_palette_pass(bool output_video, int16_t depth, bool palette_on)
{
    return output_video && depth < 16 && palette_on;
}

int16_t quant_start(int16_t colours, int16_t /*from_batch*/)
{
    trace_label("quant_start");
    // Answers success without starting, so that the final pass keeps the tree which the palette
    // pass built.
    if (guard_holds()) return 0;
    colours = std::clamp<int16_t>(colours, 2, 256);
    g_kind = k_tree_quantiser;
    int16_t err = quant_ob_start(colours, g_dither_mode);
    trace_label("quant_start done");
    return err;
}

int16_t quant_ob_start(int16_t colours, int16_t dither_mode)
{
    // Whatever the last start left (finished or not) goes first, so that its colours return
    // to the shared pool before the pool is sized again.
    release_context();
    // Cleared before ob_init, so a failed start leaves no state that later calls would accept.
    g_state = state_none;
    g_config = quant_config{};
    g_config.colours = colours;
    g_config.animation = dither_mode == quant_dither_animation;
    int16_t err = ob_init();
    if (err == 0) g_state = state_started;
    return err;
}

int16_t quant_examine(qt_gworld frame)
{
    trace_label("quant_examine");
    if (g_kind != k_tree_quantiser) return -1;
    if (guard_holds()) return 0;
    if (!frame) return -1;
    int16_t err = quant_ob_examine(frame, vid_get_port_rect(frame));
    trace_label("quant_examine done");
    return err;
}

int16_t quant_ob_examine(qt_gworld frame, const qt_rect& rect)
{
    if (!g_context || (g_state != state_started && g_state != state_examined)) return -1;
    if (qt_gworld_depth(frame) != 32) return -50;
    ob_context& context = *g_context;
    context.frame_rect = rect_in_frame(frame, rect);
    try {
        context.histogram->add_image(frame, context.frame_rect, context.phase, context.step);
    } catch (const kx_exception& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return -108;
    }
    // Moves the sampling phase on by one for each frame: with a step of 335 it runs from 0 to 334
    // and then starts again.
    context.phase = (context.phase + 1) % context.step;
    g_state = state_examined;
    return 0;
}

int16_t quant_finish(std::unique_ptr<qt_color_table>* out)
{
    trace_label("quant_finish");
    if (g_kind != k_tree_quantiser) return -1;
    // Success here leaves `out` untouched, so a caller has to test the table as well as the code.
    if (guard_holds()) return 0;
    if (!out) return -1;
    int16_t err = quant_ob_finish(out);
    trace_label("quant_finish done");
    return err;
}

int16_t quant_ob_finish(std::unique_ptr<qt_color_table>* out)
{
    if (!g_context || (g_state != state_started && g_state != state_examined)) return -1;
    ob_context& context = *g_context;
    try {
        context.histogram->gather(*context.gathered);
        context.tree->build(*context.gathered, g_config.colours, g_config.count_weighting,
                            !g_config.reserve_black_white);
        context.table->seed = qt_new_table_seed();
        context.table->flags = 0x8000;
        context.tree->fill_table(*context.table);
    } catch (const kx_exception& e) {
        trace_printf("quant_finish: %s", e.get_text().c_str());
        return e.code;
    } catch (const std::bad_alloc&) {
        trace_printf("quant_finish: out of memory");
        return -108;
    }
    *out = std::move(context.table);
    // The table now belongs to the caller and context.table is empty. The ready state refuses a
    // second finish, while the tree stays for quant_dither.
    g_state = state_ready;
    return 0;
}

int16_t quant_ob_provide_table(const qt_color_table& table)
{
    // Needs just a context, not a histogram: the given colours go straight into the tree.
    if (!g_context) return -1;
    try {
        g_context->tree->set_color_table(table);
    } catch (const kx_exception& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return -108;
    }
    g_state = state_ready;
    return 0;
}

int16_t quant_dither(qt_gworld source, qt_gworld dest, const qt_rect& rect, const qt_color_table* table)
{
    if (!source || !dest) return -1;
    // Only a call without a started quantiser reads `table`. Later calls reuse the tree, whatever
    // table they pass, until a reset or a new start.
    if (g_state == state_none) {
        if (!table) table = qt_gworld_color_table(dest);
        if (!table || table->colors.size() < 2 || table->colors.size() > 256) return -1;
        // Loading a fixed table is no palette building: it starts whatever pass this is.
        g_kind = k_tree_quantiser;
        int16_t err = quant_ob_start(int16_t(table->colors.size()), g_dither_mode);
        if (err == 0) err = quant_ob_provide_table(*table);
        if (err) return err;
    }
    if (g_state != state_ready || !g_context) return -1;
    if (qt_gworld_depth(source) != 32 || qt_gworld_depth(dest) != 8) return -50;
    // Replaces the rectangle of the examined frames; ob_write_movie reads its right and bottom and
    // cuts them to both images.
    g_context->frame_rect = rect;
    try {
        return ob_write_movie(*g_context, g_config, source, dest);
    } catch (const kx_exception& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return -108;
    }
}
