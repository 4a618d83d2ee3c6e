/*
 * Connects the engine, audio, video, settings and event code to the batch by filling their hook
 * tables with small functions over g_batch and the current source adapter. batch_install_services
 * fills the tables and batch_remove_services empties them. The hooks look up the adapter or item
 * when they are called, so they follow the batch as it moves from item to item without being
 * installed again. Two notions of the current item matter: current_item prefers the item whose
 * source is open, while hooks that concern the run itself use g_batch.current_index directly.
 */
#include "batch/batch_wiring.h"

#include "annotations/maml.h"
#include "audio/audio_chain.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "batch/batch_file.h"
#include "batch/ftp_queue.h"
#include "engine/source/audio_checks.h"
#include "engine/batch_check.h"
#include "engine/engine_hooks.h"
#include "engine/source/qv_sam_adapter.h"
#include "events/eventstream.h"
#include "framework/space_video.h"
#include "framework/time_audio.h"
#include "settings/settings_current.h"
#include "settings/settings_overlay.h"
#include "video/video_path.h"

#include <cstring>

namespace {

// Null when no item's source is selected. Hooks that use the result without a test may be called
// only while the `present` hook answers true.
qv_sam_adapter* cur()
{
    return media_cur_source;
}

// The item shown in the input window or being run.
int16_t current_item()
{
    // The id is looked up first because it keeps naming the same item when indices shift; the
    // run's index is used only if no item has that id.
    const int16_t shown = batch_find_item(g_batch.current_item_id);
    return shown >= 0 ? shown : g_batch.current_index;
}

// False when there is no current item; callers then answer with their own default and must not
// read `out`.
bool current_entry(batch_entry* out)
{
    return batch_get_item(current_item(), out) == 0;
}

// Copies at most size - 1 characters and always ends the result with a zero byte: "movie" into 4
// bytes becomes "mov". A size of zero or less writes nothing.
void copy_text(const char* text, char* out, int32_t size)
{
    if (size <= 0)
        return;
    std::strncpy(out, text, size_t(size - 1));
    out[size - 1] = '\0';
}

void install_source_hooks()
{
    engine_source_hooks& s = engine_source();
    s.present = [] { return cur() != nullptr; };
    s.analyze = [] {
        // A kind of file whose source class this build lacks has no source to analyse.
        return cur()->get_source() ? cur()->analyze() : int16_t(-2003);
    };
    s.kind = [] { return cur()->get_source_kind(); };
    s.is_bridge = [] { return cur()->get_input_kind() == 2; };
    s.name = [](char* out, int32_t size) {
        // Starts empty, so a missing adapter or source yields an empty name and not leftover
        // bytes.
        char name[256] = {};
        if (cur() && cur()->get_source())
            cur()->get_source_name(name);
        copy_text(name, out, size);
    };
    s.file_spec = [](tb_fsspec* out) {
        // The first byte of the name is its length, so 0 means that no file has been set.
        if (!cur() || cur()->file_spec.name[0] == 0)
            return false;
        *out = cur()->file_spec;
        return true;
    };
    s.get_duration = [] { return cur()->get_duration(); };
    s.time_scale = [] { return cur()->get_timescale(); };
    s.set_range = [](int32_t in, int32_t out) { cur()->set_range(in, out); };
    s.init = [] { return cur()->init(); };
    s.has_audio = [] { return cur()->has_audio; };
    s.has_video = [] { return cur()->has_video; };
    // Scale and duration come from the same track, so the caller can divide one by the other;
    // without a video track neither is written.
    s.video_track = [](int32_t* scale, int32_t* duration) {
        if (!cur()->has_video_track || !cur()->video_track)
            return false;
        *scale = cur()->video_track->get_timescale();
        *duration = cur()->video_track->get_duration();
        return true;
    };
    s.get_audio_rate = [] { return cur()->get_audio_rate(); };
    s.audio_length = [](int32_t* samples, int32_t* rate) {
        if (!cur()->has_audio_track || !cur()->audio_track)
            return false;
        *samples = cur()->audio_track->get_duration();
        *rate = cur()->audio_track->get_timescale();
        // A rate of zero or less is refused, so that callers can divide by it: 96000 samples at a
        // rate of 48000 make 2 seconds. The outputs are already written by then and count only
        // when the answer is true.
        return *rate > 0 && *samples >= 0;
    };
    s.wide_screen = [] { return cur()->is_widescreen(); };
    s.get_interlaced = [](bool* interlaced) {
        uint8_t value = 0;
        if (!cur()->get_interlaced(&value))
            return false;
        *interlaced = value != 0;
        return true;
    };
    // The rectangles are converted by position, here and in the crop hooks below, so the order
    // top, left, bottom, right has to match on both sides.
    s.set_crop = [](const engine_rect& r) { cur()->set_crop(kx_rect{r.top, r.left, r.bottom, r.right}); };
    s.get_crop = [] {
        const kx_rect& r = cur()->crop_rect;
        return engine_rect{r.top, r.left, r.bottom, r.right};
    };
    s.natural_size = [](int16_t* width, int16_t* height) {
        *width = cur()->natural_width;
        *height = cur()->natural_height;
    };
    s.uses_avi_reader = [] { return uint8_t(cur()->uses_avi_reader ? 1 : 0); };
    s.has_source_object = [] { return cur() && cur()->get_source() != nullptr; };
    // Only drops the pointer. The batch entry still holds its adapter, from which batch_omws
    // selects it again.
    s.forget = [] { media_cur_source = nullptr; };

    // The audio and video paths ask for the source on each use, so a change of item reaches them
    // without a new installation; null means that there is none.
    audio_chain_install_source([] { return cur() ? cur()->get_source() : nullptr; });
    video_install_source([] { return cur() ? cur()->get_source() : nullptr; });
    audio_check_env& a = audio_check_environment();
    a.adapter_stereo = [] { return cur() && cur()->is_audio_stereo(); };
    // Here -1 stands for "no adapter".
    a.adapter_sample_size = [] { return cur() ? cur()->get_audio_sample_size() : int16_t(-1); };
    a.adapter_source = [] { return cur() ? cur()->get_source() : nullptr; };
}

void install_batch_hooks()
{
    engine_batch_hooks& b = engine_batch();
    b.item_in_out = [](int32_t* in, int32_t* out) {
        const int16_t index = current_item();
        // Checked here because the result of batch_get_item_inout is not looked at, and true must
        // mean that a real item was asked.
        if (index < 0 || index >= g_batch.count())
            return false;
        batch_get_item_inout(index, in, out);
        return true;
    };
    b.item_custom_name = [](char* out, int32_t size) {
        batch_entry e;
        // The flag and the text are both required: a name that is switched off, or switched on but
        // empty, counts as no custom name.
        if (!current_entry(&e) || !e.destination.custom_name_flag || !e.destination.custom_name[0])
            return false;
        copy_text(e.destination.custom_name, out, size);
        return true;
    };
    b.item_pending_output = [](char* out, int32_t size) {
        std::string path;
        // The pending output belongs to the item being run, so this uses the run's index and not
        // the item shown. batch_item_done clears the path once the result is saved, and an empty
        // path answers false.
        if (g_batch.current_index < 0 || batch_get_item_pending_output(g_batch.current_index, &path) != 0 ||
            path.empty())
            return false;
        copy_text(path.c_str(), out, size);
        return true;
    };
    b.set_item_pending_output = [](const char* path) {
        if (g_batch.current_index >= 0)
            batch_set_item_pending_output(g_batch.current_index, path);
    };
    b.dest_kind = [] {
        batch_entry e;
        // Without a current item the kind is 0, as is the group id below, which batch_join_group
        // reads as belonging to no group.
        return current_entry(&e) ? e.destination.kind : int16_t(0);
    };
    b.dest_label = [](char* out, int32_t size) {
        batch_entry e;
        if (!current_entry(&e))
            return false;
        copy_text(e.destination.label, out, size);
        return true;
    };
    b.group_id = [] {
        batch_entry e;
        return current_entry(&e) ? e.group_id : int16_t(0);
    };
    b.is_multi = batch_is_multi;
    b.mode = [] { return int16_t(g_batch.mode); };
    b.set_state = [](int16_t state) { g_batch.state = state; };
    b.state = [] { return g_batch.state; };
    b.item_count = [] { return int32_t(g_batch.count()); };
    b.current_index = [] { return int32_t(g_batch.current_index); };
    // The engine reports the end of a job through this hook, which is how an item started by
    // batch_idle gets back to batch_item_done.
    b.item_done = batch_item_done;
    b.set_item_status = [](int16_t status) { batch_set_item_status(g_batch.current_index, status, 0); };
    b.set_status_line = batch_show_status;
    b.status_line = batch_status_text;
    b.log_line = batch_log;
    b.item_aspect = [](int16_t* kind, int32_t* width, int32_t* height) {
        // The three values are kind, width and height, in the same order as set_item_aspect stores
        // them.
        int32_t values[3];
        if (batch_get_item_aspect(current_item(), values) != 0)
            return false;
        *kind = int16_t(values[0]);
        *width = values[1];
        *height = values[2];
        return true;
    };
    b.set_item_aspect = [](int16_t kind, int32_t width, int32_t height) {
        const int32_t values[3] = {kind, width, height};
        batch_set_item_aspect(current_item(), values);
    };
    b.item_interlaced = [] {
        // 255 is the answer when the lookup writes no value.
        uint8_t value = 255;
        batch_get_item_interlaced(current_item(), &value);
        return value;
    };
    b.set_item_interlaced = [](uint8_t value) { batch_set_item_interlaced(current_item(), value); };
    b.item_crop = [](engine_rect* crop, engine_rect* made_on) {
        kx_rect c, m;
        if (batch_get_item_crop(current_item(), &c) != 0)
            return false;
        batch_get_item_crop_source(current_item(), &m);
        *crop = engine_rect{c.top, c.left, c.bottom, c.right};
        *made_on = engine_rect{m.top, m.left, m.bottom, m.right};
        return true;
    };
    b.item_has_setting_name = [] {
        batch_entry e;
        return current_entry(&e) && e.setting_name[0] != 0;
    };
    b.load_item_events = [] {
        // Emptied first, so that events of the previous item cannot remain when this one has none.
        g_event_stream.clear();
        batch_get_item_events(current_item(), &g_event_stream);
    };
    b.store_item_events = [] { batch_set_item_events(current_item(), &g_event_stream); };
    // Mode 2 begins when batch_done has finished the palette of the analysis pass, so during it
    // the palette is ready for use.
    b.palette_done = [] { return g_batch.mode == 2; };
    b.ftp_idle = ftp_idle;
    b.ftp_queue_add = ftp_queue_add;
    b.group_item = [](int32_t index, engine_group_item* out) {
        batch_entry e;
        // The range is tested on the full 32-bit index before it is narrowed: 65536 would
        // otherwise turn into item 0.
        if (index < 0 || index >= g_batch.count() || batch_get_item(int16_t(index), &e) != 0)
            return false;
        // Kind 1 asks for the source file and kind 2 for the output file. A file that cannot be
        // resolved gives an empty path and does not fail the whole call.
        const auto path_of = [](int16_t item, int16_t kind) {
            tb_fsspec fss{};
            if (batch_get_item_fsspec(item, &fss, kind, true) != 0)
                return std::string();
            return std::string(reinterpret_cast<const char*>(fss.name + 1), fss.name[0]);
        };
        out->output_path = path_of(int16_t(index), 2);
        // Items of input kind 2, the one `is_bridge` reports, are given no source path.
        out->source_path = e.adapter && e.adapter->get_input_kind() == 2 ? std::string() : path_of(int16_t(index), 1);
        // The length is bounded by the array, since a name that fills it has no zero byte at the
        // end.
        out->setting_name = std::string(e.setting_name, strnlen(e.setting_name, sizeof e.setting_name));
        out->ftp = e.destination.kind == batch_dest_ftp;
        for (int slot = 0; slot < batch_output_format_count; ++slot)
            out->output_formats[slot] = batch_entry_output_format(e, slot);
        return true;
    };
}

// Gives the start checks access to the items by index. These run from batch_start before an item
// is chosen, so most hooks take an explicit index; failed lookups give 0 or an empty text.
void install_check_hooks()
{
    batch_check_env& c = batch_check_environment();
    c.item_count = [] { return int32_t(g_batch.count()); };
    c.status = [](int32_t index) {
        int16_t status = 0;
        batch_get_item_status(int16_t(index), &status);
        return status;
    };
    c.set_status = [](int32_t index, int16_t status, int16_t detail) {
        batch_set_item_status(int16_t(index), status, detail);
    };
    c.group_id = [](int32_t index) {
        batch_entry e;
        return batch_get_item(int16_t(index), &e) == 0 ? e.group_id : int16_t(0);
    };
    // Moves the run's own index. batch_start sets it back to -1 after the checks, so they may
    // leave it on any item.
    c.set_current_index = [](int32_t index) { g_batch.current_index = int16_t(index); };
    c.resolve_source = [](int32_t index) {
        tb_fsspec file_spec{};
        // Only the result code matters here; the resolved file spec is thrown away.
        return batch_get_item_fsspec(int16_t(index), &file_spec, 1, false);
    };
    c.item_path = [](int32_t index, char* out, int32_t size) {
        batch_entry e;
        copy_text(batch_get_item(int16_t(index), &e) == 0 ? e.source_path : "", out, size);
    };
    c.setting_name = [](int32_t index, char* out, int32_t size) {
        batch_entry e;
        copy_text(batch_get_item(int16_t(index), &e) == 0 ? e.setting_name : "", out, size);
    };
    // Takes no index: the setting is loaded for g_batch.current_index, so set_current_index has to
    // be called for the item first.
    c.load_setting = [](const char* name) { return settings_load_for_item(g_batch.current_index, name); };
    c.dest_kind = [](int32_t index) {
        batch_entry e;
        return batch_get_item(int16_t(index), &e) == 0 ? e.destination.kind : int16_t(0);
    };
    c.dest_label = [](int32_t index, char* out, int32_t size) {
        batch_entry e;
        copy_text(batch_get_item(int16_t(index), &e) == 0 ? e.destination.label : "", out, size);
    };
    // Reads each record and writes it straight back. A record is written only if reading it
    // succeeded, so an item without a crop or range does not gain one.
    c.restore_group_records = [] {
        for (int16_t i = 0; i < g_batch.count(); ++i) {
            kx_rect rect;
            if (batch_get_item_crop(i, &rect) == 0)
                batch_set_item_crop(i, rect);
            if (batch_get_item_crop_source(i, &rect) == 0)
                batch_set_item_crop_source(i, rect);
            // Only a stored range: reading a missing one would store the whole duration of
            // whatever source is open (none here), an empty range that fails the item.
            int32_t in = 0, out = 0;
            if (batch_read_item_inout(i, &in, &out) == 0)
                batch_set_item_inout(i, in, out);
        }
    };
    // batch_start reads both values right after the checks: mode 1 makes it start the palette
    // analysis with this number of colours.
    c.set_palette_mode = [](int16_t mode, int16_t colours) {
        g_batch.mode = uint8_t(mode);
        g_batch.palette_colours = colours;
    };
    c.redraw_summary = [] {
        if (batch_window().refresh)
            batch_window().refresh();
    };
    c.show_status = batch_show_status;
}

// The current item's events and its source, for the event stream of a newly opened source.
const eventstream_services event_stream_services{
    [] { return int32_t(current_item()); },
    [](tb_fsspec* out) { return batch_get_item_events_file(current_item(), out) == 0; },
    [] { return batch_set_item_events_file(current_item(), nullptr); },
    [](maml* list) { return batch_get_item_events(current_item(), list); },
    [](maml* list) { return batch_set_item_events(current_item(), list); },
    [] { return cur() ? cur()->get_source() : nullptr; },
};

void install_settings_hooks()
{
    // Static because only its address is handed over: the table has to exist for as long as it is
    // installed. The entries are matched by position, so their order must follow the structure's.
    static const settings_batch_services services{
        [](int32_t item, kx_string& out) { return batch_get_item_setting_override(int16_t(item), out); },
        [](int32_t item, const char* text) { return batch_set_item_setting_override(int16_t(item), text); },
        [](int32_t item, kx_string& out) { return batch_get_item_modified_setting(int16_t(item), out); },
        [](int32_t item, const char* text) { return batch_set_item_modified_setting(int16_t(item), text); },
        batch_save,
    };
    settings_batch_services_install(&services);
    // Settings are tied to the item being run, not to the one shown in the input window.
    settings_item_index_install([] { return int32_t(g_batch.current_index); });
    eventstream_services_install(&event_stream_services);
}

}  // namespace

// Call it before a batch is checked or run: batch_start's checks and the engine reach the items
// through these tables.
void batch_install_services()
{
    install_source_hooks();
    install_batch_hooks();
    install_check_hooks();
    install_settings_hooks();
}

// Undoes batch_install_services. A hook added to one of the install functions outside the tables
// reset as a whole needs its own line here.
void batch_remove_services()
{
    engine_source() = {};
    engine_batch() = {};
    batch_check_environment() = {};
    audio_chain_install_source(nullptr);
    video_install_source(nullptr);
    // Only the three members set by install_source_hooks are cleared; the rest of this table is
    // not filled here and stays as it is.
    audio_check_env& a = audio_check_environment();
    a.adapter_stereo = nullptr;
    a.adapter_sample_size = nullptr;
    a.adapter_source = nullptr;
    settings_batch_services_install(nullptr);
    settings_item_index_install(nullptr);
    eventstream_services_install(nullptr);
}
