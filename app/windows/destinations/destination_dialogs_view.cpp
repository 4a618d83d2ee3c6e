/*
 * Lays out and runs three dialogs: the destination chooser and the folder and FTP record editors
 * it opens over itself. Each run function first offers the request to a modal hook, then loads a
 * model, opens the window, copies the model into the fields and waits. In the chooser, commands
 * change the model and the controls are redrawn from it; the two editors go the other way and read
 * their fields into the model. The caller's entry or record is filled only after OK, and a cancel
 * or failure is reported by -1 or false.
 */
#include "app/windows/destinations/destination_dialogs_view.h"

#include "app/services/app_state.h"
#include "app/services/app_web.h"
#include "app/windows/destinations/custom_destination.h"
#include "app/windows/destinations/dest_dialog_view.h"
#include "app/windows/destinations/folder_info.h"
#include "app/windows/destinations/ftp_info.h"
#include "base/text_res.h"
#include "platform/win/controls.h"
#include "platform/win/w32_menus.h"
#include "platform/win/w32_windows.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int32_t text_hosting_address = 23510;
constexpr int32_t text_hint_server = 23511;
constexpr int32_t text_hint_user = 23512;
constexpr int32_t text_hint_password = 23513;
constexpr int32_t text_hint_path = 23514;
constexpr int32_t text_hint_label = 23515;

}  // namespace

// The order of the rows matters: run() gives the first focus to the first enabled numbered
// control, and Tab walks the numbered ones in this order. The text of the Default radio is a
// placeholder that is replaced before the window is shown.
const std::vector<dest_control>& custom_destination_layout()
{
    static const std::vector<dest_control> layout = {
        {"STATIC", -1, 7, 4, 258, 10, "Choose Custom Destination Method", 0, 0},
        {"BUTTON", dest_item_default, 14, 18, 244, 12, "&Default (currently xxx)", BS_RADIOBUTTON, 0},
        {"BUTTON", dest_item_folder, 14, 34, 80, 12, "&Folder:", BS_RADIOBUTTON, 0},
        {"LISTBOX", dest_item_folder_list, 24, 48, 176, 50, "", 0, 0},
        {"BUTTON", dest_item_folder_add, 206, 48, 56, 14, "Add...", 0, 0},
        {"BUTTON", dest_item_folder_edit, 206, 66, 56, 14, "Edit...", 0, 0},
        {"BUTTON", dest_item_folder_remove, 206, 84, 56, 14, "Remove", 0, 0},
        {"BUTTON", dest_item_ftp, 14, 104, 80, 12, "F&TP site:", BS_RADIOBUTTON, 0},
        {"LISTBOX", dest_item_ftp_list, 24, 118, 176, 50, "", 0, 0},
        {"BUTTON", dest_item_ftp_add, 206, 118, 56, 14, "Add...", 0, 0},
        {"BUTTON", dest_item_ftp_edit, 206, 136, 56, 14, "Edit...", 0, 0},
        {"BUTTON", dest_item_ftp_remove, 206, 154, 56, 14, "Remove", 0, 0},
        {"BUTTON", dest_item_custom_check, 14, 176, 116, 12, "&Use Custom Filename", BS_CHECKBOX, 0},
        {"EDIT", dest_item_custom_name, 132, 175, 130, 13, "", 0, batch_dest_custom_name_max},
        {"STATIC", dest_item_name_problem, 14, 192, 248, 20, "", 0, 0},
        {"BUTTON", dest_item_hosting_info, 7, 220, 96, 15, "&Video Hosting Info...", 0, 0},
        {"BUTTON", IDOK, 150, 220, 54, 15, "&OK", 0, 0},
        {"BUTTON", IDCANCEL, 210, 220, 54, 15, "&Cancel", 0, 0},
    };
    return layout;
}

// The edit limits come from the batch_dest constants, so typing cannot go past the lengths those
// name.
const std::vector<dest_control>& folder_info_layout()
{
    static const std::vector<dest_control> layout = {
        {"STATIC", -1, 7, 9, 32, 10, "Path :", 0, 0},
        {"EDIT", folder_item_path, 42, 7, 158, 13, "", 0, batch_dest_folder_path_max},
        {"BUTTON", folder_item_browse, 205, 6, 50, 15, "&Browse...", 0, 0},
        {"STATIC", -1, 7, 29, 32, 10, "Label :", 0, 0},
        {"EDIT", folder_item_label, 42, 27, 213, 13, "", 0, batch_dest_label_max},
        {"BUTTON", IDOK, 145, 50, 52, 15, "OK", 0, 0},
        {"BUTTON", IDCANCEL, 203, 50, 52, 15, "Cancel", 0, 0},
    };
    return layout;
}

std::vector<dest_control> ftp_info_layout()
{
    // The layout rows hold bare character pointers, so the strings behind them must outlive the
    // returned vector; being static, they do. They are fetched on the first call only. The order
    // here is label, server, user, password, path, and the indexes in the rows below depend on it.
    static const std::string hints[] = {text_res_get(text_hint_label), text_res_get(text_hint_server),
                                        text_res_get(text_hint_user), text_res_get(text_hint_password),
                                        text_res_get(text_hint_path)};
    return {
        {"STATIC", -1, 7, 9, 62, 10, "Label :", 0, 0},
        {"EDIT", ftp_item_label, 72, 7, 188, 13, "", 0, batch_dest_label_max},
        {"STATIC", 1044, 72, 21, 188, 10, hints[0].c_str(), 0, 0},
        {"STATIC", -1, 7, 38, 60, 10, "Logon", 0, 0},
        {"STATIC", -1, 14, 53, 56, 10, "Server :", 0, 0},
        {"EDIT", ftp_item_server, 72, 51, 188, 13, "", 0, batch_dest_server_max},
        {"STATIC", 1040, 72, 65, 188, 10, hints[1].c_str(), 0, 0},
        {"STATIC", -1, 14, 81, 56, 10, "User Name :", 0, 0},
        {"EDIT", ftp_item_user, 72, 79, 188, 13, "", 0, batch_dest_user_max},
        {"STATIC", 1041, 72, 93, 188, 10, hints[2].c_str(), 0, 0},
        {"STATIC", -1, 14, 109, 56, 10, "Password :", 0, 0},
        {"EDIT", ftp_item_password, 72, 107, 188, 13, "", ES_PASSWORD, batch_dest_password_max},
        {"STATIC", 1042, 72, 121, 188, 10, hints[3].c_str(), 0, 0},
        {"STATIC", -1, 14, 137, 56, 10, "Upload Path :", 0, 0},
        {"EDIT", ftp_item_path, 72, 135, 188, 13, "", 0, batch_dest_ftp_path_max},
        {"STATIC", 1043, 72, 149, 188, 10, hints[4].c_str(), 0, 0},
        {"BUTTON", IDOK, 150, 168, 52, 15, "OK", 0, 0},
        {"BUTTON", IDCANCEL, 208, 168, 52, 15, "Cancel", 0, 0},
    };
}

namespace {

// A modal request a test or an unattended run answers. True when taken; `answer` then holds
// IDOK or IDCANCEL and `text` what the hook wrote.
bool taken(const char* kind, const std::string& shown, int32_t* answer, std::string* text)
{
    // The request points into this buffer, so the answer is copied out before the function
    // returns. It starts zeroed, so a hook that writes nothing yields an empty text.
    std::vector<char> buffer(4096, '\0');
    w32_modal_request request{kind, shown.c_str(), app_get_title(), 0};
    request.answer = buffer.data();
    request.answer_size = int32_t(buffer.size());
    if (!w32_modal_taken(request, answer))
        return false;
    if (text)
        *text = std::string(buffer.data());
    return true;
}

// The dialog's controls made to show the model.
void show(dest_dialog& d, const custom_destination_model& m, bool lists_changed)
{
    // Refilling sets the row count and selection anew, so it is left out when only a radio, the
    // check box or the name has changed.
    if (lists_changed)
        custom_destination_fill_lists(d, m);
    // These button styles do not switch themselves. The marks are set from the one choice in the
    // model, so turning one radio on also clears the other two.
    d.check(dest_item_default, m.choice == batch_dest_default);
    d.check(dest_item_folder, m.choice == batch_dest_folder);
    d.check(dest_item_ftp, m.choice == batch_dest_ftp);
    d.check(dest_item_custom_check, m.custom_on);
    const custom_destination_enabling e = custom_destination_enable(m);
    d.enable(dest_item_folder, e.folder_radio);
    d.enable(dest_item_folder_edit, e.folder_edit);
    d.enable(dest_item_folder_remove, e.folder_remove);
    d.enable(dest_item_ftp, e.ftp_radio);
    d.enable(dest_item_ftp_edit, e.ftp_edit);
    d.enable(dest_item_ftp_remove, e.ftp_remove);
    d.enable(dest_item_custom_check, e.custom_check);
    d.enable(dest_item_custom_name, e.custom_edit);
    d.enable(IDOK, e.ok);
    // The line is compared first, so typing in the name field does not rewrite an unchanged
    // message at each character.
    if (d.text(dest_item_name_problem) != e.name_problem)
        d.set_text(dest_item_name_problem, e.name_problem);
}

int32_t list_selection(dest_dialog& d, int32_t id)
{
    // The list box answers -1 when no row is selected, the same value the model uses for none.
    return int32_t(w32_send_message(d.item(id), LB_GETCURSEL, 0, 0));
}

void tell(dest_dialog& d, const char* text)
{
    w32_message_box(d.window(), text, app_get_title(), MB_OK);
}

// The outcomes unchanged and changed show no message; the error code is used only for a failed
// write.
void tell_outcome(dest_dialog& d, dest_record_outcome outcome, const char* not_found, int16_t error)
{
    if (outcome == dest_record_outcome::not_found)
        tell(d, not_found);
    else if (outcome == dest_record_outcome::not_written)
        tell(d, ("The record could not be saved (error " + std::to_string(error) + ").").c_str());
}

}  // namespace

void custom_destination_fill_lists(dest_dialog& d, const custom_destination_model& model)
{
    for (const auto& [id, list] : {std::pair<int32_t, const dest_label_list*>{dest_item_folder_list, &model.folders},
                                   {dest_item_ftp_list, &model.ftp_sites}}) {
        w32_hwnd box = d.item(id);
        // The callback keeps a pointer into the model and fetches a label when the box asks for
        // it, so the model must outlive the box. It is installed before the count, so rows have a
        // text source as soon as they exist.
        w32_listbox_read_texts_from(box, [list](int32_t row) { return dest_label_list_label(*list, row); });
        w32_send_message(box, LB_SETCOUNT, w32_wparam(dest_label_list_count(*list)), 0);
        // The selection comes after the count because the row has to exist by then; -1 clears it.
        w32_send_message(box, LB_SETCURSEL, w32_wparam(list->selected), 0);
    }
}

// Returns 0 when the entry has been given a destination and -1 otherwise, including a null entry,
// a cancel and a window that could not be made.
int16_t custom_destination_dialog_run(batch_destination* entry, int32_t selected_rows,
                                      const std::string& default_folder, w32_hwnd owner)
{
    if (!entry)
        return -1;
    int32_t answer = IDCANCEL;
    std::string text;
    if (taken("custom_destination", std::string(entry->label), &answer, &text)) {
        // Only a destination given in a person's place counts: an OK with nothing chosen (an
        // unattended run answers so) changes nothing, as a cancel does.
        batch_destination parsed;
        // Parsing goes into a local, so a text that is refused leaves the entry as it was.
        if (answer != IDOK || text.empty() || batch_destination_parse(text.c_str(), &parsed) != 0)
            return -1;
        *entry = parsed;
        return 0;
    }
    // The model is declared before the dialog and is therefore destroyed after it; the list boxes
    // read labels from it for as long as they exist.
    custom_destination_model m;
    custom_destination_load(&m, *entry, selected_rows, default_folder);
    dest_dialog d;
    if (!d.open("Destination", 272, 242, custom_destination_layout(), owner))
        return -1;
    // A folder path may contain an "&", which the radio would take as a mnemonic mark, so it is
    // doubled: "A&B" is passed as "A&&B" and drawn as "A&B".
    d.set_text(dest_item_default, dest_dialog_plain(m.default_text));
    d.set_text(dest_item_custom_name, m.custom_name);
    show(d, m, true);
    // This window is passed as the owner, so it is disabled while a record dialog runs and enabled
    // again when that one ends.
    const folder_dialog_fn folder_dialog = [&](batch_folder_record* r) { return folder_info_dialog_run(r, d.window()); };
    const ftp_dialog_fn ftp_dialog = [&](batch_ftp_record* r) { return ftp_info_dialog_run(r, d.window()); };
    bool lists_changed = false;
    // Each command follows one path: change the model, report a failed record action, settle the
    // choice, then redraw. Controls are not changed directly here, so what is shown cannot drift
    // from the model.
    const auto on_command = [&](int32_t id, uint16_t code) {
        int16_t error = 0;
        dest_record_outcome outcome = dest_record_outcome::unchanged;
        switch (id) {
        case dest_item_default: m.choice = batch_dest_default; break;
        case dest_item_folder: m.choice = batch_dest_folder; break;
        case dest_item_ftp: m.choice = batch_dest_ftp; break;
        case dest_item_folder_list:
        case dest_item_ftp_list: {
            const int16_t kind = id == dest_item_ftp_list ? batch_dest_ftp : batch_dest_folder;
            // The pick comes before the double-click test, so OK is judged by the row just chosen.
            // A double-click then acts as OK, but only when OK is allowed.
            custom_destination_pick(&m, kind, list_selection(d, id));
            if (code == LBN_DBLCLK && custom_destination_enable(m).ok)
                d.end(IDOK);
            break;
        }
        case dest_item_folder_add: outcome = custom_destination_add_folder(&m, folder_dialog, &error); break;
        case dest_item_folder_edit: outcome = custom_destination_edit_folder(&m, folder_dialog, &error); break;
        case dest_item_folder_remove: outcome = custom_destination_remove_folder(&m); break;
        case dest_item_ftp_add: outcome = custom_destination_add_ftp(&m, ftp_dialog, &error); break;
        case dest_item_ftp_edit: outcome = custom_destination_edit_ftp(&m, ftp_dialog, &error); break;
        case dest_item_ftp_remove: outcome = custom_destination_remove_ftp(&m); break;
        // The box does not toggle itself; the model is flipped here and show() draws the new mark.
        case dest_item_custom_check: m.custom_on = !m.custom_on; break;
        case dest_item_hosting_info: run_program(text_res_get(text_hosting_address)); break;
        case IDOK:
            // The model is asked again, so a command that arrives without passing through the
            // button's enabled state cannot close the dialog with a refused choice.
            if (custom_destination_enable(m).ok)
                d.end(IDOK);
            break;
        case IDCANCEL: d.end(IDCANCEL); break;
        default: break;
        }
        // The range test relies on the folder button numbers lying together from add to remove.
        // For other controls the FTP text is picked, but it is shown only when an FTP action fails
        // to find its record.
        const bool folder_button = id >= dest_item_folder_add && id <= dest_item_folder_remove;
        tell_outcome(d, outcome, folder_button ? "Cannot find folder record" : "Cannot find ftp record", error);
        lists_changed = outcome == dest_record_outcome::changed;
        // Settling has to come before the redraw: when the last folder is removed while the folder
        // radio is on, the choice moves to Default, and the radios and OK must show that.
        custom_destination_settle(&m);
        show(d, m, lists_changed);
    };
    const auto on_idle = [&] {
        // The name field is polled after each message. The comparison keeps the redraw to real
        // edits, and because the field was filled from the model, the first poll normally finds no
        // difference.
        const std::string typed = d.text(dest_item_custom_name);
        if (typed != m.custom_name) {
            m.custom_name = typed;
            show(d, m, false);
        }
    };
    // A cancel leaves the entry alone, but records already added, edited or removed with the list
    // buttons are not put back here.
    if (d.run(on_command, on_idle) != IDOK)
        return -1;
    return custom_destination_result(m, entry) ? 0 : -1;
}

bool folder_info_dialog_run(batch_folder_record* record, w32_hwnd owner)
{
    if (!record)
        return false;
    int32_t answer = IDCANCEL;
    if (taken("folder_info", std::string(record->label), &answer, nullptr))
        return false;  // a record is only made from what a person typed
    folder_info_model m = folder_info_load(*record);
    dest_dialog d;
    if (!d.open("Enter folder properties", 262, 74, folder_info_layout(), owner))
        return false;
    d.set_text(folder_item_path, m.path);
    d.set_text(folder_item_label, m.label);
    // Copies both fields into the model and sets OK from them. It is also the idle function, so it
    // runs once before the first message and after each one.
    const auto refresh = [&] {
        m.path = d.text(folder_item_path);
        m.label = d.text(folder_item_label);
        d.enable(IDOK, folder_info_ok(m));
    };
    const auto on_command = [&](int32_t id, uint16_t) {
        if (id == folder_item_browse) {
            char chosen[1024] = {};
            // The chooser starts from the path now in the model, cut to 1023 bytes if longer.
            std::snprintf(chosen, sizeof chosen, "%s", m.path.c_str());
            if (w32_choose_folder(d.window(), "Choose folder", chosen, sizeof chosen)) {
                // Both fields are written back from the model before refresh() reads them;
                // otherwise it would overwrite the browsed values with the old field texts.
                folder_info_browsed(&m, chosen);
                d.set_text(folder_item_path, m.path);
                d.set_text(folder_item_label, m.label);
                refresh();
                // For the display tests: OK is usable from here on, not from the chooser's close.
                w32_trace_line("folder info browsed");
            }
        } else if (id == IDOK) {
            // The fields are read again before the decision, so OK is judged on their present text
            // and not on the last idle pass.
            refresh();
            if (folder_info_ok(m))
                d.end(IDOK);
        } else if (id == IDCANCEL) {
            d.end(IDCANCEL);
        }
        refresh();
    };
    if (d.run(on_command, refresh) != IDOK)
        return false;
    // The record is handed over only here, after OK, and the result of storing it decides whether
    // the caller sees a success.
    return folder_info_store(m, record);
}

bool ftp_info_dialog_run(batch_ftp_record* record, w32_hwnd owner)
{
    if (!record)
        return false;
    int32_t answer = IDCANCEL;
    if (taken("ftp_info", std::string(record->label), &answer, nullptr))
        return false;  // a record is only made from what a person typed
    ftp_info_model m;
    ftp_info_load(&m, *record);
    dest_dialog d;
    if (!d.open("FTP Site Info", 267, 190, ftp_info_layout(), owner))
        return false;
    d.set_text(ftp_item_label, m.label);
    d.set_text(ftp_item_server, m.server);
    d.set_text(ftp_item_user, m.user);
    d.set_text(ftp_item_password, m.password);
    d.set_text(ftp_item_path, m.path);
    // Only the label is followed while the dialog runs; the other four fields are read once, after
    // OK.
    const auto refresh = [&] {
        m.label = d.text(ftp_item_label);
        d.enable(IDOK, ftp_info_ok(m));
    };
    const auto on_command = [&](int32_t id, uint16_t) {
        if (id == IDOK && ftp_info_ok(m))
            d.end(IDOK);
        else if (id == IDCANCEL)
            d.end(IDCANCEL);
    };
    const bool ok = d.run(on_command, refresh) == IDOK;
    if (ok) {
        // The window is hidden by now, but its controls live until the dialog object is destroyed,
        // so their text can still be read.
        m.server = d.text(ftp_item_server);
        m.user = d.text(ftp_item_user);
        m.password = d.text(ftp_item_password);
        m.path = d.text(ftp_item_path);
    }
    // The box is emptied before the window goes: its text leaves no copy behind.
    d.set_text(ftp_item_password, std::string());
    // After a cancel the store call is skipped, which leaves the caller's record as it was.
    return ok && ftp_info_store(m, record);
}
