/*
 * Lists the program's hook slots, the places through which one module calls a function that
 * another supplies, and checks that start-up filled them. The slots of each table are named by
 * hand and compared with a compile-time count of the table's members, so a member added to a table
 * but not named here shows up as a fault. One check sets this listing against the separate list of
 * slots that may still wait, and reports disagreement in either direction. A second path takes the
 * address of an empty slot that was reached while running, finds its name and prints it once. The
 * checks build the listing afresh, while the address map is built on first use and kept, so the
 * tables have to be in place by then.
 */
#include "app/start/app_wiring.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_window_services.h"
#include "app/commands/win_process.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_shell_hooks.h"
#include "app/windows/batch/win_process_add.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_build_env.h"
#include "app/windows/events/win_events_hooks.h"
#include "app/windows/output/win_out_hooks.h"
#include "audio/audio_chain.h"
#include "base/error_hook.h"
#include "base/format.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "controls/batch_list.h"
#include "controls/gdi_window_dc.h"
#include "controls/shell_dialogs.h"
#include "engine/batch_check.h"
#include "engine/engine_hooks.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/source/audio_checks.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "engine/still/still.h"
#include "engine/wm/wm_tables.h"
#include "events/eventstream.h"
#include "events/eventstream_output.h"
#include "framework/file_kind.h"
#include "framework/kx_source.h"
#include "framework/media_view_env.h"
#include "framework/qt_engine_input.h"
#include "framework/qvr_win_file_mapper.h"
#include "framework/video_gworld.h"
#include "mpeg/mpeg_env.h"
#include "output/asf_real/asf.h"
#include "settings/settings_commands.h"
#include "settings/settings_current.h"
#include "settings/settings_old_file.h"
#include "settings/settings_overlay.h"
#include "settings/settings_stock.h"
#include "settings/settings_summary.h"
#include "settings/settings_tabs.h"
#include "sources/bridges/bridges_env.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {

// Whether a slot holds a function: a hook, a plain function pointer or a std::function.
template <class S>
bool slot_filled(const S& slot)
{
    // Both branches ask the same question. Types that are not plain pointers are tested with ==
    // alone, so a hook class needs only a comparison with nullptr to be listed. The slot is
    // compared and never called.
    if constexpr (std::is_pointer_v<S>)
        return slot != nullptr;
    else
        return !(slot == nullptr);
}

// The number of members of an aggregate, found by how many initialisers it takes: a table's
// list of slots below must name every one of them.
struct any_member {
    // Converts to whatever type the member being initialised has. It is declared without a body
    // because it is used only inside a requires expression, which is never evaluated.
    template <class M>
    operator M() const;
};

// True when T can be brace-initialised from as many values as there are indices. Too many
// initialisers make the expression invalid during substitution, which gives false instead of a
// compile error. T has to be an aggregate for the answer to say anything about its members.
template <class T, std::size_t... I>
constexpr bool takes(std::index_sequence<I...>)
{
    // The comma throws the index away and leaves one any_member for each: indices 0, 1, 2 become
    // T{any_member{}, any_member{}, any_member{}}.
    return requires { T{(void(I), any_member{})...}; };
}

// Counts upwards from N = 0, one more initialiser at each step, and returns the last count that T
// accepted. Everything happens at compile time, so the count follows a change of the table's
// declaration without any edit here.
template <class T, std::size_t N = 0>
constexpr std::size_t member_count()
{
    // The limit of 64 ends the recursion. A table with more members than that would be counted as
    // 64, and a full list of its slots would then be reported as incomplete, so the limit has to
    // grow before a table passes it.
    if constexpr (N < 64 && takes<T>(std::make_index_sequence<N + 1>{}))
        return member_count<T, N + 1>();
    else
        return N;
}

// Describes one member of the table type T with the member's own type hidden behind two functions.
// Slots of quite different signatures can therefore stand in one initializer_list and be handled
// by one loop.
template <class T>
struct slot_entry {
    // The member pointer is captured by value and applied later to whichever table is passed in,
    // so an entry can be built even when no table is installed.
    template <class M>
    slot_entry(const char* member_name, M T::*member)
        : name(member_name),
          address([member](const T& t) -> const void* { return &(t.*member); }),
          filled([member](const T& t) { return slot_filled(t.*member); })
    {
    }
    // Not copied: the pointer has to outlive the entry. SLOT passes a string literal, which lasts
    // for the whole run.
    const char* name;
    // Gives the address of the slot itself, not of the function in it. An empty slot therefore has
    // an address too, which is what lets app_wiring_report_reached name it.
    std::function<const void*(const T&)> address;
    // Reads the slot at the moment of the call, so the answer is the table's present state and not
    // the state when the entry was made.
    std::function<bool(const T&)> filled;
};

// The result of one pass over the tables and installers. The two lists are kept apart because an
// incomplete table is a mistake in this listing, whatever the state of its slots.
struct listing {
    // In the order of list_all, which is also the order in which app_wiring_faults reports the
    // slots.
    std::vector<wiring_slot> slots;
    std::vector<std::string> incomplete;  // tables whose list misses members
};

// One table's slots; a table that is not installed at all (null) has every slot empty.
template <class T>
void table(listing& out, const char* name, const T* installed, std::initializer_list<slot_entry<T>> slots)
{
    // The table's name goes in front of the member's, as in "engine_ui.confirm"; the list of
    // waiting slots has to use exactly this form. The null test comes before both calls because
    // address and filled dereference the table.
    for (const slot_entry<T>& s : slots)
        out.slots.push_back({std::string(name) + "." + s.name, installed ? s.address(*installed) : nullptr,
                             installed && s.filled(*installed)});
    // Only the numbers are compared, which works without an installed table. A list of 22 names
    // for a table of 23 members gives "the list of engine_source's slots names 22 of its 23".
    if (slots.size() != member_count<T>())
        out.incomplete.push_back(std::string("the list of ") + name + "'s slots names " +
                                 std::to_string(slots.size()) + " of its " + std::to_string(member_count<T>()));
}

// An installer whose table is not kept in place: filled once it has been called.
void installer(listing& out, const std::string& name, bool installed)
{
    // With no address the entry takes part in the checks by name, but is left out of the address
    // map of app_wiring_report_reached.
    out.slots.push_back({name, nullptr, installed});
}

// Relies on a type alias T in the surrounding block. The member's spelling becomes the slot's
// name, so renaming a member also changes the name that the list of waiting slots must carry.
#define SLOT(member) slot_entry<T>(#member, &T::member)

// Takes a snapshot: each call reads the tables again, so slots filled between two calls show as
// filled in the second. Each table has a block of its own so that T can be bound anew for SLOT. A
// new hook table needs a block here, since nothing else would notice that it is absent.
listing list_all()
{
    listing out;
    {
        using T = engine_source_hooks;
        // The order of the names is free, because each entry carries its own member pointer; only
        // their number must match the type.
        table<T>(out, "engine_source", &engine_source(),
                 {SLOT(present), SLOT(analyze), SLOT(kind), SLOT(is_bridge), SLOT(name), SLOT(file_spec), SLOT(get_duration),
                  SLOT(time_scale), SLOT(set_range), SLOT(init), SLOT(has_audio), SLOT(has_video), SLOT(video_track),
                  SLOT(get_audio_rate), SLOT(audio_length), SLOT(wide_screen), SLOT(get_interlaced), SLOT(set_crop), SLOT(get_crop),
                  SLOT(natural_size), SLOT(uses_avi_reader), SLOT(has_source_object), SLOT(forget)});
    }
    {
        using T = engine_batch_hooks;
        // With 34 names this is the longest list here, still well below the 64 at which
        // member_count stops.
        table<T>(out, "engine_batch", &engine_batch(),
                 {SLOT(item_in_out), SLOT(item_custom_name), SLOT(item_pending_output), SLOT(set_item_pending_output),
                  SLOT(dest_kind), SLOT(dest_label), SLOT(folder_by_label), SLOT(default_dest), SLOT(set_default_dest),
                  SLOT(group_id), SLOT(is_multi), SLOT(mode), SLOT(state), SLOT(set_state), SLOT(item_count),
                  SLOT(current_index), SLOT(item_done), SLOT(set_item_status), SLOT(set_status_line), SLOT(status_line),
                  SLOT(log_line), SLOT(take_event_output), SLOT(item_aspect), SLOT(set_item_aspect),
                  SLOT(item_interlaced), SLOT(set_item_interlaced), SLOT(item_crop), SLOT(item_has_setting_name),
                  SLOT(load_item_events), SLOT(store_item_events), SLOT(palette_done), SLOT(ftp_idle),
                  SLOT(ftp_queue_add), SLOT(group_item)});
    }
    {
        using T = engine_ui_hooks;
        table<T>(out, "engine_ui", &engine_ui(),
                 {SLOT(dialogs_allowed), SLOT(command_line_mode), SLOT(quitting), SLOT(request_quit),
                  SLOT(quit_after_job), SLOT(close_input_after_job), SLOT(clear_close_input_after_job),
                  SLOT(close_input_window), SLOT(mouse), SLOT(mouse_pauses), SLOT(decode_preference),
                  SLOT(add_setting_name), SLOT(server_url_prefix), SLOT(set_server_url), SLOT(default_movie_choice),
                  SLOT(alternates_own_folder), SLOT(default_movie_text), SLOT(movie_progress), SLOT(confirm), SLOT(input_box),
                  SLOT(save_dialog), SLOT(out_dispose_movie), SLOT(out_prepare), SLOT(out_invalidate),
                  SLOT(out_redraw_rate), SLOT(out_stopped), SLOT(close_preview), SLOT(refresh), SLOT(loop_turn)});
    }
    {
        using T = engine_stage_hooks;
        table<T>(out, "engine_stages", &engine_stages(),
                 {SLOT(video_preflight), SLOT(video_needs_palette_pass), SLOT(video_source_start), SLOT(video_start),
                  SLOT(video_filter_one_frame), SLOT(video_mark_shown), SLOT(video_close), SLOT(video_reset_export_state),
                  SLOT(video_dispose_buffers),
                  SLOT(video_shutdown), SLOT(video_init), SLOT(video_output_size), SLOT(palette_finish),
                  SLOT(audio_chain_create), SLOT(audio_chain_build), SLOT(audio_fp_chunk), SLOT(audio_free),
                  SLOT(audio_running), SLOT(audio_calc_datarate_out)});
    }
    {
        using T = batch_check_env;
        // Several tables have members of the same name: item_count is in this one, in engine_batch
        // and in settings_summary_services. The table name in front keeps
        // "batch_check_environment.item_count" distinct, which the lookup by name in
        // app_wiring_faults needs.
        table<T>(out, "batch_check_environment", &batch_check_environment(),
                 {SLOT(item_count), SLOT(status), SLOT(set_status), SLOT(group_id), SLOT(set_current_index),
                  SLOT(resolve_source), SLOT(item_path), SLOT(setting_name), SLOT(load_setting), SLOT(dest_kind),
                  SLOT(dest_label), SLOT(folder_by_label), SLOT(ftp_by_label), SLOT(default_dest),
                  SLOT(choose_dest_folder), SLOT(restore_group_records), SLOT(set_palette_mode), SLOT(redraw_summary),
                  SLOT(show_status), SLOT(show_note)});
    }
    {
        using T = qt_output_env;
        table<T>(out, "qt_output_environment", &qt_output_environment(),
                 {SLOT(video_on), SLOT(audio_on), SLOT(work_path), SLOT(set_work_path), SLOT(unique_out_name),
                  SLOT(final_existed), SLOT(next_free_name), SLOT(set_final_name),
                  SLOT(pass_kind), SLOT(set_pass_kind), SLOT(last_frame), SLOT(was_stopped), SLOT(discard_stopped),
                  SLOT(job_error), SLOT(set_error), SLOT(set_video_start_extension), SLOT(batch_item_done),
                  SLOT(set_item_status), SLOT(item_group), SLOT(poster_event_time), SLOT(streaming_prefix),
                  SLOT(sound_writer), SLOT(set_status)});
    }
    {
        using T = still_env;
        // Two names pass only if still_env accepts two initialisers and refuses three. A third
        // member would make the count 3 and put this table among the incomplete ones.
        table<T>(out, "still_environment", &still_environment(),
                 {SLOT(input_time), SLOT(display_buffer)});
    }
    {
        using T = process_whole_jobs;
        table<T>(out, "process_whole_job_hooks", &process_whole_job_hooks(),
                 {SLOT(run_still), SLOT(flatten_only), SLOT(write_embed_page), SLOT(qt_export), SLOT(stop_export)});
    }
    {
        using T = audio_check_env;
        table<T>(out, "audio_check_environment", &audio_check_environment(),
                 {SLOT(adapter_present), SLOT(adapter_sample_rate), SLOT(adapter_has_audio), SLOT(adapter_stereo),
                  SLOT(adapter_sample_size), SLOT(format_audio_capable), SLOT(set_audio_on), SLOT(audio_on),
                  SLOT(adapter_source), SLOT(scan_progress), SLOT(scan_status), SLOT(enter_scan_pass),
                  SLOT(leave_scan_pass)});
    }
    {
        using T = media_view_env;
        table<T>(out, "media_view_services", &media_view_services(), {SLOT(front_window), SLOT(still_picture)});
    }
    {
        using T = qt_input_env;
        table<T>(out, "qt_input_environment", &qt_input_environment(),
                 {SLOT(win_in_create), SLOT(win_in_show), SLOT(prefs_preload), SLOT(free_memory), SLOT(driver_idle),
                  SLOT(read_movie_settings), SLOT(copy_current_setting_to_job), SLOT(track_kind_processed),
                  SLOT(item_crop_source), SLOT(set_status), SLOT(preload_status), SLOT(after_dispose)});
    }
    {
        using T = qt_engine_input;
        table<T>(out, "qt_engine_input_services", &qt_engine_input_services(),
                 {SLOT(open_movie), SLOT(collect_visual_tracks), SLOT(analyze), SLOT(analysis_dr), SLOT(dispose_movie),
                  SLOT(input_movie), SLOT(video_count), SLOT(sound_count), SLOT(first_video), SLOT(first_sound),
                  SLOT(movie_width), SLOT(movie_height), SLOT(audio_in_setup), SLOT(duration),
                  SLOT(audio_in_read_chunk), SLOT(audio_in_close), SLOT(audio_in_frame_count), SLOT(time_scale),
                  SLOT(decode_method), SLOT(set_decode_method), SLOT(decode_preference), SLOT(decode_job),
                  SLOT(video_enabled), SLOT(job_takes_pictures), SLOT(crop_rect), SLOT(project_view)});
    }
    {
        using T = batch_window_hooks;
        table<T>(out, "batch_window", &batch_window(),
                 {SLOT(select_row), SLOT(analyze_item), SLOT(close_input_window), SLOT(close_output_window),
                  SLOT(show_status), SLOT(set_cell_callbacks), SLOT(refresh), SLOT(set_title), SLOT(open_into_window),
                  SLOT(destination_from_string), SLOT(default_destination), SLOT(view_time),
                  SLOT(redraw_time_controls), SLOT(refresh_row), SLOT(copy_first_entry_options)});
    }
    {
        using T = app_window_service_hooks;
        // The label is "app_windows", not the accessor's name, and the list of waiting slots has
        // to follow the label. The slots are filled one by one from different places:
        // app_install_settings_services sets settings_set_target, settings_select, settings_edit,
        // settings_edit_item and settings_method.
        table<T>(out, "app_windows", &app_window_services(),
                 {SLOT(wizard_restart), SLOT(wizard_restart_with_movie), SLOT(wizard_show), SLOT(settings_set_target),
                  SLOT(wizard_save_named), SLOT(settings_select), SLOT(settings_edit), SLOT(settings_method),
                  SLOT(front_color_table), SLOT(front_picture_name), SLOT(prefs_dialog), SLOT(events_open),
                  SLOT(events_add_marker), SLOT(events_edit), SLOT(source_window), SLOT(source_view_size),
                  SLOT(settings_edit_item), SLOT(edit_destination), SLOT(source_clear_in_out),
                  SLOT(output_window), SLOT(output_view_size)});
    }
    {
        using T = wizard_env;
        table<T>(out, "wizard_environment", &wizard_environment(),
                 {SLOT(idle), SLOT(batch_count), SLOT(selected_row), SLOT(select_row), SLOT(source_open),
                  SLOT(source_is_row), SLOT(close_source), SLOT(open_row_source), SLOT(source),
                  SLOT(close_settings_window), SLOT(enable_other_windows), SLOT(report_error), SLOT(request_stop),
                  SLOT(start_batch), SLOT(batch_front_with_status), SLOT(ask_movie), SLOT(load_movie),
                  SLOT(set_audio_on), SLOT(music_codec), SLOT(realmedia), SLOT(resource), SLOT(text),
                  SLOT(build_setting), SLOT(calc_data_rates), SLOT(rebuild_presets), SLOT(save_named),
                  SLOT(render_preview)});
    }
    {
        using T = wizard_preset_hook_table;
        table<T>(out, "wizard_presets", &wizard_preset_hooks(),
                 {SLOT(apply_named_setting), SLOT(apply_setting_pair), SLOT(select_custom_preset),
                  SLOT(add_user_setting), SLOT(set_preset)});
    }
    {
        using T = win_events_hook_table;
        table<T>(out, "win_events", &win_events_hooks(),
                 {SLOT(input_open), SLOT(input_end_crop), SLOT(input_set_marquee_mode), SLOT(input_redraw_now),
                  SLOT(input_seek), SLOT(detail_create), SLOT(detail_show), SLOT(detail_apply), SLOT(detail_draw), SLOT(marquee_end),
                  SLOT(marquee_release), SLOT(marquee_prepared)});
    }
    {
        using T = app_shell_hook_table;
        table<T>(out, "app_shell", &app_shell_hooks(),
                 {SLOT(remote_control), SLOT(hand_over_job), SLOT(job_state), SLOT(cancel_job), SLOT(jobs_idle),
                  SLOT(request_stop), SLOT(media_view_idle), SLOT(marquee_idle), SLOT(idle_status),
                  SLOT(prepare_windows)});
    }
    {
        using T = win_out_hook_table;
        table<T>(out, "win_out", &win_out_hooks(), {SLOT(draw_drate_graph), SLOT(button_down)});
    }
    {
        using T = win_process_view_hooks;
        table<T>(out, "win_process_view", &win_process_view(),
                 {SLOT(draw_status), SLOT(create_entry), SLOT(preset_select)});
    }
    {
        using T = batch_shell_hooks;
        table<T>(out, "batch_shell", &batch_shell(),
                 {SLOT(play_sound), SLOT(beep), SLOT(clear_quiet), SLOT(keep_running), SLOT(request_stop),
                  SLOT(command_line_mode), SLOT(notify_item_start), SLOT(notify_item_end), SLOT(notify_batch_done),
                  SLOT(ftp_site)});
    }
    {
        using T = app_batch_ops;
        table<T>(out, "app_batch", &app_batch(),
                 {SLOT(open_batch), SLOT(select_all), SLOT(select_none), SLOT(remove_selected), SLOT(add_file),
                  SLOT(find_entry), SLOT(apply_settings), SLOT(set_status), SLOT(set_list_mode),
                  SLOT(set_default_destination), SLOT(can_start), SLOT(start), SLOT(add_files)});
    }
    {
        using T = video_engine_hooks;
        table<T>(out, "video_engine_hooks", &video_installed_engine_hooks(),
                 {SLOT(get_source), SLOT(out_frame_format), SLOT(palette_pass), SLOT(time_phase_begin),
                  SLOT(show_status_text)});
    }
    {
        using T = settings_services;
        // This accessor returns a pointer, where most of the others return a reference. If it is
        // null, both slots are listed as empty and without an address.
        table<T>(out, "settings_services", settings_installed_services(),
                 {SLOT(last_setting_name), SLOT(set_last_setting_name)});
    }
    {
        using T = settings_batch_services;
        table<T>(out, "settings_batch_services", &settings_batch_services_installed(),
                 {SLOT(get_item_setting_override), SLOT(set_item_setting_override), SLOT(get_item_modified_setting),
                  SLOT(set_item_modified_setting), SLOT(save_open_batch)});
    }
    {
        using T = settings_tab_services;
        // app_install_settings_services fills this table by position, so a member added in the
        // middle of the type shifts the values after it. The count here tells of the new member,
        // but not of values that landed in the wrong slot.
        table<T>(out, "settings_tab_services", settings_installed_tab_services(),
                 {SLOT(format_info), SLOT(category_available), SLOT(preset_count), SLOT(window_selector),
                  SLOT(asf_max_stream_bitrate)});
    }
    {
        using T = settings_summary_services;
        // app_install_settings_services assigns these 31 members by name to a record that starts
        // out zeroed. A member that it does not assign stays empty and is reported here, unless it
        // is on the list of waiting slots.
        table<T>(out, "settings_summary_services", &settings_summary_services_installed(),
                 {SLOT(format_info), SLOT(set_output_sound), SLOT(audio_data_rate), SLOT(codec_format),
                  SLOT(video_codec_name), SLOT(video_codec_spatial_quality), SLOT(video_codec_temporal_quality),
                  SLOT(video_codec_temporal), SLOT(video_codec_query), SLOT(depth_name), SLOT(sound_codec_name),
                  SLOT(avi_video_codec_name), SLOT(avi_audio_codec_name), SLOT(avi_video_codec_data_rate),
                  SLOT(sorenson_pro), SLOT(sorenson_major_version), SLOT(export_component_name), SLOT(option_available),
                  SLOT(export_carries), SLOT(set_mp3_export_answers), SLOT(mpeg_software_mode),
                  SLOT(mpeg_hardware_can_encode), SLOT(real_audio_codec_name), SLOT(real_video_codec_name),
                  SLOT(avr_profile_name), SLOT(scaled_output_size), SLOT(size_units), SLOT(server_url_prefix),
                  SLOT(item_count), SLOT(item), SLOT(set_item_status)});
    }
    {
        using T = wm_pane_services;
        table<T>(out, "wm_pane_services", wm_pane_services_installed(),
                 {SLOT(set_menu_items), SLOT(set_value), SLOT(redraw)});
    }
    {
        using T = settings_command_services;
        // A slot counts as filled whichever function it holds. Whether the right function sits in
        // each of the eight places depends on the order of the initialisers in
        // app_install_settings_services.
        table<T>(out, "settings_command_services", &settings_command_services_installed(),
                 {SLOT(note), SLOT(window), SLOT(window_data), SLOT(selected_name), SLOT(refresh_title),
                  SLOT(rebuild), SLOT(buttons_enable), SLOT(force_update)});
    }
    {
        using T = settings_old_services;
        table<T>(out, "settings_old_services", &settings_old_services_installed(),
                 {SLOT(sound_codec_read), SLOT(effect_read)});
    }
    {
        using T = eventstream_services;
        // Also reached through a pointer, as are eventstream_output_services and wm_pane_services,
        // so table has to cope with null for them.
        table<T>(out, "eventstream_services", eventstream_installed_services(),
                 {SLOT(current_item), SLOT(item_events_file), SLOT(forget_item_events_file), SLOT(load_item_events),
                  SLOT(store_item_events), SLOT(current_source)});
    }
    {
        using T = eventstream_output_services;
        table<T>(out, "eventstream_output_services", eventstream_output_services_installed(),
                 {SLOT(source_time_scale), SLOT(item_in_out), SLOT(output_rect), SLOT(output_time_scale),
                  SLOT(source_has_video)});
    }
    {
        using T = asf_env;
        table<T>(out, "asf_environment", &asf_environment(),
                 {SLOT(source_open), SLOT(source_has_sound), SLOT(set_job_format_avi), SLOT(option_on),
                  SLOT(slot_bitrate), SLOT(slot_path), SLOT(sound_path), SLOT(setting_text), SLOT(set_setting_text),
                  SLOT(server_prefix), SLOT(work_out_path), SLOT(final_out_path), SLOT(output_has_video),
                  SLOT(current_format_is_asf), SLOT(unique_out_path), SLOT(pass_percent), SLOT(set_converting),
                  SLOT(dispose_output_movie), SLOT(url_events), SLOT(write_web_page)});
    }
    {
        using T = mpeg_engine_env;
        table<T>(out, "mpeg_engine_env", &mpeg_env(),
                 {SLOT(source_open), SLOT(source_has_video), SLOT(source_has_audio), SLOT(output_path),
                  SLOT(video_on), SLOT(set_video_on), SLOT(audio_on), SLOT(set_audio_on), SLOT(pass_kind),
                  SLOT(process_duration), SLOT(process_time_scale), SLOT(out_time_scale), SLOT(set_audio_done),
                  SLOT(quit_requested), SLOT(temp_folder), SLOT(front_window)});
    }
    {
        using T = qv_sam_bridges;
        table<T>(out, "qv_sam_bridges", &qv_sam_installed_bridges(),
                 {SLOT(open_nle), SLOT(open_ipc)});
    }
    {
        using T = bridges_env;
        table<T>(out, "bridges_env", &bridges_environment(), {SLOT(temp_file)});
    }

    {
        using T = settings_load_hooks;
        // A table of one slot goes through the same count as the long ones, so a second member
        // would not pass unnoticed.
        table<T>(out, "settings_load_hooks", &settings_load_hooks_installed(), {SLOT(setting_loaded)});
    }
    {
        using T = shell_dialog_services;
        table<T>(out, "shell_dialog_services", &shell_dialog_hooks(), {SLOT(pump)});
    }
    {
        using T = batch_list_services;
        table<T>(out, "batch_list_services", &batch_list_hooks(),
                 {SLOT(raise_event), SLOT(row_extra), SLOT(open_priority_menu), SLOT(thumbnail),
                  SLOT(right_click)});
    }
    {
        using T = qv_sam_preview_services;
        table<T>(out, "qv_sam_preview", &qv_sam_preview(), {SLOT(make_preview)});
    }
    {
        using T = win_process_add_services;
        table<T>(out, "win_process_add", &win_process_add_environment(), {SLOT(new_source), SLOT(sort_list)});
    }
    {
        using T = event_list_services;
        table<T>(out, "event_list_services", &event_list_hooks(), {SLOT(raise_event), SLOT(row)});
    }
    {
        using T = hi_cursor_services;
        table<T>(out, "hi_cursor_services", &hi_cursor_hooks(), {SLOT(input_window_cursor)});
    }
    {
        using T = gdi_window_services;
        table<T>(out, "gdi_window_services", &gdi_window_hooks(), {SLOT(port_of), SLOT(show)});
    }
    // From here on the entries stand for installers. Only the answer to "has it been installed" is
    // available, so they appear under the installer's own name and without an address.
    installer(out, "error_hook_install", error_hook_installed());
    installer(out, "eventstream_set_refilled_notice", eventstream_refilled_notice_installed());
    installer(out, "error_question_install", error_question_installed());
    installer(out, "aspect_rect_install", aspect_rect_installed());
    installer(out, "audio_chain_install_source", audio_chain_source_installed());
    installer(out, "video_set_media_flags", video_media_flags_installed());
    installer(out, "vid_set_output_format_source", vid_output_format_source_installed());
    installer(out, "kx_source::set_poster_scaler", kx_source::poster_scaler_installed());
    installer(out, "batch_install_log_notify", batch_log_notify_installed());
    installer(out, "batch_install_save_dialog", batch_save_dialog_installed());
    installer(out, "settings_item_index_install", settings_item_index_installed());
    // There is no flag to ask here, so the installer counts as called once at least one format is
    // registered. Installing an empty list would still show as empty.
    installer(out, "settings_wma_formats_install", settings_wma_format_count() > 0);
    // Judged by a count in the same way: one registered source class is enough.
    installer(out, "qv_sam_install_source_class", qv_sam_source_class_count() > 0);
    // One installer serves several source kinds, so each kind gets an entry of its own, such as
    // "file_mapper_install_maker.mpeg". A missing maker is then reported for its kind alone. A new
    // kind has to be added to this list by hand.
    for (const auto& [kind, name] :
         {std::pair{source_kind_directshow, "directshow"}, std::pair{source_kind_mpeg, "mpeg"},
          std::pair{source_kind_composite, "composite"}, std::pair{source_kind_still, "still"}})
        installer(out, std::string("file_mapper_install_maker.") + name, file_mapper_maker_installed(kind));
    // Each output format's back end registers itself.
    for (const output_backend* b = output_backends_begin(); b != output_backends_end(); ++b)
        installer(out, std::string("output_backends.") + b->name, b->available);
    // The back ends just above take their names from their own records, so the number of entries
    // depends on which of them have registered by the time of the call.
    return out;
}

#undef SLOT

}  // namespace

// Returns only the slots and drops the incomplete tables, which app_wiring_faults reports. The
// names are the caller's own copies, while the addresses point into the installed tables and are
// good only as long as those stay in place.
std::vector<wiring_slot> app_wiring_slots()
{
    return list_all().slots;
}

// Compares the state of the slots with the list of waiting ones and returns a sentence for each
// disagreement; an empty result means the two agree. It is meant for the time after start-up,
// since before that, slots not yet filled would be reported as faults.
std::vector<std::string> app_wiring_faults()
{
    // One snapshot serves the whole check, so the names and the filled marks belong to the same
    // moment.
    const listing all = list_all();
    std::vector<std::string> faults = all.incomplete;
    std::set<std::string> names;
    for (const wiring_slot& s : all.slots) {
        // Kept for filled and empty slots alike, because the last loop asks only whether a waiting
        // name exists at all.
        names.insert(s.name);
        // Null when the slot is not on the list; otherwise the text of what it waits for, which
        // goes into the message. An empty slot that waits and a filled one that does not are both
        // in order and add nothing.
        const char* wait = app_wiring_wait_for(s.name);
        if (!s.filled && !wait)
            faults.push_back(s.name + " is empty after start-up and waits for nothing on the list");
        else if (s.filled && wait)
            faults.push_back(s.name + " is filled, but the list still has it waiting for " + wait);
    }
    // The opposite direction: an entry whose slot was renamed or removed matches nothing in the
    // loop above and would otherwise stay on the list unnoticed.
    for (const std::string& waiting : app_wiring_waiting_slots())
        if (!names.count(waiting))
            faults.push_back(waiting + " is on the list of waiting slots but names no slot");
    return faults;
}

// Expects the address of the slot itself, as slot_entry's address function gives it. An address
// that belongs to no listed table is ignored without a word.
void app_wiring_report_reached(const void* slot)
{
    // The slots of the tables in place, by address, taken once.
    static const std::unordered_map<const void*, std::string> names = [] {
        // Filled on the first call and not refreshed. A table that is still null at that moment
        // contributes no addresses, so its slots stay unknown here even if it is installed later.
        std::unordered_map<const void*, std::string> map;
        for (const wiring_slot& s : list_all().slots)
            if (s.address)
                map.emplace(s.address, s.name);
        // The language runs this initialisation once even when several threads arrive together,
        // and the map is only read afterwards, so it needs no lock of its own.
        return map;
    }();
    static std::mutex lock;
    // Remembers the slots already printed, so a hook called for each frame leaves one line and not
    // thousands.
    static std::set<const void*> reported;
    // Guards the set of reported slots, since hooks may be reached from more than one thread. It
    // is held until after the print, so of two threads that reach the same slot only one writes
    // the line.
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = names.find(slot);
    // The order of the tests matters. The end test protects the use of found, and the insert comes
    // last so that only a slot about to be printed is marked as reported. A slot on the waiting
    // list is expected to be empty and stays silent.
    if (found == names.end() || app_wiring_wait_for(found->second) || !reported.insert(slot).second)
        return;
    std::fprintf(stderr, "zentrel: the empty hook slot %s was reached\n", found->second.c_str());
}
