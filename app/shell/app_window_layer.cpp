/*
 * Keeps one record for each native program window, and with it a 32-bit port that holds the
 * window's content. Drawing goes into the port; the flush calls hand its pixels to the native
 * window, while the invalidate calls ask for a paint. The native window's user data points to its
 * record, and lookups in either direction check that pointer against the list of owned records. A
 * window is made by win_create, may be parked with win_keep_hidden and brought back with
 * win_take_kept, and ends in win_dispose. The background round the panes comes from one shared
 * list of rectangles, so that list must be filled before win_pattern_draw runs.
 */
#include "app/shell/app_window_layer.h"

#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_placement.h"
#include "app/shell/app_windows.h"
#include "controls/ditem.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Searched from the top until the -1 row, so that row must stay last. A closable row makes
// win_create insist on a close procedure; 6100 is the one row that does without.
constexpr win_res_row win_res_table[] = {
    {1500, 4, true, "Project", 400, 300},
    {2000, 5, true, "Output", 400, 300},
    {3000, 2, true, "Advanced Settings", 636, 480},
    {6100, 1, false, "", 450, 331},
    {7000, 9, true, "News and Updates", 360, 360},
    {9000, 8, true, "EventStream", 400, 400},
    {11000, 3, true, "Settings Wizard", 602, 420},
    {-1, 0, false, nullptr, 0, 0},
};

struct pattern_entry {
    qt_rect rect;
    bool framed;
};

// A parked window and the routine win_close_all calls before disposing of it, while the record
// still exists; forget may be null.
struct kept_window {
    window_record* window;
    win_routine forget;
};

struct layer_state {
    // Owns the records, in order of creation. The pointers handed out stay valid while the vector
    // grows, because each record is allocated on its own; win_dispose ends them.
    std::vector<std::unique_ptr<window_record>> records;
    std::vector<kept_window> kept;  // hidden, out of the window table, for showing again
    // Only the first pattern_count entries count; clearing the list resets the count and leaves
    // old entries in place.
    pattern_entry patterns[win_pattern_max] = {};
    int16_t pattern_count = 0;
    qt_gworld tile = nullptr;  // the background tile of the colour scheme in use
};

layer_state& layer()
{
    static layer_state* state = new layer_state();  // lives as long as the process
    return *state;
}

constexpr qt_rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr qt_rgb_color black{0, 0, 0};
constexpr qt_rgb_color background_grey{0x638C, 0x638C, 0x638C};
constexpr qt_rgb_color bevel_grey{0x8000, 0x8000, 0x8000};

// The background region: the port minus every pane rectangle, as one byte a pixel.
std::vector<uint8_t> background_mask(int32_t width, int32_t height)
{
    // Every pixel starts as background and the panes are cut out. Rectangles are clipped to the
    // port, so one that reaches outside it cannot write past the mask, and overlapping ones just
    // clear the same bytes again. With a width of 400, pixel x 3, y 2 is byte 2 * 400 + 3 = 803.
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height), 1);
    const layer_state& l = layer();
    for (int16_t i = 0; i < l.pattern_count; ++i) {
        const qt_rect& r = l.patterns[i].rect;
        for (int32_t y = std::max<int32_t>(0, r.top); y < std::min<int32_t>(height, r.bottom); ++y)
            for (int32_t x = std::max<int32_t>(0, r.left); x < std::min<int32_t>(width, r.right); ++x)
                mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0;
    }
    return mask;
}

void put_pixel(qt_gworld world, int32_t x, int32_t y, const qt_rgb_color& c)
{
    const qt_rect b = qt_gworld_bounds(world);
    // Points outside the image are dropped, which lets the bevels of a pane at the very edge run
    // over it.
    if (x < 0 || y < 0 || x >= b.right - b.left || y >= b.bottom - b.top)
        return;
    uint8_t* p = qt_gworld_base(world) + static_cast<ptrdiff_t>(y) * qt_gworld_row_bytes(world) + x * 4;
    // A pixel is four bytes in the order alpha, red, green, blue. Colours have 16 bits a component
    // and only the high byte is kept: 0x638C is stored as 0x63.
    p[0] = 0xFF;
    p[1] = static_cast<uint8_t>(c.red >> 8);
    p[2] = static_cast<uint8_t>(c.green >> 8);
    p[3] = static_cast<uint8_t>(c.blue >> 8);
}

void fill_masked(qt_gworld world, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                 const qt_rgb_color& c)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)])
                put_pixel(world, x, y, c);
}

// Tiles the picture over the buffer from (0, 0), only where the mask is set.
void tile_masked(qt_gworld world, qt_gworld tile, const std::vector<uint8_t>& mask, int32_t width, int32_t height)
{
    const qt_rect tb = qt_gworld_bounds(tile);
    const int32_t tw = tb.right - tb.left;
    const int32_t th = tb.bottom - tb.top;
    // An empty tile would make the remainders below divide by zero.
    if (tw <= 0 || th <= 0)
        return;
    const uint8_t* tile_base = qt_gworld_base(tile);
    const int32_t tile_row = qt_gworld_row_bytes(tile);
    const int16_t depth = qt_gworld_depth(tile);
    uint8_t* base = qt_gworld_base(world);
    const int32_t row = qt_gworld_row_bytes(world);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)])
                continue;
            uint8_t* out = base + static_cast<ptrdiff_t>(y) * row + x * 4;
            // The remainder repeats the tile: with a tile 64 rows high, row 70 of the buffer reads
            // tile row 6.
            const uint8_t* in = tile_base + static_cast<ptrdiff_t>(y % th) * tile_row;
            if (depth == 32) {
                std::memcpy(out, in + (x % tw) * 4, 4);
            } else {
                // 16 bits: big-endian x-R5-G5-B5.
                const uint16_t v = static_cast<uint16_t>(in[(x % tw) * 2] << 8 | in[(x % tw) * 2 + 1]);
                // Widens 5 bits to 8 by repeating the top bits in the low ones, so the full range
                // is reached: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132, and 0 stays 0.
                const auto five = [](uint16_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
                out[0] = 0xFF;
                out[1] = five((v >> 10) & 31);
                out[2] = five((v >> 5) & 31);
                out[3] = five(v & 31);
            }
        }
    }
}

// Fills the rectangle spanned by the two end points, both included and in either order, so it
// gives a line only when the points share a row or a column.
void line(qt_gworld world, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const qt_rgb_color& c)
{
    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            put_pixel(world, x, y, c);
}

// A sunken bevel: grey along the left and top edges, white along the right and bottom.
void bevel(qt_gworld world, const qt_rect& r)
{
    line(world, r.left, r.top, r.right - 1, r.top, bevel_grey);
    line(world, r.left, r.top, r.left, r.bottom - 1, bevel_grey);
    // White is drawn last, so the top-right and bottom-left corner pixels, which both colours
    // touch, end up white.
    line(world, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, white);
    line(world, r.right - 1, r.top, r.right - 1, r.bottom - 1, white);
}

int32_t colour_scheme()
{
    const int32_t scheme = g_prefs.u8(prefs_at_theme);
    // Any stored value other than 2 counts as scheme 1, so the picture number built from it is
    // 7001 or 7002.
    return scheme == 2 ? 2 : 1;
}

void copy_masked(qt_gworld from, qt_gworld to, const std::vector<uint8_t>& mask, int32_t width, int32_t height)
{
    const qt_rect tb = qt_gworld_bounds(to);
    // The copy is clipped to the target, whose size may differ from the buffer's. The mask is
    // still indexed with the full width, since that is the length of its rows.
    const int32_t w = std::min(width, tb.right - tb.left);
    const int32_t h = std::min(height, tb.bottom - tb.top);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = qt_gworld_base(from) + static_cast<ptrdiff_t>(y) * qt_gworld_row_bytes(from);
        uint8_t* out = qt_gworld_base(to) + static_cast<ptrdiff_t>(y) * qt_gworld_row_bytes(to);
        for (int32_t x = 0; x < w; ++x)
            if (mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)])
                std::memcpy(out + x * 4, in + x * 4, 4);
    }
}

// Returns a pointer into the text after its last slash or backslash: the whole text when there is
// none, an empty string when it ends in one.
const char* file_name_part(const char* text)
{
    const char* name = text;
    for (const char* c = text; *c; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    return name;
}

}  // namespace

const win_res_row* win_res_find(int32_t resource_id)
{
    for (const win_res_row* row = win_res_table; row->resource_id != -1; ++row)
        if (row->resource_id == resource_id)
            return row;
    return nullptr;
}

// Clears the pane list, the tile and the MDI children's state; the window records and the kept
// windows are left alone.
void win_layer_init()
{
    layer_state& l = layer();
    l.pattern_count = 0;
    qt_dispose_gworld(std::exchange(l.tile, nullptr));
    win_mdi_children_reset();
}

window_record* win_layer_attach(w32_hwnd native, int32_t width, int32_t height)
{
    auto record = std::make_unique<window_record>();
    record->native = native;
    window_record* r = record.get();
    layer().records.push_back(std::move(record));
    // The user data must be set before the port is made, because win_layer_resize_port finds the
    // record through it.
    w32_set_user_data(native, reinterpret_cast<intptr_t>(r));
    w32_rect client{};
    // The real client area decides the size of the port; the caller's width and height serve only
    // when it cannot be read or is empty. If no port can be made the record is still returned,
    // with a null port.
    if (w32_get_client_rect(native, &client) && client.right > 0 && client.bottom > 0)
        win_layer_resize_port(native, client.right, client.bottom);
    else
        win_layer_resize_port(native, width, height);
    return r;
}

// Cuts the tie between window and record in both directions. The record itself and its port stay
// in the list until win_dispose, and win_native_of gives null for it from then on.
void win_layer_detach(w32_hwnd native)
{
    if (window_record* r = win_record_of(native))
        r->native = nullptr;
    w32_set_user_data(native, 0);
}

void win_layer_resize_port(w32_hwnd native, int32_t width, int32_t height)
{
    window_record* r = win_record_of(native);
    // A refused size leaves the present port in use. The limit is checked before the sizes are
    // narrowed to 16 bits for the rectangle.
    if (!r || width <= 0 || height <= 0 || width > placement_limit || height > placement_limit)
        return;
    const qt_rect now = r->port ? qt_gworld_bounds(r->port) : qt_rect{};
    // An unchanged size keeps the port and what is drawn in it; any other size starts from a blank
    // white one, without copying the old content.
    if (r->port && now.right - now.left == width && now.bottom - now.top == height)
        return;
    const qt_rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    qt_gworld port = nullptr;
    if (qt_new_gworld(&port, 32, &bounds, nullptr, 0) != 0)
        return;
    qt_lock_pixels(port);
    const qt_gworld current = qt_get_gworld();
    qt_set_gworld(port);
    qt_rgb_back_color(white);
    qt_erase_rect(bounds);
    // If the old port was current, the new one takes its place before the old is disposed, so the
    // current port never points at freed memory. With no current port and no earlier port both
    // sides are null, and the new port becomes current.
    qt_set_gworld(current == r->port ? port : current);
    qt_dispose_gworld(std::exchange(r->port, port));
}

window_record* win_record_of(w32_hwnd native)
{
    if (!w32_is_window(native))
        return nullptr;
    auto* r = reinterpret_cast<window_record*>(w32_get_user_data(native));
    // The user data is only compared, not followed, until it matches an owned record; a window
    // whose user data means something else therefore gives null.
    for (const auto& owned : layer().records)
        if (owned.get() == r)
            return r;
    return nullptr;
}

namespace {

// Floating windows stay in front of the others, as a floating window does on screen.
std::vector<window_record*> window_list()
{
    std::vector<window_record*> list;
    for (const auto& owned : layer().records)
        list.push_back(owned.get());
    // The partition is stable, so floating windows come first and both groups keep their order of
    // creation.
    std::stable_partition(list.begin(), list.end(),
                          [](const window_record* w) { return w->window_kind == win_kind_floating; });
    return list;
}

}  // namespace

window_record* win_first_window()
{
    const std::vector<window_record*> list = window_list();
    return list.empty() ? nullptr : list.front();
}

// The list is built afresh on each call and the window looked up in it. A window that has been
// disposed of is no longer found and gives null, so a loop that disposes of windows must fetch the
// next one first.
window_record* win_next_window(window_record* window)
{
    const std::vector<window_record*> list = window_list();
    const auto at = std::find(list.begin(), list.end(), window);
    return at == list.end() || at + 1 == list.end() ? nullptr : *(at + 1);
}

// Only a record of this layer is read: a pointer the layer never made has no native window.
w32_hwnd win_native_of(window_record* window)
{
    if (!window)
        return nullptr;
    for (const auto& owned : layer().records)
        if (owned.get() == window)
            return w32_is_window(window->native) ? window->native : nullptr;
    return nullptr;
}

int16_t win_create(int32_t kind, int32_t resource_id, bool show, int16_t x, int16_t y, win_routine draw_proc,
                   win_routine close_proc, window_record** out_window)
{
    const win_res_row* row = win_res_find(resource_id);
    // The result is 0 here as well as on success, and out_window is not written on this path. A
    // caller that wants to know whether a window was made should set its pointer to null
    // beforehand.
    if (!row || (row->closable && !close_proc))
        return 0;
    int32_t left = x;
    int32_t top = y;
    // Only -1 in both coordinates skips the clamp and passes the pair on unchanged; -1 in just one
    // of them is an ordinary position.
    if (!(x == -1 && y == -1)) {
        // A remembered corner may come from a larger screen or a damaged file: the window is
        // moved so that it lies inside the client area, within reach.
        w32_rect client{};
        win_mdi_client_rect(&client);
        placement_clamp_child(&left, &top, row->width, row->height, client.right, client.bottom);
    }
    w32_hwnd native = win_mdi_create_child(draw_proc, close_proc, row->width, row->height, left, top, show,
                                           row->title, row->class_index, row->closable, resource_id);
    window_record* window = win_record_of(native);
    if (out_window)
        *out_window = window;
    if (!window)
        return 0;
    window->resource_id = resource_id;
    // The batch window gets its own height and width as both ends of the limits.
    if (kind == window_kind_batch)
        win_process_set_size_limits(row->height, row->height, row->width, row->width);
    if (show)
        w32_show_window(native, SW_SHOWNORMAL);
    qt_set_gworld(window->port);
    generic_window_activator(window);
    set_window_kind(window, kind);
    return 0;
}

int16_t win_create_ahead(int32_t kind, int32_t resource_id, int16_t x, int16_t y, win_routine draw_proc,
                         win_routine close_proc, window_record** out_window)
{
    // The flag is on only while this one window is made, so later calls of win_create are not
    // affected. The window is created without being shown.
    win_mdi_make_ahead(true);
    const int16_t result = win_create(kind, resource_id, false, x, y, draw_proc, close_proc, out_window);
    win_mdi_make_ahead(false);
    return result;
}

void win_dispose(window_record* window)
{
    if (!window)
        return;
    // The current port must be let go before it is disposed below, or later drawing would go into
    // freed memory.
    if (qt_get_gworld() == window->port) {
        app_window_forget(window);
        qt_set_gworld(nullptr);
    }
    w32_hwnd native = win_native_of(window);
    if (native)
        ditem_dispose_window(native);
    auto& kept = layer().kept;
    const auto was_kept = std::find_if(kept.begin(), kept.end(), [window](const kept_window& k) { return k.window == window; });
    // win_keep_hidden has already run the deactivator for a window on the kept list, so such a
    // window only leaves the list here.
    if (was_kept != kept.end())
        kept.erase(was_kept);
    else
        generic_window_deactivator(window);
    // While the program is quitting the native window is only hidden, not destroyed.
    if (native && !g_app.quit)
        w32_destroy_window(native);
    else if (native)
        w32_show_window(native, SW_HIDE);
    // A native window that lives on must not keep the old pointer: a later record could be
    // allocated at the same address and be taken for this window's.
    if (native)
        w32_set_user_data(native, 0);
    auto& records = layer().records;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->get() == window) {
            qt_dispose_gworld(window->port);
            records.erase(it);
            break;
        }
    }
}

void win_close_all()
{
    // Goes down from the last slot and reads each slot anew, so slots emptied by an earlier close
    // are skipped. app_window_moved comes first, while the window still exists.
    for (int i = window_table_size - 1; i >= 0; --i) {
        window_record* w = window_table()[i].window;
        if (!w)
            continue;
        app_window_moved(w);
        app_window_close(w);
    }
    // The list is moved out before the loop because win_dispose searches and changes the layer's
    // own list, which must not happen to the one being walked.
    for (const kept_window& k : std::exchange(layer().kept, {})) {
        if (k.forget)
            k.forget();
        win_dispose(k.window);
    }
}

// Parks a window instead of destroying it: the record, the port and the native window all live on
// for win_take_kept. False means there was no native window, and nothing has changed.
bool win_keep_hidden(window_record* window, win_routine forget)
{
    w32_hwnd native = win_native_of(window);
    if (!native)
        return false;
    // No port is left current for a window that is out of sight, so stray drawing cannot land in
    // it.
    if (qt_get_gworld() == window->port)
        qt_set_gworld(nullptr);
    // Back to its resource's size while it still shows: a hidden window hears of a new size
    // only when it shows again, after its owner has laid it out for the old one.
    w32_placement p{};
    if (const win_res_row* row = win_res_find(window->resource_id); row && w32_get_window_placement(native, &p))
        w32_move_window(native, p.normal.left, p.normal.top, row->width, row->height, false);
    generic_window_deactivator(window);
    win_mdi_keep_hidden(native);
    layer().kept.push_back(kept_window{window, forget});
    return true;
}

bool win_take_kept(window_record* window, int32_t kind, int16_t x, int16_t y)
{
    auto& kept = layer().kept;
    const auto at = std::find_if(kept.begin(), kept.end(), [window](const kept_window& k) { return k.window == window; });
    if (at == kept.end())
        return false;
    // The entry goes first, whatever follows: the window is either shown again or disposed of. In
    // the second case the result is false and the caller's pointer is dead.
    kept.erase(at);
    w32_hwnd native = win_native_of(window);
    const win_res_row* row = win_res_find(window->resource_id);
    if (!native || !row) {
        win_dispose(window);
        return false;
    }
    // Its size came back when it was kept: only its place is set again.
    int32_t left = x;
    int32_t top = y;
    w32_rect client{};
    win_mdi_client_rect(&client);
    // The screen or the main window may have changed size since the window was parked, so the
    // place is clamped again as in win_create.
    placement_clamp_child(&left, &top, row->width, row->height, client.right, client.bottom);
    w32_move_window(native, left, top, row->width, row->height, false);
    win_mdi_show_kept(native);
    qt_set_gworld(window->port);
    generic_window_activator(window);
    set_window_kind(window, kind);
    return true;
}

void win_show(window_record* window)
{
    // SW_SHOWNORMAL also restores a minimized or maximized window, while SW_SHOW leaves its state
    // as it is; only the settings window is restored.
    if (w32_hwnd native = win_native_of(window))
        w32_show_window(native, native == app_settings_hwnd() ? SW_SHOWNORMAL : SW_SHOW);
}

void win_select(window_record* window)
{
    // Shown first, then made the active child, so selecting a hidden window also brings it into
    // view.
    win_show(window);
    if (w32_hwnd native = win_native_of(window))
        win_mdi_select_child(native);
}

void win_show_front(window_record* window)
{
    win_select(window);
}

void win_hide(window_record* window)
{
    if (w32_hwnd native = win_native_of(window))
        w32_show_window(native, SW_HIDE);
}

bool win_is_front(window_record* window)
{
    w32_hwnd native = win_native_of(window);
    return native && win_is_active_child(native);
}

bool win_is_visible(window_record* window)
{
    w32_hwnd native = win_native_of(window);
    return native && w32_is_window_visible(native);
}

void win_set_title(window_record* window, const char* text)
{
    w32_hwnd native = win_native_of(window);
    if (!native || !text)
        return;
    std::string title = file_name_part(text);
    // A shorter name means the text held a path. For the input window "jobs/demo" becomes
    // "Project: demo", while plain "demo" stays as it is; other windows show just the name.
    if (title.size() != std::strlen(text) && native == app_input_hwnd())
        title = "Project: " + title;
    if (title.size() > 255)
        title.resize(255);
    w32_set_window_text(native, title.c_str());
    win_list_update();
}

void win_get_title(window_record* window, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    // Emptied first, so the caller gets a valid empty string when the window is gone.
    buffer[0] = '\0';
    if (w32_hwnd native = win_native_of(window))
        w32_get_window_text(native, buffer, size);
}

void win_size(window_record* window, int16_t width, int16_t height, bool redraw)
{
    w32_hwnd native = win_native_of(window);
    if (!native || width <= 0 || height <= 0)
        return;
    w32_placement p{};
    w32_rect client{};
    if (!w32_get_window_placement(native, &p) || !w32_get_client_rect(native, &client))
        return;
    // The decoration round the content keeps its size.
    const int32_t extra_w = (p.normal.right - p.normal.left) - client.right;
    const int32_t extra_h = (p.normal.bottom - p.normal.top) - client.bottom;
    w32_move_window(native, p.normal.left, p.normal.top, width + extra_w, height + extra_h, redraw);
}

qt_rect win_port_rect(window_record* window)
{
    return window && window->port ? qt_gworld_bounds(window->port) : qt_rect{};
}

void win_flush(window_record* window)
{
    w32_hwnd native = win_native_of(window);
    if (!native || !window->port)
        return;
    const qt_rect b = qt_gworld_bounds(window->port);
    w32_set_window_image(native, qt_gworld_base(window->port), qt_gworld_row_bytes(window->port), b.right - b.left,
                         b.bottom - b.top);
}

void win_flush_rects(window_record* window, const qt_rect* rects, int32_t count)
{
    w32_hwnd native = win_native_of(window);
    if (!native || !window->port || count < 0)
        return;
    const qt_rect b = qt_gworld_bounds(window->port);
    std::vector<w32_rect> parts;
    parts.reserve(size_t(count));
    // The rectangles come in port coordinates and are shifted so that the port's top-left corner
    // is (0, 0), as the image itself starts there.
    for (int32_t i = 0; i < count; ++i)
        parts.push_back(w32_rect{rects[i].left - b.left, rects[i].top - b.top, rects[i].right - b.left,
                                 rects[i].bottom - b.top});
    w32_set_window_image_parts(native, qt_gworld_base(window->port), qt_gworld_row_bytes(window->port),
                               b.right - b.left, b.bottom - b.top, parts.data(), int32_t(parts.size()));
}

void win_invalidate(window_record* window, bool erase)
{
    w32_hwnd native = win_native_of(window);
    if (!native)
        return;
    // Erases the port itself, not the screen; the caller's current port is put back afterwards.
    if (erase && window->port) {
        const qt_gworld saved = qt_get_gworld();
        qt_set_gworld(window->port);
        qt_erase_rect(qt_gworld_bounds(window->port));
        qt_set_gworld(saved);
    }
    w32_invalidate(native);
}

void win_invalidate_rect(window_record* window, const qt_rect&)
{
    // The whole window is drawn again on every paint; invalidating a part asks for that paint.
    if (w32_hwnd native = win_native_of(window))
        w32_invalidate(native);
}

void win_erase_rect(window_record* window, const qt_rect& rect, bool invalidate)
{
    // Needs only the port, so the erase also works on a record whose native window is gone; the
    // invalidation then does nothing.
    if (!window || !window->port)
        return;
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(window->port);
    qt_erase_rect(rect);
    qt_set_gworld(saved);
    if (invalidate)
        win_invalidate_rect(window, rect);
}

void win_pattern_clear()
{
    layer().pattern_count = 0;
}

// Adds a pane the background must leave free, in coordinates that start at the port's top-left
// corner. A full list returns -1 and stays unchanged.
int16_t win_pattern_add_rect(const qt_rect& rect, bool framed)
{
    layer_state& l = layer();
    if (l.pattern_count >= win_pattern_max)
        return -1;
    l.patterns[l.pattern_count++] = pattern_entry{rect, framed};
    return 0;
}

int16_t win_pattern_count()
{
    return layer().pattern_count;
}

// The background composed in one buffer and copied out round the panes in one pass: nothing
// reaches the window before the copy, and the panes are never painted over.
int16_t win_pattern_draw(window_record* window, win_draw_into draw_proc)
{
    if (!window || !window->port)
        return -50;
    const qt_rect bounds = qt_gworld_bounds(window->port);
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    qt_gworld buffer = nullptr;
    // The buffer takes the port's bounds, so draw_proc can use the same coordinates as in the
    // window. -50 above means no port; an error here is passed on with the window untouched.
    if (int16_t error = qt_new_gworld(&buffer, 32, &bounds, nullptr, 0))
        return error;
    qt_lock_pixels(buffer);
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(buffer);
    const std::vector<uint8_t> mask = background_mask(width, height);
    layer_state& l = layer();
    // Without a tile picture the background is plain grey, so a missing resource does not stop the
    // drawing.
    if (gworld_from_picture(&l.tile, static_cast<int16_t>(7000 + colour_scheme())) == 0 && l.tile)
        tile_masked(buffer, l.tile, mask, width, height);
    else
        fill_masked(buffer, mask, width, height, background_grey);
    for (int16_t i = 0; i < l.pattern_count; ++i) {
        if (!l.patterns[i].framed)
            continue;
        qt_rect r = l.patterns[i].rect;
        // Two bevels, one outside the other. A pane with top and left 10, bottom 50 and right 60
        // gets lines on rows 9 and 49 and columns 9 and 59, then on rows 8 and 50 and columns 8
        // and 60.
        r.top = static_cast<int16_t>(r.top - 1);
        r.left = static_cast<int16_t>(r.left - 1);
        bevel(buffer, r);
        r = qt_rect{static_cast<int16_t>(r.top - 1), static_cast<int16_t>(r.left - 1),
                    static_cast<int16_t>(r.bottom + 1), static_cast<int16_t>(r.right + 1)};
        bevel(buffer, r);
    }
    qt_rgb_fore_color(black);
    if (draw_proc)
        draw_proc(buffer);
    // The mask applies again here, so whatever the bevels or draw_proc put inside a pane stays in
    // the buffer.
    copy_masked(buffer, window->port, mask, width, height);
    // The caller's port is current again before the buffer is disposed of.
    qt_set_gworld(saved);
    qt_dispose_gworld(buffer);
    win_flush(window);
    return 0;
}

int16_t win_pattern_paint(window_record* window, win_draw_into draw_proc)
{
    return win_pattern_draw(window, draw_proc);
}

void win_apply_color_scheme()
{
    // The old scheme's tile is dropped before any window is told to repaint, so the next
    // background draw asks for the picture of the new scheme.
    qt_dispose_gworld(std::exchange(layer().tile, nullptr));
    for (w32_hwnd native : {app_settings_hwnd(), app_batch_hwnd(), app_wizard_hwnd(), app_input_hwnd(),
                            app_output_hwnd(), app_events_hwnd()})
        if (window_record* r = win_record_of(native))
            win_invalidate(r, true);
}
