/*
 * Builds a flat, depth-marked list from the settings folders and keeps the check marks on it. A
 * second index numbers the settings alone, and the queries by cell go through it to reach an
 * entry. Refilling replaces the entries first and then rebuilds that index, since old positions
 * would point at the wrong rows.
 */
#include "app/windows/settings/win_set_list.h"

#include "settings/settings_list.h"

#include <map>

namespace {

// setting_name returns a reference, so its out-of-range answer needs an object that outlives the
// call.
const std::string g_no_name;

// The children of each folder id, in list order, so that the tree is walked in one pass.
using folder_children = std::map<int32_t, std::vector<int16_t>>;

// Appends each child before descending into it, which puts a folder directly ahead of its
// contents. A folder id with no children adds nothing.
void walk_folder(const folder_children& children, int32_t folder_id, int16_t depth,
                 std::vector<win_set_list_entry>* out, int16_t guard)
{
    auto found = children.find(folder_id);
    if (found == children.end() || guard > 64)  // a damaged list never loops for ever
        return;
    for (int16_t index : found->second) {
        const settings_list_entry* e = settings_list_at(index);
        win_set_list_entry entry;
        entry.name = e->name;
        entry.folder = e->kind == 0;
        entry.depth = depth;
        out->push_back(entry);
        // A folder that names itself as its own parent is listed but not entered.
        if (entry.folder && e->own_folder_id != folder_id)
            walk_folder(children, e->own_folder_id, int16_t(depth + 1), out, int16_t(guard + 1));
    }
}

}  // namespace

void win_set_list::fill()
{
    settings_rescan_folder();
    folder_children children;
    const int16_t n = settings_list_count();
    // Only indexes that yield an entry are grouped, which is why walk_folder uses its entries
    // without a null test.
    for (int16_t i = 0; i < n; ++i)
        if (const settings_list_entry* e = settings_list_at(i))
            children[e->folder_id].push_back(i);
    std::vector<win_set_list_entry> entries;
    entries.reserve(size_t(n));
    walk_folder(children, settings_top_folder_id, 0, &entries, 0);
    fill_from(std::move(entries));
}

void win_set_list::fill_from(std::vector<win_set_list_entry> entries)
{
    entries_ = std::move(entries);
    // Marks supplied for settings survive; those on folders are cleared, so selected_count and
    // entries() agree.
    for (win_set_list_entry& e : entries_)
        e.checked = e.checked && !e.folder;
    focus_ = -1;
    index_settings();
}

// For folder, setting, folder, setting the index becomes {1, 3}: cell 1 is entry 3.
void win_set_list::index_settings()
{
    settings_.clear();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].folder)
            settings_.push_back(int32_t(i));
}

int32_t win_set_list::setting_count() const
{
    return int32_t(settings_.size());
}

int32_t win_set_list::selected_count() const
{
    int32_t n = 0;
    for (int32_t e : settings_)
        n += entries_[size_t(e)].checked ? 1 : 0;
    return n;
}

// `from` itself is included, so a caller going through all marks must pass the last result plus
// one, as selected_names does.
int32_t win_set_list::next_selected(int32_t from) const
{
    for (int32_t cell = from < 0 ? 0 : from; cell < setting_count(); ++cell)
        if (entries_[size_t(settings_[size_t(cell)])].checked)
            return cell;
    return -1;
}

const std::string& win_set_list::setting_name(int32_t cell) const
{
    if (cell < 0 || cell >= setting_count())
        return g_no_name;
    return entries_[size_t(settings_[size_t(cell)])].name;
}

bool win_set_list::first_selected_name(std::string* out) const
{
    const int32_t cell = next_selected(0);
    if (cell < 0)
        return false;
    *out = setting_name(cell);
    return true;
}

std::vector<std::string> win_set_list::selected_names() const
{
    std::vector<std::string> names;
    for (int32_t cell = next_selected(0); cell >= 0; cell = next_selected(cell + 1))
        names.push_back(setting_name(cell));
    return names;
}

bool win_set_list::set_selected(int32_t cell, bool on)
{
    if (cell < 0 || cell >= setting_count())
        return false;
    entries_[size_t(settings_[size_t(cell)])].checked = on;
    return true;
}

// The old marks go first, so an unlisted name leaves nothing checked while the focus stays where
// it was. With duplicate names the first in tree order wins.
bool win_set_list::select_only(const std::string& name)
{
    select_none();
    for (int32_t cell = 0; cell < setting_count(); ++cell)
        if (setting_name(cell) == name) {
            set_selected(cell, true);
            focus_ = settings_[size_t(cell)];
            return true;
        }
    return false;
}

void win_set_list::select_none()
{
    for (win_set_list_entry& e : entries_)
        e.checked = false;
}

bool win_set_list::contains(const std::string& name) const
{
    for (int32_t cell = 0; cell < setting_count(); ++cell)
        if (setting_name(cell) == name)
            return true;
    return false;
}

int32_t win_set_list::entry_of_setting(int32_t cell) const
{
    return cell >= 0 && cell < setting_count() ? settings_[size_t(cell)] : -1;
}

// A linear search backwards through the index; with {1, 3}, entry 3 gives cell 1 and entry 2, a
// folder, gives -1.
int32_t win_set_list::setting_of_entry(int32_t entry) const
{
    for (int32_t cell = 0; cell < setting_count(); ++cell)
        if (settings_[size_t(cell)] == entry)
            return cell;
    return -1;
}
