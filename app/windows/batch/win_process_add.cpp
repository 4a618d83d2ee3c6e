#include "app/windows/batch/win_process_add.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_alerts.h"
#include "app/services/app_cmdline_state.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_cursor.h"
#include "app/windows/batch/win_process_presets.h"
#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "controls/batch_list.h"
#include "controls/shell_dialogs.h"
#include "engine/process_state.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/win/w32_file_drop.h"
#include "platform/win/w32_menus.h"
#include "platform/win/w32_open_files.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int16_t add_preview_width = 433;
constexpr int16_t add_preview_height = 160;
// A row of the list in list mode 2 is 38 pixels high; its option tags start 55 in.
constexpr int16_t thumbnail_width = 48;
constexpr int16_t thumbnail_height = 36;
constexpr uint32_t batch_file_type = 0x42744348;  // 'BtCH'
constexpr uint16_t invisible_flag = 0x4000;

// One drop's or one handed-over file's buffers.
struct drop_buffers {
    std::string path;
    std::string setting;
    std::string destination;
};
drop_buffers g_drop;
window_record* g_drag_window = nullptr;
bool g_drag_over = false;
// A conversion cancelled earlier: later entries are not converted until the next full pass.
bool g_conversion_cancelled = false;
std::chrono::milliseconds g_progress_delay{1000};

// Shows the new rows and the window's areas.
void show_rows()
{
    win_process_list_rows();
}

bool batch_window_exists()
{
    return win_process_window() != nullptr;
}

// A picture of pixels: big-endian width and height, then red, green and blue a pixel.
bool picture_size(tb_handle picture, int32_t* width, int32_t* height)
{
    if (!picture)
        return false;
    const int64_t size = tb_get_handle_size(picture);
    if (size < 4)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(*picture);
    *width = (p[0] << 8) | p[1];
    *height = (p[2] << 8) | p[3];
    return *width > 0 && *height > 0 && size >= 4 + int64_t(*width) * *height * 3;
}

// A progress step of a long pass, told to a test's hook, shown to a person, or left out when
// nobody can see it: true when cancelled.
class pass_progress {
public:
    pass_progress(std::string text, int32_t maximum) : text_(std::move(text)), maximum_(maximum) {}
    ~pass_progress() { close(); }

    bool step(int32_t position)
    {
        int32_t answer = 0;
        if (w32_modal_hook_answer("progress", text_.c_str(), "Zentrel VO", uint32_t(position), &answer))
            return answer == IDCANCEL;
        if (w32_nobody_to_answer())
            return false;
        if (!shown_) {
            shown_ = progress_dialog_show(text_.c_str(), int16_t(std::min<int32_t>(maximum_, INT16_MAX))) == 0;
            if (!shown_)
                return false;
        }
        return progress_dialog_update(position);
    }

    void close()
    {
        if (shown_)
            progress_dialog_close();
        shown_ = false;
    }

private:
    std::string text_;
    int32_t maximum_;
    bool shown_ = false;
};

// Holds the batch file's writes for a whole drop or Add Files: each entry is kept in memory as
// it is added, and the list with every entry's records is written once when the hold ends, on
// every way out (a file passed over, a cancel, an error that leaves early). Writing the file
// for every entry would cost a flush of the disk each.
class held_batch_writes {
public:
    held_batch_writes() { batch_begin_bulk(); }
    held_batch_writes(const held_batch_writes&) = delete;
    held_batch_writes& operator=(const held_batch_writes&) = delete;
    ~held_batch_writes() { release(); }

    // Writes what was held now: 0, or the write's error, told (the entries stay in the list).
    int16_t release()
    {
        if (!held_)
            return 0;
        held_ = false;
        const int16_t error = batch_end_bulk();
        if (error)
            batch_report(error, 2509);
        return error;
    }

private:
    bool held_ = true;
};

// Adds one file as a drop does, from the drop buffers, with analysis asked for.
int16_t add_from_buffers()
{
    if (g_drop.path.empty())
        return 0;
    tb_fsspec file_ref{};
    // A path is taken as it is: a symbolic link resolves by itself, and "clips.lnk" is a name.
    int16_t error = tb_make_fsspec_path(g_drop.path.c_str(), &file_ref);
    if (error == 0) {
        const bool ready = !g_drop.setting.empty();
        error = batch_add_movie(file_ref, g_drop.setting.c_str(), g_drop.destination.c_str(),
                                ready ? batch_ready : batch_no_setting, true);
    }
    if (error == 0) {
        win_process_select_none();
        if (batch_window().select_row)
            batch_window().select_row(int16_t(g_batch.count() - 1));
    }
    win_process_update_btns();
    hi_set_busy_cursor(1);
    return error;
}

// The preview's frame on the window, drawn twice to take it away.
void draw_drag_frame()
{
    if (!g_drag_window || !g_drag_window->port)
        return;
    const qt_rect r = win_process_shown_preview();
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const std::vector<gdi_point> corners = {{int16_t(r.top - 2), int16_t(r.left - 2)},
                                            {int16_t(r.bottom + 2), int16_t(r.right + 2)}};
    gdi_xor_frame_shape(g_drag_window->port, 0, corners, 0);
    win_flush(g_drag_window);
}

void drag_over(w32_hwnd, bool over, void*)
{
    if (over == g_drag_over)
        return;
    g_drag_over = over;
    draw_drag_frame();
}

void dropped(w32_hwnd, const std::vector<std::string>& paths, void*)
{
    win_event_process(11, reinterpret_cast<intptr_t>(&paths), 0, 0);
}

// The window's slot 11: the dropped files, as the window layer hands them over.
void on_process_drop_files(intptr_t files, intptr_t, intptr_t)
{
    const auto* paths = reinterpret_cast<const std::vector<std::string>*>(files);
    if (!paths)
        return;
    if (win_process_drop_files(*paths, "") == -2)
        w32_beep();
}

// The slot the batch calls for an entry added with analysis asked for.
void analyze_item(int16_t index)
{
    tb_fsspec file_ref{};
    if (index >= 0 && index < g_batch.count())
        win_process_analyze_entry(file_ref, index);
}

int16_t add_single_and_show(const char* path, const char* setting, const char* destination)
{
    const int16_t error = wprh_WV_AddSingleFile(path, setting, destination);
    show_rows();
    return error;
}

// The fitted rectangle of a source in bounds.
win_rect fitted(int32_t width, int32_t height, int32_t bound_width, int32_t bound_height)
{
    win_rect bounds{0, 0, int16_t(bound_height), int16_t(bound_width)};
    win_process_fit_rect(win_rect{0, 0, int16_t(std::min(height, 32767)), int16_t(std::min(width, 32767))}, &bounds);
    return bounds;
}

// Scales packed RGB into a new picture of `w` x `h` (each target pixel the source pixel at
// its centre).
tb_handle scaled_picture(const uint8_t* rgb, int32_t width, int32_t height, int32_t w, int32_t h)
{
    tb_handle block = tb_new_handle(4 + int64_t(w) * h * 3);
    if (!block)
        return nullptr;
    auto* p = reinterpret_cast<uint8_t*>(*block);
    p[0] = uint8_t(w >> 8);
    p[1] = uint8_t(w);
    p[2] = uint8_t(h >> 8);
    p[3] = uint8_t(h);
    p += 4;
    for (int32_t y = 0; y < h; ++y) {
        const int64_t sy = (int64_t(y) * 2 + 1) * height / (int64_t(h) * 2);
        for (int32_t x = 0; x < w; ++x) {
            const int64_t sx = (int64_t(x) * 2 + 1) * width / (int64_t(w) * 2);
            std::memcpy(p, rgb + (sy * width + sx) * 3, 3);
            p += 3;
        }
    }
    return block;
}

bool make_fitted_preview(const uint8_t* rgb, int32_t width, int32_t height, tb_handle* picture, int32_t bound_width,
                         int32_t bound_height)
{
    if (!rgb || !picture || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return false;
    const win_rect fit = fitted(width, height, bound_width, bound_height);
    if (fit.right <= 0 || fit.bottom <= 0)
        return false;
    tb_handle made = scaled_picture(rgb, width, height, fit.right, fit.bottom);
    if (!made)
        return false;
    if (*picture)
        tb_dispose_handle(*picture);
    *picture = made;
    win_process_picture_rect = kx_rect{0, 0, fit.bottom, fit.right};
    return true;
}

}  // namespace

win_process_add_services& win_process_add_environment()
{
    static win_process_add_services services;
    return services;
}

std::string win_process_filter_text(bool event_streams, bool media, bool images, bool short_images)
{
    std::vector<std::string> pieces;
    if (images && short_images)
        pieces.push_back("Image Files_*.bmp;*.jpg;*.pict;*.pct;*.pic;*.psd");
    if (media)
        pieces.push_back("Media Files_*.mov;*.qt;*.avi;*.wav;*.aif;*.aiff;*.dv;*.mp3;*.mpg");
    if (images && !short_images)
        pieces.push_back("Image Files_*.bmp;*.gif;*.jpg;*.pct;*.pic;*.pict;*.png;*.psd;*.qtif;*.tif;*.tiff");
    if (event_streams)
        pieces.push_back("KXES Files_*.kxes");
    pieces.push_back("All Files (*.*)_*.*__");
    std::string text;
    for (const std::string& piece : pieces)
        text += (text.empty() ? "" : "_") + piece;
    return text;
}

void win_process_choose_files(const std::vector<std::string>& paths)
{
    std::string buffer;
    if (paths.size() == 1) {
        buffer = paths.front();
    } else if (!paths.empty()) {
        // The folder the paths share, then each path under it.
        std::string folder = paths.front().substr(0, paths.front().find_last_of('/') + 1);
        for (const std::string& path : paths)
            while (!folder.empty() && path.compare(0, folder.size(), folder) != 0)
                folder.resize(folder.find_last_of('/', folder.size() - 2) + 1);
        buffer = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        for (const std::string& path : paths)
            buffer += std::string(1, '\0') + path.substr(folder.size());
    }
    buffer += std::string(2, '\0');
    win_process_set_selected_files(buffer.data(), int32_t(buffer.size()));
}

void win_process_keep_folder(const std::string& folder)
{
    // A path the field cannot hold whole is not kept: a cut one would name another folder.
    if (folder.empty() || folder.size() >= prefs_open_folder_size)
        return;
    g_prefs.set_text(prefs_at_open_folder, prefs_open_folder_size, folder.c_str());
}

bool win_process_get_open_files(win_open_reply* reply, const char* title, bool event_streams, bool media, bool images,
                                bool short_images, bool multiple)
{
    win_process_set_selected_files(nullptr, 0);
    const std::string filter = win_process_filter_text(event_streams, media, images, short_images);
    std::vector<std::string> chosen;
    const bool good = w32_get_open_file_names(app_frame_window(), title, filter.c_str(), g_prefs.text(prefs_at_open_folder),
                                              multiple, &chosen);
    if (good) {
        win_process_choose_files(chosen);
        // The folder the first file is in, whole.
        const std::string& first = chosen.front();
        win_process_keep_folder(first.substr(0, first.find_last_of('/') + 1));
    }
    if (reply) {
        *reply = win_open_reply{};
        reply->good = good;
        if (good)
            tb_make_fsspec_path(chosen.front().c_str(), &reply->file_ref);
    }
    return good;
}

int16_t win_process_add()
{
    if (!batch_window_exists())
        return 0;
    // A running batch cannot be replaced: nothing is asked, nothing changes.
    if (process_is_busy()) {
        w32_beep();
        return 0;
    }
    if (g_batch.count() >= batch_max_items) {
        hi_note_res(2001);
        return 0;
    }
    hi_set_busy_cursor(1);
    win_open_reply reply;
    if (!win_process_get_open_files(&reply, text_res_get(812), false, true, true, false, true))
        return -1;
    win_process_draw_controls();
    if (g_batch.count() > 0)
        win_process_clear();
    int16_t error = 0;
    const int32_t count = win_process_count_selected_files();
    held_batch_writes held;
    for (int32_t n = 1; n <= count; ++n) {
        std::vector<char> path(4096 + 1024 * 16);
        error = win_process_get_selected_file(n, path.data(), int32_t(path.size()));
        tb_fsspec file_ref{};
        if (error == 0)
            error = tb_make_fsspec_path(path.data(), &file_ref);
        if (error == 0)
            error = batch_add_movie(file_ref, "", "", batch_no_setting, true);
        if (error != 0)
            continue;  // passed over; the others are still added
        hi_set_busy_cursor(1);
    }
    if (int16_t written = held.release())
        error = written;
    show_rows();
    w32_trace_line(("batch add files: " + std::to_string(count) + " chosen, " + std::to_string(g_batch.count()) +
                    " entries")
                       .c_str());
    return error;
}

void win_process_set_drop_file(const char* path, const char* setting, const char* destination)
{
    g_drop.path = path ? path : "";
    g_drop.setting = setting ? setting : "";
    g_drop.destination = destination ? destination : "";
}

int16_t win_proc_rcv_start()
{
    g_drop = drop_buffers{};
    win_process_clear();
    return 0;
}

int16_t win_proc_rcv_hW()
{
    return add_from_buffers();
}

int16_t win_proc_rcv_end()
{
    if (g_batch.res_refnum > 0)
        batch_write_list();
    if (win_process_add_environment().new_source)
        win_process_add_environment().new_source();
    if (process_get_state() == process_idle_state && win_process_add_environment().sort_list)
        win_process_add_environment().sort_list();
    return 0;
}

int16_t win_process_drop_files(const std::vector<std::string>& paths, const char* setting)
{
    // Refused before anything changes: the batch of a running job stays as it is.
    if (process_is_busy())
        return -2;
    win_proc_rcv_start();
    held_batch_writes held;
    pass_progress progress(text_res_get(1993), int32_t(paths.size()));
    int16_t result = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        win_process_set_drop_file(paths[i].c_str(), setting, "");
        result = win_proc_rcv_hW();
        if (result != 0)
            std::fprintf(stderr, "dropped file not added (error %d): %s\n", result, paths[i].c_str());
        // Cancelled: the files added so far stay, the rest are not added.
        if (progress.step(int32_t(i + 1)))
            break;
    }
    progress.close();
    // The list's sort at the end takes the selection from the rows shown: the new ones first.
    show_rows();
    win_proc_rcv_end();
    if (int16_t written = held.release())
        result = written;
    // For a desktop test: what reached the window.
    w32_trace_line(("batch drop of " + std::to_string(paths.size()) + " files, " + std::to_string(g_batch.count()) +
                    " entries")
                       .c_str());
    g_drop = drop_buffers{};
    show_rows();
    return result;
}

int16_t wprh_WV_AddSingleFile(const char* path, const char* setting, const char* destination)
{
    if (!path || !*path)
        return -43;
    win_process_set_drop_file(path, setting, destination);
    const int16_t error = add_from_buffers();
    if (error == 0)
        batch_write_list();
    g_drop = drop_buffers{};
    return error;
}

// Whether the tall rows' previews can ever be seen: not in a copy with no screen running a
// "file" job in a batch of its own, which ends with the job. There the preview would cost a
// decoded picture (a sound-only job's too) that nothing shows.
namespace {
bool previews_seen()
{
    return app_user_present() || app_cmdline_current().temp_batch.empty();
}
}  // namespace

int16_t win_process_analyze_entry(const tb_fsspec&, int16_t index)
{
    if (index < 0 || index >= g_batch.count())
        return 0;
    batch_entry& entry = g_batch.entries[size_t(index)];
    if (entry.preview_picture)
        tb_dispose_handle(entry.preview_picture);
    entry.preview_picture = nullptr;
    entry.preview_kind = 0;
    if (g_prefs.i16(prefs_at_list_mode) != 2 || !entry.adapter || !previews_seen())
        return 0;
    kx_rect bounds{};
    entry.adapter->get_bounds(&bounds);
    if (bounds.right <= bounds.left && entry.adapter->analyze() == 0)
        entry.adapter->get_bounds(&bounds);
    const win_rect fit = fitted(std::max(bounds.right - bounds.left, 1), std::max(bounds.bottom - bounds.top, 1),
                                add_preview_width, add_preview_height);
    const kx_rect saved = win_process_picture_rect;
    win_process_picture_rect = kx_rect{0, 0, std::max<int16_t>(fit.bottom, 1), std::max<int16_t>(fit.right, 1)};
    tb_handle picture = nullptr;
    const uint8_t kind = entry.adapter->get_preview_picture(&picture);
    win_process_picture_rect = saved;
    entry.preview_picture = picture;
    entry.preview_kind = kind;
    if (std::getenv("ZENTREL_BATCH_TRACE"))
        w32_trace_line(("batch preview of item " + std::to_string(index) + " made").c_str());
    return 0;
}

bool win_process_analyze_all()
{
    hi_set_busy_cursor(0);
    const auto start = std::chrono::steady_clock::now();
    char text[256] = "";
    std::snprintf(text, sizeof text, text_res_get(1992), int(g_batch.count()));
    pass_progress progress(text, g_batch.count());
    bool showing = false;
    for (int16_t i = 0; i < g_batch.count(); ++i) {
        // The dialog comes only for a pass that lasts: from the first entry past one second.
        if (!showing && std::chrono::steady_clock::now() - start >= g_progress_delay)
            showing = true;
        if (showing && progress.step(i)) {
            progress.close();
            hi_set_arrow_cursor();
            return true;
        }
        tb_fsspec file_ref{};
        if (!g_batch.entries[size_t(i)].preview_picture && batch_get_item_fsspec(i, &file_ref, 0, true) == 0)
            win_process_analyze_entry(file_ref, i);
    }
    g_conversion_cancelled = false;
    progress.close();
    batch_show_status("");
    hi_set_arrow_cursor();
    return false;
}

void win_process_set_progress_delay(int32_t milliseconds)
{
    g_progress_delay = std::chrono::milliseconds(std::max(0, milliseconds));
}

bool win_process_make_preview(const uint8_t* rgb, int32_t width, int32_t height, tb_handle* picture)
{
    return make_fitted_preview(rgb, width, height, picture, add_preview_width, add_preview_height);
}

bool win_process_make_preview_bounded(const uint8_t* rgb, int32_t width, int32_t height, tb_handle* picture,
                                      int32_t bound_width, int32_t bound_height)
{
    return make_fitted_preview(rgb, width, height, picture, bound_width, bound_height);
}

bool win_process_thumbnail(int32_t row, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height)
{
    if (row < 0 || row >= g_batch.count() || !pixels || !width || !height)
        return false;
    const batch_entry& entry = g_batch.entries[size_t(row)];
    if (entry.preview_kind != 1 && entry.preview_kind != 4)
        return false;
    int32_t w = 0;
    int32_t h = 0;
    if (!picture_size(entry.preview_picture, &w, &h))
        return false;
    // Fitted into the tall row, left of the option tags.
    const win_rect fit = fitted(w, h, thumbnail_width, thumbnail_height);
    if (fit.right <= 0 || fit.bottom <= 0)
        return false;
    const auto* rgb = reinterpret_cast<const uint8_t*>(*entry.preview_picture) + 4;
    pixels->resize(size_t(fit.right) * size_t(fit.bottom));
    for (int32_t y = 0; y < fit.bottom; ++y) {
        const int64_t sy = (int64_t(y) * 2 + 1) * h / (int64_t(fit.bottom) * 2);
        for (int32_t x = 0; x < fit.right; ++x) {
            const int64_t sx = (int64_t(x) * 2 + 1) * w / (int64_t(fit.right) * 2);
            const uint8_t* p = rgb + (sy * w + sx) * 3;
            (*pixels)[size_t(y) * size_t(fit.right) + size_t(x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    *width = fit.right;
    *height = fit.bottom;
    return true;
}

bool win_process_hide_batch_files(const win_file_info& info)
{
    return info.type == batch_file_type || (info.finder_flags & invisible_flag) != 0;
}

void win_process_install_drag(window_record* window)
{
    win_set_button_proc(11, on_process_drop_files);
    win_process_attach_drag(window);
}

void win_process_attach_drag(window_record* window)
{
    if (!window || !hi_has_drag_manager())
        return;
    static const w32_drop_target target{drag_over, dropped, nullptr};
    g_drag_window = window;
    w32_set_drop_target(win_native_of(window), &target);
}

void win_process_detach_drag(window_record* window)
{
    if (!window)
        return;
    if (g_drag_over)
        drag_over(nullptr, false, nullptr);
    w32_set_drop_target(win_native_of(window), nullptr);
    if (g_drag_window == window)
        g_drag_window = nullptr;
    win_set_button_proc(11, nullptr);
}

bool win_process_drag_over()
{
    return g_drag_over;
}

void win_process_add_install()
{
    win_process_add_environment().new_source = win_process_vo_new_source;
    win_process_add_environment().sort_list = [] { win_proc_list_sort(); };
    batch_window().analyze_item = analyze_item;
    batch_list_hooks().thumbnail = win_process_thumbnail;
    qv_sam_preview().make_preview = [](const uint8_t* rgb, int32_t width, int32_t height, int32_t bound_width,
                                       int32_t bound_height, tb_handle* picture) {
        return bound_width > 0 && bound_height > 0
                   ? win_process_make_preview_bounded(rgb, width, height, picture, bound_width, bound_height)
                   : win_process_make_preview(rgb, width, height, picture);
    };
    app_batch_ops ops = app_batch();
    ops.add_file = add_single_and_show;
    ops.add_files = win_process_add;
    app_batch_ops_install(ops);
}
