#include "app/remote/app_remote.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/app_movie_commands.h"
#include "app/commands/app_remote_commands.h"
#include "app/commands/app_source_commands.h"
#include "batch/batch_queue.h"
#include "platform/toolbox/tb_files.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

bool is_atom(uintptr_t value)
{
    return value >= 0xC000 && value <= 0xFFFF;
}

// A text argument: false (and the atom deleted all the same) when it cannot be read.
bool text_of(uintptr_t value, std::string* out)
{
    char buffer[remote_text_size];
    if (!is_atom(value) || remote_get_atom_string(static_cast<w32_atom>(value), buffer, sizeof buffer) != 0)
        return false;
    *out = buffer;
    return true;
}

// A path sent length-prefixed: its first byte is the length of what follows.
bool path_of(uintptr_t value, std::string* out)
{
    std::string text;
    if (!text_of(value, &text) || text.empty())
        return false;
    const size_t length = static_cast<unsigned char>(text[0]);
    if (length == 0 || length != text.size() - 1)
        return false;
    *out = text.substr(1);
    return true;
}

// The controller names its window as "class\ntitle" in an atom (a window of this process may
// give its handle instead).
w32_hwnd controller_of(uintptr_t value)
{
    if (value == 0)
        return nullptr;
    if (!is_atom(value)) {
        auto* hwnd = reinterpret_cast<w32_hwnd>(value);
        return w32_is_window(hwnd) ? hwnd : nullptr;
    }
    std::string text;
    if (!text_of(value, &text))
        return nullptr;
    const size_t cut = text.find('\n');
    if (cut == std::string::npos || cut == 0)
        return nullptr;
    return w32_find_window(text.substr(0, cut).c_str(), text.substr(cut + 1).c_str());
}


// A command with one text argument; none when the argument is 0 and the command has a form
// without one.
template <typename Run, typename RunWithout>
void with_text(uintptr_t value, bool prefixed, Run run, RunWithout without)
{
    if (value == 0) {
        without();
        return;
    }
    std::string text;
    if (prefixed ? path_of(value, &text) : text_of(value, &text))
        run(text);
}

void none() {}

// The file and the optional setting name of messages 1378 and 1380.
bool file_and_setting(w32_wparam wparam, w32_lparam lparam, std::string* file, std::string* setting)
{
    const bool file_read = text_of(wparam, file);
    const bool setting_read = lparam == 0 || text_of(static_cast<uintptr_t>(lparam), setting);
    return file_read && setting_read;
}


}  // namespace

int16_t remote_get_atom_string(w32_atom atom, char* buffer, int32_t size)
{
    if (atom == 0 || !buffer || size <= 0)
        return -1;
    const std::string text = w32_global_atom_text(atom);
    w32_global_delete_atom(atom);
    if (text.empty() || text.size() >= static_cast<size_t>(size))
        return -1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

w32_lresult remote_control_dispatch(uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    const auto lp = static_cast<uintptr_t>(lparam);
    switch (message) {
    case 1367:
        with_text(wparam, true, [](const std::string& path) { cmd_open_batch(path.c_str()); },
                  [] { cmd_open_batch(nullptr); });
        break;
    case 1368: with_text(wparam, false, [](const std::string&) { cmd_open(); }, [] { cmd_open(); }); break;
    case 1369: cmd_open_sequence(); break;
    case 1370: cmd_close_window(); break;
    case 1371: cmd_flatten_movies(); break;
    case 1372: app_close_source(); break;
    case 1373: {
        // The path is optional (the open dialog asks); lParam's bits 0x10 and 0x01 are the
        // media layer's two values, in that order.
        const auto flag = static_cast<uint8_t>((lp & 0x10) != 0);
        const auto value = static_cast<int32_t>(lp & 0x01);
        with_text(wparam, true,
                  [flag, value](const std::string& path) {
                      tb_fsspec file{};
                      if (tb_make_fsspec_path(path.c_str(), &file) == 0)
                          cmd_open_media_fsspec(&file, flag, value);
                  },
                  [flag, value] { cmd_open_media_fsspec(nullptr, flag, value); });
        break;
    }
    case 1374:
        with_text(wparam, true,
                  [](const std::string& path) {
                      tb_fsspec file{};
                      if (tb_make_fsspec_path(path.c_str(), &file) == 0)
                          cmd_file_noop(&file);
                  },
                  none);
        break;
    case 1375: cmd_set_status(""); break;
    case 1376: cmd_select_all(); break;
    case 1377: cmd_select_none(); break;
    case 1378:
    case 1380: {
        std::string file, setting;
        if (!file_and_setting(wparam, lparam, &file, &setting))
            break;
        if (message == 1378)
            cmd_find_entry(file.c_str(), lparam ? setting.c_str() : nullptr);
        else
            cmd_add_file(file.c_str(), lparam ? setting.c_str() : nullptr, "");
        break;
    }
    case 1379: cmd_remove_selected(wparam != 0); break;
    case 1382: with_text(wparam, false, [](const std::string& text) { cmd_set_status(text.c_str()); }, none); break;
    case 1383: with_text(wparam, false, [](const std::string& url) { cmd_set_server_url_1(url.c_str()); }, none); break;
    case 1384: with_text(wparam, false, [](const std::string& url) { cmd_set_server_url_3(url.c_str()); }, none); break;
    case 1385: with_text(wparam, false, [](const std::string& url) { cmd_set_server_url_2(url.c_str()); }, none); break;
    case 1386:
        with_text(wparam, false, [](const std::string& name) { cmd_select_by_setting(name.c_str()); }, none);
        break;
    case 1387:
        with_text(wparam, true,
                  [](const std::string& path) { cmd_choose_default_destination(path.c_str()); }, none);
        break;
    case 1388: cmd_start(); break;
    case 1389:
        // A Stop that closes a running job ends the program once the job has closed.
        if (!app_is_idle())
            app_request_stop(false);
        break;
    case 1391: cmd_save_log(); break;
    case 1392: cmd_save_color_table(); break;
    case 1393: app_request_stop(wparam != 0); break;
    case 1394: cmd_specify_settings(); break;
    case 1395: app_set_quiet(); break;
    case 1396: app_clear_quiet(); break;
    case msg_register_controller:
        remote_set_controller(controller_of(wparam), (lp & 0xFF) != 0);
        break;
    case 1398: cmd_open_nle(app_handover_fsspec(true)); break;
    case 1399: cmd_open_nle(app_handover_fsspec(false)); break;
    default:
        // 1381 and 1390 do nothing. An atom they carry is dropped.
        if (is_atom(wparam))
            w32_global_delete_atom(static_cast<w32_atom>(wparam));
        break;
    }
    return 0;
}

