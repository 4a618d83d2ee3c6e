/*
 * Holds the state behind the custom destination dialog: a list of folders, a list of FTP sites,
 * the chosen radio and the custom name. Loading fills the model from a batch entry, picks and
 * record edits change it, and the result turns it back into an entry. A list starts as a mere row
 * count over the stored records and reads labels when asked; its first add or remove copies the
 * labels into memory, and it works from that copy afterwards. Record edits go to storage first and
 * to the list second.
 */
#include "app/windows/destinations/custom_destination.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>

namespace {

std::string label_field(const char* text, size_t size)
{
    // The bound lets a field with no terminating zero be read without running past its end.
    return std::string(text, strnlen(text, size));
}

// Labels in the records' order with an equal label read later replacing the earlier one, as
// adding them to the list one at a time would.
std::vector<std::string> without_repeats(std::vector<std::string> labels)
{
    // The views point into `labels`, so no string may be moved or changed until the scan below is
    // over.
    std::unordered_set<std::string_view> seen;
    seen.reserve(labels.size());
    std::vector<bool> keep(labels.size(), false);
    bool all_kept = true;
    // Going backwards meets the last of several equal labels first and keeps that one: A, B, A
    // keeps rows 1 and 2 and gives B, A.
    for (size_t i = labels.size(); i-- > 0;) {
        keep[i] = seen.insert(labels[i]).second;
        all_kept = all_kept && keep[i];
    }
    if (all_kept)
        return labels;
    std::vector<std::string> kept;
    for (size_t i = 0; i < labels.size(); ++i)
        if (keep[i])
            kept.push_back(std::move(labels[i]));
    return kept;
}

// The label of a record by its row (0-based). Only the labels are read: the FTP sites'
// passwords are not.
bool read_record_label(int16_t kind, int32_t row, std::string* out)
{
    // Stored records count from 1 in an int16_t, so the row is bounded before 1 is added: the
    // highest row let through is 32765, read as record 32766.
    if (row < 0 || row >= INT16_MAX - 1)
        return false;
    char label[256];
    const int16_t index = int16_t(row + 1);
    const int16_t error = kind == batch_dest_ftp ? batch_destination_ftp_label_by_index(index, label)
                                                 : batch_destination_folder_label_by_index(index, label);
    if (error != 0)
        return false;
    *out = label_field(label, sizeof label);
    return true;
}

// A list over the records takes every label in hand before its first change: read in order up
// to the first record that cannot be read, repeats left out; the selected label stays selected.
void take_in_hand(dest_label_list* list)
{
    if (!list->records)
        return;
    // The selection is remembered by label because leaving out repeats can shift the row numbers.
    const std::string kept = dest_label_list_selection(*list);
    std::vector<std::string> labels;
    labels.reserve(size_t(std::max(list->record_rows, 0)));
    for (int32_t row = 0; row < list->record_rows; ++row) {
        labels.emplace_back();
        if (!read_record_label(list->records, row, &labels.back())) {
            labels.pop_back();
            break;
        }
    }
    // `records` must be 0 before the lookup below, since it decides whether a label is sought in
    // storage or in `in_hand`. A selected label that was not taken in, such as one beyond an
    // unreadable record, ends as -1.
    list->records = 0;
    list->record_rows = 0;
    list->in_hand = without_repeats(std::move(labels));
    list->selected = list->selected < 0 ? -1 : dest_label_list_find(*list, kept);
}

int32_t index_of(const dest_label_list& list, const std::string& label)
{
    return dest_label_list_find(list, label);
}

dest_label_list& list_of(custom_destination_model* model, int16_t kind)
{
    return kind == batch_dest_ftp ? model->ftp_sites : model->folders;
}

void copy_label(char* out, size_t size, const std::string& text)
{
    // Text too long for the field is cut, and the rest is filled with zeros, so the field is
    // always terminated: 8 bytes hold at most 7 characters. The size must be at least 1.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    std::memset(out + n, 0, size - n);
}

// A record written under its label: the old label (empty for a new record) leaves the list
// and the new one comes in, selected, with its radio on.
void show_written(custom_destination_model* model, int16_t kind, const std::string& old_label,
                  const std::string& label)
{
    dest_label_list& list = list_of(model, kind);
    // An edited record moves to the end of the list even when its label did not change, as it is
    // removed and added again.
    if (!old_label.empty())
        dest_label_list_remove(&list, old_label);
    dest_label_list_add(&list, label);
    // Adding keeps the former selection in a list that was not empty, so the new label has to be
    // selected here.
    list.selected = index_of(list, label);
    model->choice = kind;
}

}  // namespace

std::string custom_destination_default_text(const std::string& folder)
{
    return "Default: Currently " + folder;
}

void dest_label_list_read_records(dest_label_list* list, int16_t kind)
{
    *list = dest_label_list();
    // A non-zero kind also marks the list as still reading from storage. Only the count is fetched
    // here, and the first row, if there is one, starts out selected.
    list->records = kind;
    list->record_rows = kind == batch_dest_ftp ? batch_destination_ftp_count() : batch_destination_folder_count();
    list->selected = list->record_rows > 0 ? 0 : -1;
}

int32_t dest_label_list_count(const dest_label_list& list)
{
    // Over the records the count includes repeats and unreadable rows, so it can drop once the
    // labels are taken in hand.
    return list.records ? list.record_rows : int32_t(list.in_hand.size());
}

std::string dest_label_list_label(const dest_label_list& list, int32_t row)
{
    std::string label;
    if (list.records)
        read_record_label(list.records, row, &label);
    else if (row >= 0 && row < int32_t(list.in_hand.size()))
        label = list.in_hand[size_t(row)];
    return label;
}

std::vector<std::string> dest_label_list_labels(const dest_label_list& list)
{
    if (!list.records)
        return list.in_hand;
    // Taking in hand changes a list, so it is done on a copy and the caller's list goes on reading
    // from storage.
    dest_label_list copy = list;
    take_in_hand(&copy);
    return copy.in_hand;
}

int32_t dest_label_list_find(const dest_label_list& list, const std::string& label)
{
    if (!list.records) {
        const auto it = std::find(list.in_hand.begin(), list.in_hand.end(), label);
        return it == list.in_hand.end() ? -1 : int32_t(it - list.in_hand.begin());
    }
    // Labels are read into 256 bytes with their terminating zero, so a longer one cannot match.
    if (label.size() > 255)
        return -1;
    const int16_t index = list.records == batch_dest_ftp ? batch_destination_ftp_index(label.c_str())
                                                         : batch_destination_folder_index(label.c_str());
    // Storage answers with an index from 1, so 3 becomes row 2. An index beyond the rows counted
    // when the list was read is treated as not found.
    return index > 0 && index <= list.record_rows ? index - 1 : -1;
}

void dest_label_list_add(dest_label_list* list, const std::string& label)
{
    take_in_hand(list);
    std::vector<std::string>& labels = list->in_hand;
    // The first label of an empty list becomes the selection. Otherwise the old selection is
    // looked up again, since erasing an equal label shifts rows: with C selected in A, B, C,
    // adding A gives B, C, A and moves the selection from 2 to 1.
    const bool was_empty = labels.empty();
    const std::string kept = dest_label_list_selection(*list);
    labels.erase(std::remove(labels.begin(), labels.end(), label), labels.end());
    labels.push_back(label);
    list->selected = was_empty ? 0 : index_of(*list, kept);
}

void dest_label_list_remove(dest_label_list* list, const std::string& label)
{
    take_in_hand(list);
    std::vector<std::string>& labels = list->in_hand;
    const int32_t at = index_of(*list, label);
    // A list still over the records is taken in hand as storage stands now, after the caller's
    // write or delete, so the label may be gone already.
    if (at < 0)
        return;
    const std::string kept = dest_label_list_selection(*list);
    labels.erase(labels.begin() + at);
    if (labels.empty())
        list->selected = -1;
    else if (kept == label)
        list->selected = std::min<int32_t>(at, int32_t(labels.size()) - 1);
    else
        list->selected = index_of(*list, kept);
}

std::string dest_label_list_selection(const dest_label_list& list)
{
    // An empty answer stands for no selection, and the edit and remove commands below test for it.
    if (list.selected < 0 || list.selected >= dest_label_list_count(list))
        return std::string();
    return dest_label_list_label(list, list.selected);
}

void custom_destination_load(custom_destination_model* model, const batch_destination& entry, int32_t selected_rows,
                             const std::string& default_folder)
{
    *model = custom_destination_model();
    model->selected_rows = selected_rows;
    model->default_text = custom_destination_default_text(default_folder);
    dest_label_list_read_records(&model->folders, batch_dest_folder);
    dest_label_list_read_records(&model->ftp_sites, batch_dest_ftp);
    // Any kind other than folder or FTP is shown as Default.
    model->choice = entry.kind == batch_dest_folder || entry.kind == batch_dest_ftp ? entry.kind : int16_t(batch_dest_default);
    if (model->choice != batch_dest_default) {
        dest_label_list& list = list_of(model, model->choice);
        // When the entry's label is no longer found, the first row stays selected and the radio
        // stays on. Only a list without a selected row falls back to Default, in the settling
        // below.
        if (const int32_t at = index_of(list, label_field(entry.label, sizeof entry.label)); at >= 0)
            list.selected = at;
    }
    custom_destination_settle(model);
    // The custom name belongs to a single row. The enabling and the result test the same limit of
    // 2, and the three must agree.
    if (selected_rows < 2) {
        model->custom_on = entry.custom_name_flag != 0;
        model->custom_name = label_field(entry.custom_name, sizeof entry.custom_name);
    }
}

void custom_destination_settle(custom_destination_model* model)
{
    // Keeps the rule that a folder or FTP choice has a selected row behind it. It must run again
    // after anything that can empty a list.
    if (model->choice != batch_dest_default && list_of(model, model->choice).selected < 0)
        model->choice = batch_dest_default;
}

custom_destination_enabling custom_destination_enable(const custom_destination_model& model)
{
    custom_destination_enabling e{};
    const bool folder_chosen = model.folders.selected >= 0;
    const bool ftp_chosen = model.ftp_sites.selected >= 0;
    e.folder_radio = e.folder_edit = e.folder_remove = folder_chosen;
    e.ftp_radio = e.ftp_edit = e.ftp_remove = ftp_chosen;
    e.custom_check = model.selected_rows < 2;
    e.custom_edit = e.custom_check && model.custom_on;
    e.ok = true;
    // The name is judged only while its box is both available and ticked. An empty name turns OK
    // off without a message, while a rejected one also gives the reason.
    if (e.custom_check && model.custom_on) {
        if (model.custom_name.empty()) {
            e.ok = false;
        } else if (!batch_destination_custom_name_ok(model.custom_name.c_str())) {
            e.ok = false;
            e.name_problem = "A file name cannot hold \"/\", be \".\" or \"..\", or be longer than " +
                             std::to_string(batch_dest_custom_name_max) + " characters.";
        }
    }
    return e;
}

void custom_destination_pick(custom_destination_model* model, int16_t kind, int32_t row)
{
    dest_label_list& list = list_of(model, kind);
    // A row outside the list changes neither the selection nor the radio.
    if (row < 0 || row >= dest_label_list_count(list))
        return;
    list.selected = row;
    model->choice = kind;
}

bool custom_destination_result(const custom_destination_model& model, batch_destination* out)
{
    // `out` is left untouched when OK would be off.
    if (!custom_destination_enable(model).ok)
        return false;
    *out = batch_destination();
    if (model.choice == batch_dest_folder || model.choice == batch_dest_ftp) {
        const dest_label_list& list = model.choice == batch_dest_ftp ? model.ftp_sites : model.folders;
        const std::string label = dest_label_list_selection(list);
        // A selected row whose label cannot be read leaves the kind and label as a new entry has
        // them.
        if (!label.empty()) {
            out->kind = model.choice;
            copy_label(out->label, sizeof out->label, label);
        }
    }
    if (model.selected_rows < 2) {
        out->custom_name_flag = model.custom_on ? 1 : 0;
        // The name is stored even when its box is off, so unticking it does not lose the text.
        // With several rows both fields stay as in a new entry.
        copy_label(out->custom_name, sizeof out->custom_name, model.custom_name);
    }
    return true;
}

dest_record_outcome custom_destination_add_folder(custom_destination_model* model, const folder_dialog_fn& dialog,
                                                  int16_t* error)
{
    batch_folder_record record{};
    if (!dialog(&record))
        return dest_record_outcome::unchanged;
    // The list changes only after the write succeeds, and `error` is set only along with
    // `not_written`.
    if (int16_t e = batch_destination_write_folder(&record)) {
        *error = e;
        return dest_record_outcome::not_written;
    }
    show_written(model, batch_dest_folder, std::string(), label_field(record.label, sizeof record.label));
    return dest_record_outcome::changed;
}

dest_record_outcome custom_destination_edit_folder(custom_destination_model* model, const folder_dialog_fn& dialog,
                                                   int16_t* error)
{
    const std::string old_label = dest_label_list_selection(model->folders);
    batch_folder_record record{};
    // The list holds labels alone, so the whole record is read again by name before editing.
    // Having no selection and failing to read give the same outcome.
    if (old_label.empty() || batch_destination_read_folder_by_name(&record, old_label.c_str()) != 0)
        return dest_record_outcome::not_found;
    if (!dialog(&record))
        return dest_record_outcome::unchanged;
    // The old label finds the record to replace, which lets the dialog change the label itself.
    if (int16_t e = batch_destination_replace_folder(old_label.c_str(), &record)) {
        *error = e;
        return dest_record_outcome::not_written;
    }
    show_written(model, batch_dest_folder, old_label, label_field(record.label, sizeof record.label));
    return dest_record_outcome::changed;
}

dest_record_outcome custom_destination_remove_folder(custom_destination_model* model)
{
    const std::string label = dest_label_list_selection(model->folders);
    if (label.empty())
        return dest_record_outcome::unchanged;
    batch_destination_delete_folder(label.c_str());
    dest_label_list_remove(&model->folders, label);
    // Removing the last folder leaves no selection, so a folder choice has to fall back to
    // Default.
    custom_destination_settle(model);
    return dest_record_outcome::changed;
}

dest_record_outcome custom_destination_add_ftp(custom_destination_model* model, const ftp_dialog_fn& dialog,
                                               int16_t* error)
{
    batch_ftp_record record{};
    const bool ok = dialog(&record);
    // The write needs the password, so it comes before the memset. Its error is held in `e`
    // instead of being returned at once, so that a cancelled, a failed and a successful add all
    // pass through that memset.
    const int16_t e = ok ? batch_destination_write_ftp(&record) : int16_t(0);
    const std::string label = label_field(record.label, sizeof record.label);
    std::memset(record.password, 0, sizeof record.password);
    if (!ok)
        return dest_record_outcome::unchanged;
    if (e) {
        *error = e;
        return dest_record_outcome::not_written;
    }
    show_written(model, batch_dest_ftp, std::string(), label);
    return dest_record_outcome::changed;
}

dest_record_outcome custom_destination_edit_ftp(custom_destination_model* model, const ftp_dialog_fn& dialog,
                                                int16_t* error)
{
    const std::string old_label = dest_label_list_selection(model->ftp_sites);
    batch_ftp_record record{};
    if (old_label.empty() || batch_destination_read_ftp_by_name(&record, old_label.c_str()) != 0)
        return dest_record_outcome::not_found;
    const bool ok = dialog(&record);
    // `e` is 0 after a cancel as well as after a successful replace, so `ok` has to be tested
    // first below.
    const int16_t e = ok ? batch_destination_replace_ftp(old_label.c_str(), &record) : int16_t(0);
    const std::string label = label_field(record.label, sizeof record.label);
    std::memset(record.password, 0, sizeof record.password);
    if (!ok)
        return dest_record_outcome::unchanged;
    if (e) {
        *error = e;
        return dest_record_outcome::not_written;
    }
    show_written(model, batch_dest_ftp, old_label, label);
    return dest_record_outcome::changed;
}

dest_record_outcome custom_destination_remove_ftp(custom_destination_model* model)
{
    const std::string label = dest_label_list_selection(model->ftp_sites);
    if (label.empty())
        return dest_record_outcome::unchanged;
    batch_destination_delete_ftp(label.c_str());
    dest_label_list_remove(&model->ftp_sites, label);
    // Settling looks only at the chosen kind, so a Folder or Default choice survives the removal
    // of the last site.
    custom_destination_settle(model);
    return dest_record_outcome::changed;
}
