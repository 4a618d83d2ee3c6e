// The settings window's list as the window shows it: the category folders and settings of the
// settings folder in tree order, each setting with its check mark (checked = selected, several
// at once; folders carry none). Settings are numbered 0, 1, 2 ... in tree order, as the list's
// cells are. The view mirrors this model into its tree control and reports clicks back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct win_set_list_entry {
    std::string name;
    bool folder = false;
    int16_t depth = 0;      // 0 at the top of the tree
    bool checked = false;   // settings only
};

class win_set_list {
public:
    // Refills from the settings list (the folder is scanned again when it changed); check
    // marks are dropped.
    void fill();
    // Fills from given entries (a folder entry is followed by its children, one level deeper).
    void fill_from(std::vector<win_set_list_entry> entries);

    const std::vector<win_set_list_entry>& entries() const { return entries_; }
    int32_t setting_count() const;
    int32_t selected_count() const;
    // The first checked setting at or after setting number `from`, -1 when none.
    int32_t next_selected(int32_t from) const;
    // The name of setting number `cell` ("" out of range).
    const std::string& setting_name(int32_t cell) const;
    bool first_selected_name(std::string* out) const;
    std::vector<std::string> selected_names() const;
    // Checks or unchecks setting number `cell`; false when there is none.
    bool set_selected(int32_t cell, bool on);
    // Checks the setting of that name alone: every other mark is cleared. False when not listed.
    bool select_only(const std::string& name);
    void select_none();
    bool contains(const std::string& name) const;

    // The entry with the keyboard focus (an index into entries(), -1 for none).
    int32_t focus() const { return focus_; }
    void set_focus(int32_t entry) { focus_ = entry >= 0 && entry < int32_t(entries_.size()) ? entry : -1; }
    bool focus_is_folder() const { return focus_ >= 0 && entries_[size_t(focus_)].folder; }
    // The index into entries() of setting number `cell`, -1 when none.
    int32_t entry_of_setting(int32_t cell) const;
    // The setting number of entry `entry`, -1 for a folder.
    int32_t setting_of_entry(int32_t entry) const;

private:
    void index_settings();

    std::vector<win_set_list_entry> entries_;
    std::vector<int32_t> settings_;  // entry index of each setting, in tree order
    int32_t focus_ = -1;
};
