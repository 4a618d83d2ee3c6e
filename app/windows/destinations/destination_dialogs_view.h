// The destination dialogs' windows: the custom destination dialog, the folder dialog and the
// FTP site dialog, each modal over the window that opens it. A test's modal hook (kinds
// "custom_destination", "folder_info", "ftp_info") or an unattended run answers them in a
// person's place, the last with Cancel (standard error says so).
#pragma once

#include "app/commands/batch_destinations.h"
#include "app/windows/destinations/custom_destination.h"
#include "app/windows/destinations/dest_dialog_view.h"
#include "platform/win/win.h"

#include <cstdint>
#include <string>
#include <vector>

// The dialog items, by their numbers in the dialog resources.
enum : int32_t {
    dest_item_default = 1026,
    dest_item_folder = 1027,
    dest_item_ftp = 1028,
    dest_item_folder_list = 1030,
    dest_item_folder_add = 1031,
    dest_item_folder_edit = 1032,
    dest_item_folder_remove = 1033,
    dest_item_ftp_list = 1034,
    dest_item_ftp_add = 1035,
    dest_item_ftp_edit = 1036,
    dest_item_ftp_remove = 1037,
    dest_item_custom_check = 1038,
    dest_item_custom_name = 1039,
    dest_item_name_problem = 1045,
    dest_item_hosting_info = 3,
    folder_item_path = 1036,
    folder_item_browse = 1035,
    folder_item_label = 1009,
    ftp_item_label = 12,
    ftp_item_server = 1032,
    ftp_item_user = 1015,
    ftp_item_password = 1033,
    ftp_item_path = 1034,
};

// The custom destination dialog on `entry` (a copy of the first selected entry's block):
// 0 with OK (the block filled), -1 when cancelled. `selected_rows` decides whether the custom
// file name can be edited; `default_folder` is named in the Default radio. A hook's OK with
// an answer text sets the block from that destination text; any other answer, and the OK of
// an unattended run, is a cancel.
int16_t custom_destination_dialog_run(batch_destination* entry, int32_t selected_rows,
                                      const std::string& default_folder, w32_hwnd owner);
// The folder and FTP site dialogs on a copy of a record: true with OK (the record filled).
bool folder_info_dialog_run(batch_folder_record* record, w32_hwnd owner);
bool ftp_info_dialog_run(batch_ftp_record* record, w32_hwnd owner);

// The dialogs' controls, in dialog units, with their edit limits.
const std::vector<dest_control>& custom_destination_layout();
const std::vector<dest_control>& folder_info_layout();
std::vector<dest_control> ftp_info_layout();
// The custom destination dialog's two list boxes made to show the model's lists: each box
// holds only its row count and its selection, and reads a row's label from the model when it
// draws the row. `model` outlives the dialog's window.
void custom_destination_fill_lists(dest_dialog& d, const custom_destination_model& model);
