/*
 * Loads, upgrades, saves and releases a fixed-size preferences record, kept in memory as raw bytes
 * addressed by offset, with two variable-length blocks stored after it. prefs_init must run first,
 * because it fills in the g_file that loading and saving use. It tries prefs_load; if that fails,
 * it builds defaults, lays an older file's bytes over them, writes the result with prefs_update
 * and loads it again. A successful start therefore ends in prefs_load, with the resource side
 * open. Each block's handle goes with a length field inside the record, and prefs_close saves
 * before it releases them.
 */
#include "app/services/app_prefs.h"

#include "base/app_folder.h"
#include "base/fsspec.h"
#include "base/text_res.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

prefs_rec g_prefs = {};
tb_handle g_prefs_block1 = nullptr;
tb_handle g_prefs_block2 = nullptr;
int16_t g_prefs_res_ref = -1;
bool g_prefs_first_run = false;

namespace {

// Tried in this order by prefs_init, which stops at the first one that reads without error, so the
// preferred file must stay first.
constexpr const char* old_names[] = {"Zentrel VO 4.0.2 Prefs", "Zentrel VO 4.0 Prefs"};
// The older record ends with the Windows Media server text, 3221 + 1024 = 4245, so fields from
// offset 4246 on keep their defaults when an older file is read over them.
constexpr int32_t old_record_size = 4245;
constexpr const char* aside_suffix = ".unreadable";
constexpr int16_t err_newer_version = -2;

tb_fsspec g_file = {};

// Clears the handle and its length field together, so that a later prefs_update does not store a
// length with no block behind it.
void free_block(tb_handle* block, size_t length_at)
{
    if (*block)
        tb_dispose_handle(*block);
    *block = nullptr;
    g_prefs.set_u32(length_at, 0);
}

void free_blocks()
{
    free_block(&g_prefs_block1, prefs_at_block1_length);
    free_block(&g_prefs_block2, prefs_at_block2_length);
}

// Reads an attached block of the length stored at `length_at` from the file's position. A
// length the file cannot hold, or a block that cannot be had or read, is dropped.
void read_block(int16_t ref, size_t length_at, tb_handle* block, int32_t remaining)
{
    if (*block)
        tb_dispose_handle(*block);
    *block = nullptr;
    // The length comes from the record in memory, so read_record must have filled it before this
    // call.
    const uint32_t length = g_prefs.u32(length_at);
    if (length == 0)
        return;
    // A negative remainder counts as 0. With 100 bytes left, a length of 300 is dropped, and a
    // huge one such as 0xFFFFFFFF is refused before it is cast to a signed size.
    if (length > static_cast<uint32_t>(std::max<int32_t>(remaining, 0))) {
        g_prefs.set_u32(length_at, 0);
        return;
    }
    tb_handle h = tb_new_handle(static_cast<int32_t>(length));
    int32_t count = static_cast<int32_t>(length);
    // A short read counts as a failure too: a block is kept whole or not at all, and its length
    // goes to 0 with it.
    if (!h || tb_fs_read(ref, &count, *h) != 0 || count != static_cast<int32_t>(length)) {
        if (h)
            tb_dispose_handle(h);
        g_prefs.set_u32(length_at, 0);
        return;
    }
    *block = h;
}

// Asked again before each block, since reading the first one moves the position. With an end at
// 4840 and the position at 4540, 300 bytes are left.
int32_t bytes_left(int16_t ref, int32_t eof)
{
    int32_t position = 0;
    tb_get_fpos(ref, &position);
    return eof - position;
}

// Reads min(file size, size) bytes of the record from the start of the file.
int16_t read_record(int16_t ref, int32_t size, int32_t* eof)
{
    if (int16_t error = tb_get_eof(ref, eof))
        return error;
    // Record bytes past the end of a shorter file are not touched, so whatever g_prefs held there
    // before shows through.
    int32_t count = std::min(*eof, size);
    if (int16_t error = tb_set_fpos(ref, tb_from_start, 0))
        return error;
    return tb_fs_read(ref, &count, g_prefs.bytes);
}

// The steps add up from oldest to newest, and a later one may overwrite an earlier one: version
// 25000 gets list mode 1 and then 2, while version 40000 skips the chime step but gets the two
// after it.
void migrate()
{
    // Versions above 32767 read back negative as a signed 16-bit value: 50100 comes out as -15436
    // and would run every step without this cast.
    const int32_t version = static_cast<uint16_t>(g_prefs.i16(prefs_at_version));
    if (g_prefs.u8(prefs_at_rate_units) != 1 && g_prefs.u8(prefs_at_rate_units) != 2)
        g_prefs.set_u8(prefs_at_rate_units, 1);
    if (g_prefs.u8(prefs_at_source_format) < 1 || g_prefs.u8(prefs_at_source_format) > 4)
        g_prefs.set_u8(prefs_at_source_format, 1);
    if (version < 30000) {
        g_prefs.set_u8(prefs_at_info_panel, 1);
        g_prefs.set_i16(prefs_at_edit_method, 1);
        g_prefs.set_i16(prefs_at_list_mode, 1);
        g_prefs.set_i16(prefs_at_list_column, 1);
        g_prefs.set_i16(prefs_at_list_column_value, 2);
        g_prefs.set_u32(prefs_at_block1_length, 0);
        g_prefs.set_text(prefs_at_setting_name, prefs_setting_name_size, "");
    }
    if (version < 31000) {
        g_prefs.set_i16(prefs_at_fallback_choice, 2);
        g_prefs.set_u8(prefs_at_theme, 2);
        g_prefs.set_u8(prefs_at_load_into_memory, 0);
        g_prefs.set_u8(prefs_at_advanced_effects, 0);
    }
    if (version < 40000)
        g_prefs.set_u8(prefs_at_chime, 1);
    if (version < 50000) {
        g_prefs.set_u8(prefs_at_theme, 2);
        g_prefs.set_i16(prefs_at_list_mode, 2);
    }
    if (version < 50100) {
        g_prefs.set_u8(prefs_at_decode_method, 1);
        g_prefs.set_u8(prefs_at_auto_detect, 1);
        g_prefs.set_pos(prefs_at_event_pos, 50, 600);
    }
    g_prefs.set_u8(prefs_at_source_format, 2);
    // Marks the record as current, so that once it is written the next load reads its blocks and
    // does not migrate again.
    g_prefs.set_i16(prefs_at_version, prefs_version);
}

std::string documents_folder()
{
    const char* home = std::getenv("HOME");
    const std::string base = home && *home ? home : "/";
    const std::string documents = base + "/Documents";
    struct stat st = {};
    return stat(documents.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? documents : base;
}

std::string file_path()
{
    return std::string(reinterpret_cast<const char*>(g_file.name + 1), g_file.name[0]);
}

// Keeps a file the program cannot use beside it, so nothing the user had is lost.
bool keep_aside()
{
    const std::string aside = file_path() + aside_suffix;
    // The new name is stored behind a single length byte. The suffix takes 11 characters, so the
    // present name may have at most 244.
    if (aside.size() > 255)
        return false;
    unsigned char path[256];
    path[0] = static_cast<unsigned char>(aside.size());
    std::memcpy(path + 1, aside.data(), aside.size());
    return tb_rename(&g_file, path, true) == 0;
}

// A file whose resource side went missing (copied without its companion) gets an empty one
// rather than losing every preference.
void open_resource_side(int16_t* result)
{
    // Opening a resource file can change the current one, so the caller's is remembered here and
    // put back before any return.
    const int16_t previous = tb_res_current();
    int16_t ref = tb_res_open(&g_file, tb_perm_rdwr);
    if (ref <= 0 && (tb_res_error() == -39 || tb_res_error() == -43)) {
        tb_res_create(&g_file, tb_fourcc("Zen\xa8"), tb_fourcc("Pref"));
        ref = tb_res_open(&g_file, tb_perm_rdwr);
    }
    // Read before tb_res_use, which as another resource call could replace the error.
    const int16_t error = tb_res_error();
    if (previous > 0)
        tb_res_use(previous);
    // A side still missing after the attempt to create it becomes -1, which prefs_init handles
    // like a file that is no preferences file; other errors pass through unchanged.
    if (error != 0 && ref <= 0) {
        *result = error == -39 || error == -43 ? int16_t(-1) : error;
        return;
    }
    if (ref == 0 || ref == -1) {
        *result = -1;
        return;
    }
    g_prefs_res_ref = ref;
    *result = 0;
}

}  // namespace

int16_t prefs_rec::i16(size_t at) const
{
    return static_cast<int16_t>(get_le16(bytes + at));
}

// Takes 32 bits so that both signed fields and the unsigned version 50100 can be passed without a
// narrowing cast at the call.
void prefs_rec::set_i16(size_t at, int32_t v)
{
    put_le16(bytes + at, static_cast<uint32_t>(v));
}

uint32_t prefs_rec::u32(size_t at) const
{
    return get_le32(bytes + at);
}

void prefs_rec::set_u32(size_t at, uint32_t v)
{
    put_le32(bytes + at, v);
}

void prefs_rec::set_pos(size_t at, int16_t v, int16_t h)
{
    set_i16(at, v);
    set_i16(at + 2, h);
}

// Copies at most size - 1 characters and zeroes the rest, so the text is always terminated and
// nothing of a longer earlier one remains: "abc" in a 32-byte field is 3 bytes and 29 zeros. A
// null text empties the field; `size` must be at least 1.
void prefs_rec::set_text(size_t at, size_t size, const char* t)
{
    const size_t n = t ? std::min(std::strlen(t), size - 1) : 0;
    if (n)
        std::memcpy(bytes + at, t, n);
    std::memset(bytes + at + n, 0, size - n);
}

const tb_fsspec* prefs_file()
{
    return &g_file;
}

// Any number other than 1 or 2 gives the QuickTime field, not just 3.
size_t prefs_server_offset(int32_t which)
{
    switch (which) {
    case 1: return prefs_at_real_server;
    case 2: return prefs_at_wm_server;
    default: return prefs_at_qt_server;
    }
}

int16_t prefs_load()
{
    int16_t ref = 0;
    if (int16_t error = tb_open_df(&g_file, tb_perm_read, &ref))
        return error;
    // The magic and version are read into a local buffer first, so a newer file is refused before
    // g_prefs is changed.
    uint8_t head[6] = {};
    int32_t count = sizeof head;
    tb_fs_read(ref, &count, head);
    const uint16_t version = count == 6 ? get_le16(head + 4) : 0;
    if (version > prefs_version) {
        tb_fs_close(ref);
        return err_newer_version;
    }
    int32_t eof = 0;
    if (int16_t error = read_record(ref, static_cast<int32_t>(prefs_size), &eof)) {
        if (error != -39) {
            tb_fs_close(ref);
            return error;
        }
    }
    const bool current = version >= prefs_version;
    // The blocks start right after the record, where read_record has left the position. Without
    // the magic the length fields would be arbitrary bytes.
    if (current && get_le32(head) == prefs_magic) {
        read_block(ref, prefs_at_block1_length, &g_prefs_block1, bytes_left(ref, eof));
        read_block(ref, prefs_at_block2_length, &g_prefs_block2, bytes_left(ref, eof));
    }
    if (int16_t error = tb_fs_close(ref))
        return error;
    if (g_prefs.u32(prefs_at_magic) != prefs_magic)
        return -1;
    if (!current) {
        // The blocks of an older record were not read.
        g_prefs.set_u32(prefs_at_block1_length, 0);
        g_prefs.set_u32(prefs_at_block2_length, 0);
        migrate();
        // Saves the upgraded record at once, and before the resource side is opened.
        if (int16_t error = prefs_update())
            return error;
    }
    int16_t result = 0;
    open_resource_side(&result);
    if (result != 0)
        return result;
    // These three are forced after every successful load, whatever the file, the defaults or
    // migrate set; a theme of 2 from prefs_default becomes 1 here.
    g_prefs.set_u8(prefs_at_theme, 1);
    g_prefs.set_i16(prefs_at_edit_method, 2);
    g_prefs.set_i16(prefs_at_list_mode, 2);
    return 0;
}

int16_t prefs_read_old(const char* name, int32_t size)
{
    tb_fsspec old = {};
    if (int16_t error = prefs_file_spec(&old, name))
        return error;
    int16_t ref = 0;
    if (int16_t error = tb_open_df(&old, tb_perm_read, &ref))
        return error;
    int32_t eof = 0;
    int16_t error = read_record(ref, size, &eof);
    if (error == -39)
        error = 0;
    // Blocks are found from the end of the file: with an end at 4745 and lengths of 300 and 200
    // they start at 4245. The 64-bit sum keeps large lengths from wrapping, and a start at or
    // below 0 drops both blocks.
    const int64_t blocks_at = int64_t(eof) - g_prefs.u32(prefs_at_block1_length) - g_prefs.u32(prefs_at_block2_length);
    if (error == 0 && blocks_at > 0 && tb_set_fpos(ref, tb_from_start, static_cast<int32_t>(blocks_at)) == 0) {
        read_block(ref, prefs_at_block1_length, &g_prefs_block1, bytes_left(ref, eof));
        read_block(ref, prefs_at_block2_length, &g_prefs_block2, bytes_left(ref, eof));
    } else {
        free_blocks();
    }
    tb_fs_close(ref);
    return error;
}

// Also sets the first-run flag, which prefs_init leaves set even when an older file's values are
// then taken over.
void prefs_default()
{
    g_prefs_first_run = true;
    free_blocks();
    std::memset(g_prefs.bytes, 0, prefs_size);
    prefs_rec& p = g_prefs;
    p.set_u32(prefs_at_magic, prefs_magic);
    p.set_i16(prefs_at_version, prefs_version);
    p.set_pos(prefs_at_input_pos, 100, 10);
    p.set_pos(prefs_at_output_pos, 100, 320);
    p.set_pos(prefs_at_spare_pos, 60, 290);
    p.set_pos(prefs_at_wizard_pos, 140, 70);
    p.set_pos(prefs_at_settings_pos, 140, 70);
    p.set_pos(prefs_at_batch_pos, 45, 10);
    p.set_pos(prefs_at_preview_pos, 80, 40);
    p.set_u8(prefs_at_movie_pane, 1);
    p.set_u8(prefs_at_minimize_preview, 1);
    p.set_i16(prefs_at_output_layout, 50);
    p.set_u8(prefs_at_info_panel, 1);
    p.set_u8(prefs_at_news_check, 1);
    p.set_u8(prefs_at_theme, 2);
    p.set_i16(prefs_at_626, 1);
    p.set_i16(prefs_at_edit_method, 2);
    p.set_i16(prefs_at_list_mode, 2);
    p.set_i16(prefs_at_list_column, 1);
    p.set_i16(prefs_at_list_column_value, 2);
    p.set_u8(prefs_at_rate_units, 2);
    p.set_i16(prefs_at_fallback_choice, 2);
    p.set_i16(prefs_at_multirate_684, 2);
    p.set_i16(prefs_at_multirate_text_size, 12);
    p.set_i16(prefs_at_multirate_width, 240);
    p.set_i16(prefs_at_multirate_height, 180);
    // Copies the length byte and the text, at most 256 bytes, which is exactly the field's size.
    // Without the text resource the zeroed field reads as an empty string.
    if (const unsigned char* text = text_res_get_pstr(14018))
        std::memcpy(p.bytes + prefs_at_fallback_text, text, size_t(text[0]) + 1);
    p.set_i16(prefs_at_frame_show, 3);
    const int16_t widths[] = {200, 122, 100, 46, 100};
    for (size_t i = 0; i < 5; ++i)
        p.set_i16(prefs_at_column_widths + 2 * i, widths[i]);
    p.set_u8(prefs_at_chime, 1);
    p.set_text(prefs_at_open_folder, prefs_open_folder_size, documents_folder().c_str());
    p.set_u8(prefs_at_1168, 1);
    p.set_u8(prefs_at_preset_group, 164);
    p.set_u8(prefs_at_sorenson, 1);
    p.set_text(prefs_at_qt_server, prefs_server_size, "rtsp://");
    p.set_text(prefs_at_real_server, prefs_server_size, "rtsp://");
    p.set_text(prefs_at_wm_server, prefs_server_size, "mms://");
    p.set_pos(prefs_at_spare_pos_2, 75, 340);
    p.set_u8(prefs_at_source_format, 2);
    p.set_u8(prefs_at_decode_method, 1);
    p.set_u8(prefs_at_auto_detect, 1);
    p.set_pos(prefs_at_event_pos, 60, 500);
    tb_delete(&g_file);
}

int16_t prefs_update()
{
    int16_t ref = 0;
    int16_t error = tb_open_df(&g_file, tb_perm_rdwr, &ref);
    // The expected case after prefs_default has deleted the file: both sides are created and the
    // open is tried again.
    if (error == -43) {
        if ((error = tb_create(&g_file, tb_fourcc("Zen\xa8"), tb_fourcc("Pref"))) != 0)
            return error;
        const int16_t previous = tb_res_current();
        tb_res_create(&g_file, tb_fourcc("Zen\xa8"), tb_fourcc("Pref"));
        if (previous > 0)
            tb_res_use(previous);
        error = tb_open_df(&g_file, tb_perm_rdwr, &ref);
    }
    if (error)
        return error;
    int32_t count = static_cast<int32_t>(prefs_size);
    error = tb_set_fpos(ref, tb_from_start, 0);
    if (!error)
        error = tb_fs_write(ref, &count, g_prefs.bytes);
    if (error) {
        tb_fs_close(ref);
        return error;
    }
    // Write errors of the attached blocks are not reported: the record itself is safe.
    const struct { size_t at; tb_handle block; } blocks[] = {
        {prefs_at_block1_length, g_prefs_block1}, {prefs_at_block2_length, g_prefs_block2}};
    for (const auto& b : blocks) {
        const uint32_t length = g_prefs.u32(b.at);
        if (length == 0 || !b.block)
            continue;
        // The smaller of the two sizes is written, so the write cannot run past the end of the
        // block in memory.
        int32_t n = static_cast<int32_t>(std::min<uint32_t>(length, tb_get_handle_size(b.block)));
        tb_fs_write(ref, &n, *b.block);
    }
    error = tb_fs_close(ref);
    tb_flush_vol(g_file.vref);
    return error;
}

int16_t prefs_init(prefs_failure* failure, void (*notify)(const char* text))
{
    prefs_failure none;
    if (!failure)
        failure = &none;
    *failure = prefs_failure();
    free_blocks();
    std::memset(g_prefs.bytes, 0, prefs_size);
    g_prefs_first_run = false;
    if (int16_t error = prefs_file_spec(&g_file, prefs_file_name))
        return error;
    const int16_t loaded = prefs_load();
    if (loaded == 0)
        return 0;
    // A file that exists but cannot be used (another program's, damaged, or written by a newer
    // version) is kept aside, not deleted, and the user hears why the defaults are back.
    tb_cat_info info = {};
    // Tested from left to right: the rename is tried only for these two results and an existing
    // file, and the user is told only after it has worked.
    if ((loaded == -1 || loaded == err_newer_version) && tb_get_cat_info(&g_file, &info) == 0 && keep_aside() &&
        notify) {
        const std::string text = std::string(text_res_get(3004)) + " " + file_path() + aside_suffix;
        notify(text.c_str());
    }
    // Has to follow the rename, because it deletes whatever still has the file's name, and to
    // precede prefs_read_old, whose shorter record relies on the defaults beneath it.
    prefs_default();
    for (const char* old : old_names)
        if (prefs_read_old(old, old_record_size) == 0)
            break;
    if (g_prefs.u32(prefs_at_magic) != prefs_magic || static_cast<uint16_t>(g_prefs.i16(prefs_at_version)) > prefs_version)
        prefs_default();  // an older file that is no preferences file leaves the defaults
    if (int16_t error = prefs_update()) {
        *failure = {error, 3001};
        return error;
    }
    // Needed even though the record is in memory: this load migrates an older record and opens the
    // resource side, which prefs_update does not do.
    if (int16_t error = prefs_load()) {
        *failure = {error, 3002};
        return error;
    }
    // Reached only when the file was rebuilt; a start whose first load succeeds returns earlier
    // and keeps the stored name.
    g_prefs.set_text(prefs_at_setting_name, prefs_setting_name_size, "");
    return 0;
}

void prefs_close(const char* setting_name, uint8_t preset_group, uint8_t preset_item)
{
    // A record without the magic, such as the zeroed one left when prefs_init could not get the
    // file specification, must not be written over the file.
    if (g_prefs.u32(prefs_at_magic) == prefs_magic) {
        g_prefs.set_text(prefs_at_setting_name, prefs_setting_name_size, setting_name);
        g_prefs.set_u8(prefs_at_preset_group, preset_group);
        g_prefs.set_u8(prefs_at_preset_item, preset_item);
        prefs_update();
    }
    if (g_prefs_res_ref > 0)
        tb_res_close(g_prefs_res_ref);
    g_prefs_res_ref = -1;
    // Comes after prefs_update, which still needs the handles and the lengths that this clears.
    free_blocks();
}
