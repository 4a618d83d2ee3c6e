// Joining an alternates group: each item's movie renamed after its conditions and moved into
// the group folder's local or streaming folder, the master reference movie with its default
// movie, the web page and the read-me.
#include "engine/quicktime/multi_movie.h"

#include "base/error_hook.h"
#include "base/text.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/quicktime/qt_output.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_current.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int16_t msg_spec = 1525;
constexpr int16_t msg_master = 1526;
constexpr int16_t msg_folder = 2516;
constexpr const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789!@#$^&()-_+=`~[]{}|<>";

// The answer follows whichever settings are current, so an item's settings have to be loaded
// before its options are asked for.
bool current_option(uint8_t group, uint8_t item) { return settings_option_is_on(0, group, item); }

tb_ostype code_at(const tb_ostype* formats, int index) { return formats[index]; }

// At most `bytes` bytes of the text, never splitting a UTF-8 character.
std::string cut_utf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes) return text;
    // text[end] is the first byte dropped. If it is a continuation byte, the cut falls inside a
    // character, and end steps back to that character's lead byte. Cutting 61 C3 A9 to 2 bytes
    // finds A9 at index 2, steps back to C3 at index 1 and keeps only 61.
    size_t end = bytes;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool path_exists(const fs::path& path)
{
    std::error_code ec;
    // The link itself is looked at, not its target, so a name held by a dangling link still counts
    // as taken.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Moves a file (with its resource companion) to `to`; an existing file there is never
// replaced. 0 or the file manager's error.
int16_t move_file(const std::string& from, const std::string& to)
{
    tb_fsspec fss{};
    if (int16_t rc = tb_make_fsspec_path(from.c_str(), &fss)) return rc;
    // The target is passed as a length-prefixed string. One byte holds the length, so 255 bytes is
    // the longest path that fits the 256-byte buffer.
    if (to.size() > 255) return -37;
    unsigned char target[256];
    target[0] = uint8_t(to.size());
    std::memcpy(target + 1, to.data(), to.size());
    return tb_rename(&fss, target, false);
}

int16_t make_movie_folder(const fs::path& path)
{
    tb_fsspec fss{};
    const int16_t rc = tb_make_fsspec_path(path.c_str(), &fss);
    // -43 (not found) is the expected answer for a folder about to be made. Other errors are
    // reported here, under a different message than a failed creation.
    if (rc != 0 && rc != -43) return process_report(rc, msg_spec);
    int32_t id = 0;
    if (int16_t made = tb_dir_create(&fss, &id)) return process_report(made, msg_folder);
    return 0;
}

int16_t remove_folder(const fs::path& path)
{
    std::error_code ec;
    // Removing a folder that is not there sets no error and counts as success. Only an empty
    // folder can be removed this way; one that still holds a file stays and gives -47.
    return fs::remove(path, ec) || !ec ? int16_t(0) : int16_t(-47);
}

// The group's folders, made while the first item is joined.
struct group_folders {
    fs::path group, scratch, local, streaming;
};

}  // namespace

char multi_movie_letter(int32_t position)
{
    // Position 0 gives 'a', 25 gives 'z' and 26 gives '0'. A negative position or one past the end
    // of the list gives 'a'.
    return position >= 0 && size_t(position) < std::strlen(letters) ? letters[position] : 'a';
}

// Takes nine codes in three groups of three: 0 to 2 are checked as video codecs, 3 to 5 as sound
// codecs and 6 to 8 as media types. A single code outside its list makes the answer false.
bool multi_movie_basic_codecs(const tb_ostype* formats)
{
    static const tb_ostype video[] = {tb_fourcc("cvid"), tb_fourcc("jpeg"), tb_fourcc("raw "), tb_fourcc("rle "),
                                      tb_fourcc("rpza"), tb_fourcc("smc "), tb_fourcc("yuv2")};
    static const tb_ostype sound[] = {tb_fourcc("NONE"), tb_fourcc("ima4"), tb_fourcc("raw "), tb_fourcc("sowt"),
                                      tb_fourcc("twos")};
    static const tb_ostype other[] = {tb_fourcc("soun"), tb_fourcc("text"), tb_fourcc("vide")};
    const auto one_of = [](tb_ostype code, const auto& list) {
        // A zero code is an unused slot and passes.
        return code == 0 || std::find(std::begin(list), std::end(list), code) != std::end(list);
    };
    for (int i = 0; i < 3; ++i) {
        if (!one_of(code_at(formats, i), video) || !one_of(code_at(formats, 3 + i), sound) ||
            !one_of(code_at(formats, 6 + i), other)) {
            return false;
        }
    }
    return true;
}

// Fills one alternate's conditions from the current settings, so the item's settings must be
// loaded first. A condition that is switched off gets the value 0, except where the fallback
// option below supplies one.
void multi_movie_read_conditions(const tb_ostype* formats, multi_movie_alternate* a)
{
    const settings_record& s = g_settings_current;
    a->video_codec = code_at(formats, 0);
    a->sound_codec = code_at(formats, 3);
    a->mpeg = 0;
    for (int i = 6; i < 9; ++i) {
        if (code_at(formats, i) == tb_fourcc("MPEG")) a->mpeg = tb_fourcc("MPEG");
    }
    // The fallback alternate is given a rate and a quality condition even when its settings lack
    // them. With the rate off, or a speed that maps to 0, it gets rate_on and 1400. A quality of 0
    // keeps its value, but the condition is switched on.
    const bool fallback = current_option(10, 8);
    a->rate_on = current_option(10, 1);
    a->data_rate = a->rate_on ? multi_movie_rate_of_speed(s.output_quicktime_alternate_connection_speed) : 0;
    if (fallback && a->data_rate == 0) {
        a->rate_on = true;
        a->data_rate = 1400;
    }
    a->language_on = current_option(10, 2);
    a->language = a->language_on ? int16_t(s.output_quicktime_alternate_language_name) : int16_t(0);
    a->platform_on = current_option(10, 3);
    const int32_t os = s.output_quicktime_alternate_platform_operating_system;
    // Only systems 1 and 2 are kept. Another value becomes 0 while platform_on stays set, and the
    // read-me then prints the label with no system after it.
    a->platform = a->platform_on && (os == 1 || os == 2) ? os : 0;
    a->quality_on = current_option(10, 4);
    a->quality = a->quality_on ? int16_t(s.output_quicktime_alternate_quality_value) : int16_t(0);
    if (fallback && a->quality == 0) a->quality_on = true;
    a->processor_on = current_option(10, 5);
    a->processor_speed = a->processor_on ? s.output_quicktime_alternate_processor_speed : int16_t(0);
    a->version_on = current_option(10, 6);
    a->version = a->version_on ? s.output_quicktime_alternate_version_number : 0;
    a->streaming_on = current_option(1, 15);
    a->server.clear();
    if (a->streaming_on) {
        char prefix[1024];
        media_server_url_prefix(prefix, sizeof prefix, s.output_format);
        a->server = prefix;
    }
    // Streaming needs both the option and a server prefix that starts with "rtsp". With another
    // kind of server streaming_on is true but streaming is false, and the movie goes to the local
    // folder. An empty prefix simply compares unequal.
    a->streaming = a->streaming_on && a->server.compare(0, 4, "rtsp") == 0;
    a->data_ref_type = tb_fourcc("url ");
}

namespace {

int16_t default_choice()
{
    // Without the hook the choice is 3, for which multi_movie_find_default looks for no item.
    return engine_ui().default_movie_choice ? engine_ui().default_movie_choice() : int16_t(3);
}

bool read_item(int32_t index, engine_group_item* item)
{
    return engine_batch().group_item && engine_batch().group_item(index, item);
}

int16_t load_setting(int32_t index, const engine_group_item& item)
{
    return settings_load_for_item(index, item.setting_name.c_str());
}

// The group folder (base, or base and a two-digit number when taken) beside the output and
// the empty master movie in it.
int16_t make_master_file(const std::string& source_name, const std::string& output_path, group_folders* folders)
{
    std::string base = fs::path(source_name).stem().string();
    // The characters are made safe in place in a zero-terminated buffer, and the result is read
    // back as a C string.
    std::vector<char> safe(base.begin(), base.end());
    safe.push_back(0);
    path_make_safe_chars(safe.data());
    base = safe.data();
    const fs::path parent = fs::path(output_path).parent_path();
    std::string folder = cut_utf8(base, 26);
    // Each number is added to the freshly cut base, so digits do not pile up. If "Clip" is taken,
    // "Clip01" is tried next, then "Clip02", up to "Clip98"; if that is taken as well, the join
    // fails with -1.
    for (int n = 1; path_exists(parent / folder); ++n) {
        if (n >= 99) return -1;
        char number[4];
        std::snprintf(number, sizeof number, "%.2d", n);
        folder = cut_utf8(base, 26) + number;
    }
    folders->group = parent / folder;
    if (int16_t rc = make_movie_folder(folders->group)) return rc;
    // The paths are stored in the group's state before the master file is created, so
    // multi_movie_make can find and remove it after a failure.
    g_multi_movie.group_folder = folders->group.string();
    g_multi_movie.folder_name = folder;
    // The 22 bytes of base and the nine of "_MSTR.mov" make at most 31. join_items cuts exactly
    // those nine off again to get the base back, so the two must change together.
    g_multi_movie.master_path = (folders->group / (cut_utf8(base, 22) + "_MSTR.mov")).string();
    FILE* f = std::fopen(g_multi_movie.master_path.c_str(), "wb");
    if (!f || std::fclose(f) != 0) return process_report(-36, msg_master);
    return 0;
}

// The alternate's file name: the master's base, its rate's text, a letter when another
// alternate of its rate came before it (always one at rate 0) and "_S" when it streams.
std::string alternate_name(const std::string& base, int32_t current)
{
    const std::vector<multi_movie_alternate>& all = g_multi_movie.alternates;
    const multi_movie_alternate& a = all[size_t(current)];
    // Counts the alternates of the same rate that were joined earlier. A default item counts too,
    // although it does not use a name built here.
    int32_t before = 0;
    for (int32_t j = 0; j < current; ++j) before += all[size_t(j)].data_rate == a.data_rate;
    std::string letter;
    // At rate 0 the alternates get 'a', 'b', 'c' in turn. At 1400 the first gets no letter, the
    // second 'a' and the third 'b', because the rate's text already sets the first apart.
    if (a.data_rate == 0) {
        letter = multi_movie_letter(before);
    } else if (before > 0) {
        letter = multi_movie_letter(before - 1);
    }
    // The position in this table picks the text: 1400 uses 32000, 2800 uses 32001. A rate that is
    // not listed adds no text. The read-me has the same table with texts of its own.
    static const int32_t rates[] = {1400, 2800, 5600, 11200, 150000, 2147483647};
    std::string rate;
    for (int i = 0; i < 6; ++i) {
        if (a.data_rate == rates[i]) rate = engine_text(int16_t(32000 + i));
    }
    return base + "_" + rate + letter + (a.streaming ? "_S" : "") + ".mov";
}

void queue_upload(const std::string& path, int32_t item)
{
    // Without the hook, or when the path gives no file spec, the upload is left out and the join
    // goes on.
    tb_fsspec fss{};
    if (engine_batch().ftp_queue_add && tb_make_fsspec_path(path.c_str(), &fss) == 0) {
        engine_batch().ftp_queue_add(fss, int16_t(item));
    }
}

// A source without a file name (fed by a host application) is named "Export00" to "Export99",
// the first free one in the output's folder.
bool bridge_name(const std::string& output_path, std::string* name)
{
    // The name is only looked for, not reserved: nothing is created here.
    const fs::path parent = fs::path(output_path).parent_path();
    for (int n = 0; n < 100; ++n) {
        char candidate[16];
        std::snprintf(candidate, sizeof candidate, "Export%02d", n);
        if (!path_exists(parent / candidate)) {
            *name = candidate;
            return true;
        }
    }
    return false;
}

struct group_flags {
    bool loop = false, controller = false, autoplay = false;
};

}  // namespace

int16_t multi_movie_qtif_to_movie(const std::string& path)
{
    // A QuickTime image file: an image description atom and the picture's data atom.
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return -43;
    // Checked before the whole file is read into memory; more than 1 GiB is refused.
    if (size > (uintmax_t(1) << 30)) return -2003;
    std::vector<uint8_t> file(static_cast<size_t>(size));
    FILE* f = std::fopen(path.c_str(), "rb");
    const bool read = f && std::fread(file.data(), 1, file.size(), f) == file.size();
    if (f) std::fclose(f);
    if (!read) return -36;
    std::vector<uint8_t> description, data;
    // Each atom starts with a 32-bit big-endian size that counts its own 8-byte header, then the
    // type. An atom of size 20 at offset 0 has its content in bytes 8 to 19, and the next one
    // starts at 20. Fewer than 8 bytes left at the end are ignored.
    for (size_t at = 0; at + 8 <= file.size();) {
        const uint32_t atom = get_be32(&file[at]);
        // A size below 8 could not cover the header, and 0 would keep the loop in place. A size
        // beyond the rest of the file would read past the buffer.
        if (atom < 8 || atom > file.size() - at) return -2003;
        const tb_ostype type = get_be32(&file[at + 4]);
        if (type == tb_fourcc("idsc")) description.assign(file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + atom));
        if (type == tb_fourcc("idat")) data.assign(file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + atom));
        at += atom;
    }
    if (description.empty() || data.empty()) return -2003;
    // The file has been read whole and closed by now, so the movie can be made under the same path
    // from the two copies in memory.
    return qt_make_image_movie_file(path, data, description);
}

int16_t multi_movie_find_default(int32_t first, int32_t last, int32_t* out)
{
    *out = -1;
    const int16_t choice = default_choice();
    // For other choices *out stays -1 with no error, and multi_movie_make then has a default movie
    // made.
    if (choice != 1 && choice != 2) return 0;
    int64_t best = 0;
    for (int32_t i = first; i <= last; ++i) {
        engine_group_item item;
        if (!read_item(i, &item)) return -1;
        // Each item's settings replace the current ones, and those of the last item looked at
        // remain. join_items therefore loads them again.
        if (int16_t rc = load_setting(i, item)) return rc;
        // An item cannot be the default if it has the streaming option, asks for a version, or
        // uses a codec outside the basic lists.
        if (current_option(1, 15) || current_option(10, 6) || !multi_movie_basic_codecs(item.output_formats)) continue;
        // An item marked as the fallback wins at once, whatever the scores so far.
        if (current_option(10, 8)) {
            *out = i;
            return 0;
        }
        const settings_record& s = g_settings_current;
        // The lowest score wins, so the item with the fewest demands is taken. A platform above 1
        // adds 1000, a language 100, each speed step 10, and quality 10 less its value. Speed 3
        // with quality 2 gives 30 + 8 = 38 and beats a language condition alone at 100. An item
        // without conditions scores 0.
        const int64_t score = 1000 * int64_t(current_option(10, 3) && s.output_quicktime_alternate_platform_operating_system > 1) +
                              100 * int64_t(current_option(10, 2)) +
                              10 * int64_t(current_option(10, 1) ? s.output_quicktime_alternate_connection_speed : 0) +
                              (current_option(10, 4) ? 10 - s.output_quicktime_alternate_quality_value : 0);
        // Strictly less, so among equal scores the first item stays.
        if (*out < 0 || score < best) {
            *out = i;
            best = score;
        }
    }
    return 0;
}

int16_t multi_movie_write_readme()
{
    const multi_movie_state_rec& m = g_multi_movie;
    const std::string end = "\r\n";
    const std::string master_name = fs::path(m.master_path).filename().string();
    // With a folder of their own, the streaming movies' addresses get the master's base as an
    // extra step. multi_movie_make creates that folder later from the same function, and the two
    // must agree.
    const bool own_folder = engine_ui().alternates_own_folder && engine_ui().alternates_own_folder();
    const std::string folder = own_folder ? multi_movie_master_base(master_name) + "/" : std::string();
    // Each block holds the whole group, however many alternates it has.
    std::string local = text_res_fill(14002, {master_name}) + end + end;
    std::string streaming;
    const auto line = [&](std::string& block, int16_t label, const std::string& value) {
        block += engine_text(label) + " " + value + end;
    };
    static const int32_t rates[] = {1400, 2800, 5600, 11200, 150000, 2147483647};
    for (const multi_movie_alternate& a : m.alternates) {
        std::string& block = a.streaming ? streaming : local;
        block += text_res_fill(23119, {a.name}) + end;
        if (a.rate_on) {
            std::string rate;
            for (int i = 0; i < 6; ++i) {
                if (a.data_rate == rates[i]) rate = engine_text(int16_t(14011 + i));
            }
            line(block, 14010, rate);
        }
        if (a.language_on) {
            block += cut_utf8(engine_text(14017), 64) + " " + cut_utf8(engine_text(int16_t(10000 + a.language)), 64) + end;
        }
        if (a.platform_on) line(block, 14003, a.platform == 1 ? engine_text(14004) : a.platform == 2 ? engine_text(14005) : "");
        if (a.quality_on) line(block, 14006, std::to_string(a.quality));
        if (a.processor_on) line(block, 14007, std::to_string(a.processor_speed));
        if (a.version_on) line(block, 14008, std::to_string(a.version));
        if (a.streaming) line(block, 14009, a.server + folder + a.name);
        block += end;
    }
    std::string text = engine_text(14001) + end + end + local;
    // The streaming part, with its heading, appears only if some alternate streams.
    if (!streaming.empty()) text += end + end + end + engine_text(14000) + end + end + streaming;
    const std::string path = (fs::path(m.group_folder) / "ReadMe.txt").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write. An incomplete file is removed, and the error is reported here before -999 is
    // returned.
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
        std::remove(path.c_str());
        error_report_text(-36, "The read-me of the alternates group could not be written.");
        return -999;
    }
    tb_fsspec fss{};
    // The file's type and creator are an extra: if they cannot be set, the read-me still counts as
    // written.
    if (tb_make_fsspec_path(path.c_str(), &fss) == 0) tb_set_file_info(&fss, tb_fourcc("TEXT"), tb_fourcc("ttxt"));
    return 0;
}

namespace {

// What the items of a group leave for the steps after them.
struct join_context {
    group_folders folders;
    group_flags flags;
    int32_t ftp_item = -1;
    std::string base;
};

// Takes the items in order: loads the settings, records the conditions, then moves the output to
// its final folder under its new name. The first item also decides where the group folder lies and
// what it is called. A nonzero result stops the loop at that item.
int16_t join_items(int32_t first, int32_t last, int32_t default_index, join_context& c)
{
    multi_movie_state_rec& m = g_multi_movie;
    group_folders& folders = c.folders;
    group_flags& flags = c.flags;
    std::string& base = c.base;
    for (int32_t i = first; i <= last; ++i) {
        engine_group_item item;
        if (!read_item(i, &item) || item.output_path.empty()) return -1;
        std::string source_name = fs::path(item.source_path).filename().string();
        if (source_name.empty() && !bridge_name(item.output_path, &source_name)) return -1;
        if (i == first) {
            if (int16_t rc = make_master_file(source_name, item.output_path, &folders)) return rc;
            folders.scratch = folders.group / "PobrikTempFolder";
            folders.local = folders.group / engine_text(6026);
            folders.streaming = folders.group / engine_text(6027);
            for (const fs::path& folder : {folders.scratch, folders.local, folders.streaming}) {
                if (int16_t rc = make_movie_folder(folder)) return rc;
            }
            const std::string master_name = fs::path(m.master_path).filename().string();
            // Drops the nine characters of "_MSTR.mov", so "Clip_MSTR.mov" gives "Clip", and keeps
            // at most 19 bytes to leave room for the rate, letter and "_S".
            base = cut_utf8(master_name.substr(0, master_name.size() - 9), 19);
        }
        // Has to come before the options below, which are read from the current settings.
        if (int16_t rc = load_setting(i, item)) return rc;
        // The last item with an upload stands for the master when that is queued at the end.
        if (item.ftp) c.ftp_item = i;
        const settings_record& s = g_settings_current;
        // One page serves the whole group, so a flag set by one item stays set for all.
        if (current_option(1, 14)) {
            m.web_page = true;
            flags.loop |= s.output_create_html_loop != 0;
            flags.controller |= s.output_create_html_add_controller != 0;
            flags.autoplay |= s.output_create_html_autoplay != 0;
        }
        if (s.output_format == 105) {
            // Has to happen before the movie is opened below, since it turns the output into a
            // movie in place.
            if (int16_t rc = multi_movie_qtif_to_movie(item.output_path)) return rc;
        }
        qt_movie movie = nullptr;
        // The page takes the largest bottom and the largest right edge, which may come from
        // different movies. An output that does not open adds nothing and does not stop the join.
        if (qt_open_movie(item.output_path.c_str(), &movie) == 0) {
            const qt_rect box = qt_movie_box(movie);
            m.page.bottom = std::max(m.page.bottom, box.bottom);
            m.page.right = std::max(m.page.right, box.right);
            qt_dispose_movie(movie);
        }
        // The entry goes in before the name is made, because alternate_name looks up its rate and
        // streaming state in this list.
        m.alternates.emplace_back();
        m.current = int16_t(std::min<size_t>(m.alternates.size() - 1, INT16_MAX));
        multi_movie_alternate& a = m.alternates.back();
        multi_movie_read_conditions(item.output_formats, &a);
        // The default stays where it was written; its path is kept for the later steps and it is
        // listed under the master's name.
        if (i == default_index) {
            a.name = fs::path(m.master_path).filename().string();
            m.default_path = item.output_path;
            continue;
        }
        // Every item passes through the same scratch name, so each one has to be moved on before
        // the next arrives. This also leaves the folder empty for its removal at the end.
        const fs::path scratch = folders.scratch / base;
        if (move_file(item.output_path, scratch.string()) != 0) return -1;
        a.name = alternate_name(base, int32_t(m.alternates.size() - 1));
        const fs::path moved = (a.streaming ? folders.streaming : folders.local) / a.name;
        // A name taken already fails the join: nothing is ever replaced.
        if (move_file(scratch.string(), moved.string()) != 0) return -1;
        if (item.ftp) queue_upload(moved.string(), i);
    }

    return 0;
}

}  // namespace

int16_t multi_movie_make(int32_t first, int32_t last)
{
    if (last < first) return -1;
    int32_t default_index = -1;
    // Done before the group's state is reset and before files are made, so a failure here ends the
    // join with neither touched.
    if (int16_t rc = multi_movie_find_default(first, last, &default_index)) return rc;
    // The chosen picture survives a join; the rest of the state is the group's.
    const std::string picture = g_multi_movie.picture_path;
    multi_movie_init();
    g_multi_movie.picture_path = picture;
    multi_movie_state_rec& m = g_multi_movie;
    m.count = int16_t(std::min<int32_t>(last - first + 1, INT16_MAX));
    if (engine_ui().out_dispose_movie) engine_ui().out_dispose_movie();

    join_context c;
    if (int16_t rc = join_items(first, last, default_index, c)) {
        // The master made for the group is still empty: it goes with the failed join.
        if (!m.master_path.empty()) std::remove(m.master_path.c_str());
        return rc;
    }
    group_folders& folders = c.folders;
    // The order matters: the master is written first, a default is made only if no item was
    // chosen, and then the default is embedded.
    if (int16_t rc = multi_movie_write_master()) return rc;
    if (default_index < 0) {
        if (int16_t rc = multi_movie_make_default()) {
            std::remove(m.master_path.c_str());
            return rc;
        }
    }
    if (int16_t rc = multi_movie_embed_default()) return rc;

    std::string page;
    if (m.web_page) {
        settings_record& job = g_settings_process;
        // The flags gathered from all items replace the job's own, since the page stands for the
        // whole group.
        job.output_create_html_loop = c.flags.loop;
        job.output_create_html_add_controller = c.flags.controller;
        job.output_create_html_autoplay = c.flags.autoplay;
        // A page that cannot be written does not fail the join: its path is cleared and the move
        // below passes over it.
        if (current_option(1, 14) && qt_write_embed_page(m.master_path, &m.page, &page) != 0) page.clear();
        m.web_page = false;
    }
    if (int16_t rc = multi_movie_write_readme()) return rc;

    std::vector<std::string> to_local = {page, qt_output_state.poster_path};
    for (const std::string& file : to_local) {
        // Either path may be empty or name a file that is not there; both cases are skipped.
        if (!file.empty() && path_exists(file)) move_file(file, (folders.local / fs::path(file).filename()).string());
    }
    const std::string master = (folders.local / fs::path(m.master_path).filename()).string();
    if (int16_t rc = move_file(m.master_path, master)) return process_report(rc, msg_master);
    // The page was written from the old path, so the master moves only after that. The upload and
    // the folder name below use the new one.
    m.master_path = master;
    if (c.ftp_item >= 0) queue_upload(master, c.ftp_item);

    // Each item has left the scratch folder by now; a leftover file would make this fail with -47.
    if (int16_t rc = remove_folder(folders.scratch)) return rc;
    bool streaming = false;
    for (const multi_movie_alternate& a : m.alternates) streaming = streaming || a.streaming;
    // With no streaming alternate the folder made in advance is still empty and is removed.
    if (!streaming) return remove_folder(folders.streaming);
    if (!(engine_ui().alternates_own_folder && engine_ui().alternates_own_folder())) return 0;
    const fs::path own = folders.streaming / multi_movie_master_base(fs::path(m.master_path).filename().string());
    if (int16_t rc = make_movie_folder(own)) return rc;
    for (const multi_movie_alternate& a : m.alternates) {
        // An item chosen as default has the streaming option off, so it is not among those moved
        // here.
        if (a.streaming && move_file((folders.streaming / a.name).string(), (own / a.name).string()) != 0) return -1;
    }
    return 0;
}
