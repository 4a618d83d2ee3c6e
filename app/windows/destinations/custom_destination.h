// The custom destination dialog's model: where the selected batch items go (the default
// folder, a named folder or a named FTP site) and an optional custom file name, over the
// folder and FTP records the dialog also adds, edits and removes. No window is needed: the
// view shows this state and hands the person's actions to it.
#pragma once

#include "app/commands/batch_destinations.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One list of record labels and its selection (-1: none). A list over the folder or FTP
// records holds only their number and reads a row's label by index when it is asked for (a
// drawn row, the selection), so opening the dialog reads no more records than it shows. The
// first change the dialog makes to it takes every label in hand; from then on, as a list made
// of labels from the start, it keeps them itself. Read it through the functions below.
struct dest_label_list {
    int16_t records = 0;  // batch_dest_folder or batch_dest_ftp while read from the records
    int32_t record_rows = 0;
    std::vector<std::string> in_hand;  // the labels once taken in hand
    int32_t selected = -1;
};

struct custom_destination_model {
    int32_t selected_rows = 0;
    std::string default_text;  // the Default radio's text
    dest_label_list folders;
    dest_label_list ftp_sites;
    int16_t choice = batch_dest_default;  // the radio that is on
    bool custom_on = false;
    std::string custom_name;
};

// Which controls take input now, and the line that says why OK is off when a custom name is
// refused (empty otherwise).
struct custom_destination_enabling {
    bool folder_radio, folder_edit, folder_remove;
    bool ftp_radio, ftp_edit, ftp_remove;
    bool custom_check, custom_edit;
    bool ok;
    std::string name_problem;
};

// The Default radio's text for a folder path ("Default: Currently " and the path).
std::string custom_destination_default_text(const std::string& folder);
// The list read from the records of a kind (batch_dest_folder or batch_dest_ftp), counted
// only; the first row is selected when there is one.
void dest_label_list_read_records(dest_label_list* list, int16_t kind);
int32_t dest_label_list_count(const dest_label_list& list);
// A row's label; empty for no such row or a record that cannot be read.
std::string dest_label_list_label(const dest_label_list& list, int32_t row);
// Every label in order (a list over the records reads each of them).
std::vector<std::string> dest_label_list_labels(const dest_label_list& list);
// The first row of that label, -1 for none (a list over the records reads them up to it).
int32_t dest_label_list_find(const dest_label_list& list, const std::string& label);
// Adds a label as the dialog does: an equal label leaves first; when the list was empty the
// new label becomes the selection.
void dest_label_list_add(dest_label_list* list, const std::string& label);
// Removes a label; the selection moves to the same place, or to the last label when the
// removed one was last.
void dest_label_list_remove(dest_label_list* list, const std::string& label);
// The selected label, empty for none.
std::string dest_label_list_selection(const dest_label_list& list);

// The dialog's state at start-up for the entry's destination: the lists over the records,
// the entry's radio and label, its custom name (only with fewer than two rows selected).
void custom_destination_load(custom_destination_model* model, const batch_destination& entry, int32_t selected_rows,
                             const std::string& default_folder);
// A radio whose list has no selection gives way to Default.
void custom_destination_settle(custom_destination_model* model);
custom_destination_enabling custom_destination_enable(const custom_destination_model& model);
// Choosing a label in a list turns its radio on.
void custom_destination_pick(custom_destination_model* model, int16_t kind, int32_t row);
// What OK gives the entry: kind, label, custom-name flag and name. False when OK is off.
bool custom_destination_result(const custom_destination_model& model, batch_destination* out);

// The record dialogs the list buttons open: true with OK (the record filled).
using folder_dialog_fn = std::function<bool(batch_folder_record* record)>;
using ftp_dialog_fn = std::function<bool(batch_ftp_record* record)>;

// What a list button did.
enum class dest_record_outcome { unchanged, changed, not_found, not_written };

// Add, Edit and Remove of the folder list and of the FTP list. Edit writes the edited record
// before the old label's record goes, so a failed write keeps the old one; a record that
// cannot be read is `not_found` and changes nothing. `error` receives a failed write's code.
dest_record_outcome custom_destination_add_folder(custom_destination_model* model, const folder_dialog_fn& dialog,
                                                  int16_t* error);
dest_record_outcome custom_destination_edit_folder(custom_destination_model* model, const folder_dialog_fn& dialog,
                                                   int16_t* error);
dest_record_outcome custom_destination_remove_folder(custom_destination_model* model);
dest_record_outcome custom_destination_add_ftp(custom_destination_model* model, const ftp_dialog_fn& dialog,
                                               int16_t* error);
dest_record_outcome custom_destination_edit_ftp(custom_destination_model* model, const ftp_dialog_fn& dialog,
                                                int16_t* error);
dest_record_outcome custom_destination_remove_ftp(custom_destination_model* model);
