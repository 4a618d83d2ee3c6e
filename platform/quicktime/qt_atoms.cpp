#include "platform/quicktime/qt_atoms.h"

#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t container_header = 12;
constexpr int32_t atom_header = 20;
constexpr int32_t max_depth = 64;
constexpr qt_atom_type root_type = tb_fourcc("sean");
// Asks for the walk again with an index read afresh from the bytes (see run()).
constexpr int16_t stale_index = INT16_MIN;
// A parent with more children than this gets lookup tables; fewer are scanned.
constexpr size_t lookup_threshold = 8;

struct atom_node {
    int32_t offset = 0;
    int32_t size = 0;
    uint16_t children = 0;
    qt_atom_type type = 0;
    qt_atom_id id = 0;
    int32_t end() const { return offset + size; }
};

uint8_t* bytes(qt_atom_container c) { return reinterpret_cast<uint8_t*>(*c); }

// The atom at `offset`, which must lie whole before `limit`.
bool read_node(qt_atom_container c, int32_t offset, int32_t limit, atom_node* out)
{
    if (offset < container_header || limit - offset < atom_header) return false;
    const uint8_t* p = bytes(c) + offset;
    const uint32_t size = get_be32(p);
    if (size < uint32_t(atom_header) || size > uint32_t(limit - offset)) return false;
    *out = {offset, int32_t(size), get_be16(p + 14), get_be32(p + 4), int32_t(get_be32(p + 8))};
    return true;
}

bool read_root(qt_atom_container c, atom_node* root)
{
    if (!c || !*c) return false;
    const int32_t total = tb_get_handle_size(c);
    return read_node(c, container_header, total, root) && root->end() == total;
}

// The children of `parent`, checked to fill it exactly; false for a damaged parent.
bool read_children(qt_atom_container c, const atom_node& parent, std::vector<atom_node>* out)
{
    out->clear();
    int32_t pos = parent.offset + atom_header;
    for (uint16_t i = 0; i < parent.children; ++i) {
        atom_node child;
        if (!read_node(c, pos, parent.end(), &child)) return false;
        out->push_back(child);
        pos = child.end();
    }
    return parent.children == 0 || pos == parent.end();
}

bool check_tree(qt_atom_container c, const atom_node& node, int depth)
{
    if (node.children == 0) return true;
    std::vector<atom_node> children;
    if (depth >= max_depth || !read_children(c, node, &children)) return false;
    for (const atom_node& child : children)
        if (!check_tree(c, child, depth + 1)) return false;
    return true;
}

void write_header(uint8_t* p, int32_t size, qt_atom_type type, qt_atom_id id, uint16_t children)
{
    std::memset(p, 0, atom_header);
    put_be32(p, uint32_t(size));
    put_be32(p + 4, type);
    put_be32(p + 8, uint32_t(id));
    put_be16(p + 14, children);
}

// The children of a parent with at most lookup_threshold of them, read from the bytes.
struct few_kids {
    atom_node at[lookup_threshold];
    int32_t count = 0;
};

// Reads the children of a parent that has few, checked to fill it exactly.
bool read_few(qt_atom_container c, const atom_node& parent, few_kids* out)
{
    out->count = 0;
    int32_t pos = parent.offset + atom_header;
    for (uint16_t i = 0; i < parent.children; ++i) {
        if (!read_node(c, pos, parent.end(), &out->at[i])) return false;
        pos = out->at[i].end();
    }
    out->count = parent.children;
    return parent.children == 0 || pos == parent.end();
}

// A table from a child's type and id to its place among its parent's children (open
// addressing, 12 bytes a slot, place 0 marks an empty one). The lookup that owns it makes it
// larger (see kid_lookup::add_to_tables), so that it can keep the memory it had.
class id_table {
public:
    // The place (0-based) of the first child with the type and id, or -1.
    int32_t find(qt_atom_type type, qt_atom_id id) const
    {
        if (slots.empty()) return -1;
        for (size_t i = home(type, id);; i = (i + 1) & mask()) {
            const slot& s = slots[i];
            if (s.place == 0) return -1;
            if (s.type == type && s.id == id) return s.place - 1;
        }
    }

    // Whether one more entry needs a larger table.
    bool full() const { return (used + 1) * 10 > slots.size() * 7; }

    // Empties the table, with room for `entries`; the memory it has is kept when large enough.
    void reset(size_t entries)
    {
        size_t size = 16;
        while ((entries + 1) * 10 > size * 7) size *= 2;
        slots.assign(size, slot{});
        shift = 64 - std::countr_zero(size);
        used = 0;
    }

    // Adds the entry unless the type and id have one (the first child keeps it); the table
    // is not full.
    void add(qt_atom_type type, qt_atom_id id, int32_t place)
    {
        size_t i = home(type, id);
        for (; slots[i].place != 0; i = (i + 1) & mask())
            if (slots[i].type == type && slots[i].id == id) return;
        slots[i] = {type, id, place + 1};
        ++used;
    }

    // The entry of the type and id moves from place `from` to `to` (a later child with the
    // same type and id has no entry to move).
    void move(qt_atom_type type, qt_atom_id id, int32_t from, int32_t to)
    {
        if (slots.empty()) return;
        for (size_t i = home(type, id); slots[i].place != 0; i = (i + 1) & mask()) {
            if (slots[i].type != type || slots[i].id != id) continue;
            if (slots[i].place == from + 1) slots[i].place = to + 1;
            return;
        }
    }

private:
    struct slot {
        qt_atom_type type = 0;
        qt_atom_id id = 0;
        int32_t place = 0;
    };
    std::vector<slot> slots;
    size_t used = 0;
    int shift = 64;

    size_t mask() const { return slots.size() - 1; }
    size_t home(qt_atom_type type, qt_atom_id id) const
    {
        const uint64_t key = (uint64_t(type) << 32) | uint32_t(id);
        return size_t((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
};

struct type_list {
    std::vector<int32_t> places;  // ascending
    qt_atom_id lowest_free = 1;   // no id below it is free (ids of a parent's children only grow)
};

// What the index keeps for a parent with many children: their offsets in byte order, and
// their places by type and by type and id. Nothing is kept for an atom's own header: it is
// read from the bytes, and every child handed out is checked to start where the table says
// and to end where the next one starts.
struct kid_lookup {
    int32_t offset = 0;         // the parent's
    std::vector<int32_t> kids;  // offsets, in byte order
    std::unordered_map<qt_atom_type, type_list> by_type;
    id_table by_id;

    // Empties the lookup for another parent, keeping the memory it has.
    void clear()
    {
        kids.clear();
        for (auto& [type, list] : by_type) {
            list.places.clear();
            list.lowest_free = 1;
        }
        by_id.reset(0);
    }

    // Enters a child already in `kids` at `place` into the tables.
    void add_to_tables(qt_atom_container c, const atom_node& kid, int32_t place, size_t place_in_type)
    {
        std::vector<int32_t>& places = by_type[kid.type].places;
        places.insert(places.begin() + ptrdiff_t(std::min(place_in_type, places.size())), place);
        if (by_id.full()) {
            // A table twice the size, filled again from the children in byte order, so the
            // first child with a type and id keeps the entry.
            by_id.reset(2 * kids.size());
            for (size_t i = 0; i < kids.size(); ++i) {
                const uint8_t* p = bytes(c) + kids[i];
                by_id.add(get_be32(p + 4), qt_atom_id(get_be32(p + 8)), int32_t(i));
            }
        }
        by_id.add(kid.type, kid.id, place);
    }
};

// The index a container keeps beside its block: a lookup for each parent with more than a
// few children, so that no look-up scans all of a parent's children; parents with few are
// read from the bytes each time. Its size follows the number of children of such parents,
// not the number of atoms. Every change made here updates it; a change from outside (a new
// size, or headers that no longer match) makes it be read again.
struct atom_index {
    int32_t total = 0;  // the block's size the index describes
    int32_t room = 0;   // the size the block may grow to without moving, as far as known
    atom_node root;
    std::vector<std::unique_ptr<kid_lookup>> lookups;  // by the parent's offset

    std::vector<std::unique_ptr<kid_lookup>>::iterator first_at_or_after(int32_t offset)
    {
        return std::lower_bound(lookups.begin(), lookups.end(), offset,
                                [](const std::unique_ptr<kid_lookup>& l, int32_t o) { return l->offset < o; });
    }

    kid_lookup* lookup_at(int32_t offset)
    {
        auto it = first_at_or_after(offset);
        return it != lookups.end() && (*it)->offset == offset ? it->get() : nullptr;
    }

    // Forgets the lookups of the atom and of every atom inside it.
    void drop_inside(const atom_node& atom)
    {
        lookups.erase(first_at_or_after(atom.offset), first_at_or_after(atom.end()));
    }
};

// The largest lookup of an index released lately, emptied, for the next parent that needs one:
// a large sample built, disposed and built again then takes no new memory from the system for
// its tables (each page the system hands out costs far more than the work done in it).
std::mutex g_spare_lock;
std::unique_ptr<kid_lookup> g_spare_lookup;

std::unique_ptr<kid_lookup> new_lookup()
{
    {
        std::lock_guard<std::mutex> hold(g_spare_lock);
        if (g_spare_lookup) {
            std::unique_ptr<kid_lookup> spare = std::move(g_spare_lookup);
            spare->clear();
            return spare;
        }
    }
    return std::make_unique<kid_lookup>();
}

void release_index(void* index)
{
    auto* released = static_cast<atom_index*>(index);
    auto largest = std::max_element(released->lookups.begin(), released->lookups.end(),
                                    [](const auto& a, const auto& b) { return a->kids.capacity() < b->kids.capacity(); });
    if (largest != released->lookups.end()) {
        std::lock_guard<std::mutex> hold(g_spare_lock);
        if (!g_spare_lookup || g_spare_lookup->kids.capacity() < (*largest)->kids.capacity())
            g_spare_lookup = std::move(*largest);
    }
    delete released;
}

// Readers build the index too, so every call holds this while it uses one.
std::mutex g_index_lock;

bool header_matches(qt_atom_container c, const atom_node& a)
{
    const uint8_t* p = bytes(c) + a.offset;
    return get_be32(p) == uint32_t(a.size) && get_be32(p + 4) == a.type && get_be32(p + 8) == uint32_t(a.id) &&
           get_be16(p + 14) == a.children;
}

// The container's index, read afresh when asked or when the block no longer matches it; null
// for a damaged root.
atom_index* index_of(qt_atom_container c, bool afresh)
{
    if (!c || !*c) return nullptr;
    auto* index = static_cast<atom_index*>(tb_handle_attachment(c, release_index));
    if (index && !afresh && index->total == tb_get_handle_size(c) && header_matches(c, index->root)) return index;
    tb_set_handle_attachment(c, nullptr, release_index);
    atom_node root;
    if (!read_root(c, &root)) return nullptr;
    index = new atom_index;
    index->total = root.end();
    index->root = root;
    tb_set_handle_attachment(c, index, release_index);
    return index;
}

// The atom at a known offset inside `parent`, checked to end at `end`; false when the bytes
// no longer match what the index holds.
bool read_known(qt_atom_container c, const atom_node& parent, int32_t offset, int32_t end, atom_node* out)
{
    return read_node(c, offset, parent.end(), out) && out->end() == end;
}

// The children of `parent` as the caller needs them: a lookup for a parent with many (made
// from the bytes, checked, the first time), or the few read from the bytes.
class kids_of {
public:
    kids_of(qt_atom_container c, atom_index* index, const atom_node& parent) : c(c), index(index), parent(parent) {}

    // Reads or finds them; qt_err_invalid_atom_container for a damaged parent.
    int16_t load()
    {
        if (parent.children <= lookup_threshold) return read_few(c, parent, &few) ? 0 : qt_err_invalid_atom_container;
        lookup = index->lookup_at(parent.offset);
        if (lookup && lookup->kids.size() == parent.children) return 0;
        if (lookup) index->drop_inside({parent.offset, atom_header, 0, 0, 0});
        lookup = nullptr;
        std::unique_ptr<kid_lookup> made = new_lookup();
        made->offset = parent.offset;
        made->kids.reserve(parent.children);
        int32_t pos = parent.offset + atom_header;
        for (uint16_t i = 0; i < parent.children; ++i) {
            atom_node kid;
            if (!read_node(c, pos, parent.end(), &kid)) return qt_err_invalid_atom_container;
            made->kids.push_back(pos);
            made->add_to_tables(c, kid, int32_t(i), SIZE_MAX);
            pos = kid.end();
        }
        if (pos != parent.end()) return qt_err_invalid_atom_container;
        lookup = made.get();
        index->lookups.insert(index->first_at_or_after(parent.offset), std::move(made));
        return 0;
    }

    int32_t count() const { return lookup ? int32_t(lookup->kids.size()) : few.count; }

    // The child at a place (0-based); false when the bytes no longer match the index.
    bool at(int32_t place, atom_node* out) const
    {
        if (!lookup) {
            *out = few.at[place];
            return true;
        }
        const size_t next = size_t(place) + 1;
        const int32_t end = next < lookup->kids.size() ? lookup->kids[next] : parent.end();
        return read_known(c, parent, lookup->kids[size_t(place)], end, out);
    }

    // The place of the last child that starts at or before `offset`, or -1.
    int32_t place_at_or_before(int32_t offset) const
    {
        if (lookup) {
            auto it = std::upper_bound(lookup->kids.begin(), lookup->kids.end(), offset);
            return int32_t(it - lookup->kids.begin()) - 1;
        }
        int32_t place = -1;
        while (place + 1 < few.count && few.at[place + 1].offset <= offset) ++place;
        return place;
    }

    // The place of the index-th (1-based) child of the type, or -1.
    int32_t place_of_type(qt_atom_type type, int32_t index) const
    {
        if (index < 1) return -1;
        if (lookup) {
            auto it = lookup->by_type.find(type);
            if (it == lookup->by_type.end() || size_t(index) > it->second.places.size()) return -1;
            return it->second.places[size_t(index) - 1];
        }
        int32_t seen = 0;
        for (int32_t i = 0; i < few.count; ++i)
            if (few.at[i].type == type && ++seen == index) return i;
        return -1;
    }

    // The place of the child of the type with the id, or -1; its 1-based place among its type
    // in *index when index is not null.
    int32_t place_of_id(qt_atom_type type, qt_atom_id id, int32_t* index) const
    {
        if (lookup) {
            const int32_t place = lookup->by_id.find(type, id);
            if (place < 0 || !index) return place;
            const std::vector<int32_t>& places = lookup->by_type[type].places;
            *index = int32_t(std::lower_bound(places.begin(), places.end(), place) - places.begin()) + 1;
            return place;
        }
        int32_t seen = 0;
        for (int32_t i = 0; i < few.count; ++i) {
            if (few.at[i].type != type) continue;
            ++seen;
            if (few.at[i].id == id) {
                if (index) *index = seen;
                return i;
            }
        }
        return -1;
    }

    int32_t count_of_type(qt_atom_type type) const
    {
        if (type == 0) return count();
        if (lookup) {
            auto it = lookup->by_type.find(type);
            return it == lookup->by_type.end() ? 0 : int32_t(it->second.places.size());
        }
        int32_t n = 0;
        for (int32_t i = 0; i < few.count; ++i) n += few.at[i].type == type;
        return n;
    }

    // The lowest id its type does not use among the children.
    qt_atom_id free_id(qt_atom_type type) const
    {
        if (lookup) {
            qt_atom_id& id = lookup->by_type[type].lowest_free;
            while (lookup->by_id.find(type, id) >= 0) ++id;
            return id;
        }
        for (qt_atom_id id = 1;; ++id)
            if (place_of_id(type, id, nullptr) < 0) return id;
    }

    kid_lookup* table() const { return lookup; }

private:
    qt_atom_container c;
    atom_index* index;
    atom_node parent;
    kid_lookup* lookup = nullptr;
    few_kids few;
};

// The way from the root to an atom: every atom on it, the root first.
struct atom_path {
    atom_node at[max_depth + 1];
    int32_t length = 0;
    const atom_node& atom() const { return at[length - 1]; }
};

// Finds `atom` by walking down from the root: each parent's children are checked when read,
// and a child found in a lookup is checked against the bytes.
int16_t locate(qt_atom_container c, atom_index* index, qt_atom atom, atom_path* path)
{
    path->at[0] = index->root;
    path->length = 1;
    while (atom != qt_atom_root && path->atom().offset != atom) {
        if (path->length > max_depth) return qt_err_invalid_atom_container;
        const atom_node node = path->atom();
        if (atom < node.offset || atom >= node.end()) return qt_err_invalid_atom;
        kids_of kids(c, index, node);
        if (int16_t err = kids.load()) return err;
        const int32_t place = kids.place_at_or_before(atom);
        if (place < 0) return qt_err_invalid_atom;
        atom_node kid;
        if (!kids.at(place, &kid)) return stale_index;
        if (atom >= kid.end() || (kid.offset != atom && kid.children == 0)) return qt_err_invalid_atom;
        path->at[path->length++] = kid;
    }
    return 0;
}

// Runs `work` on the container's index; when the index turns out not to match the bytes, once
// more on one read afresh.
template <typename Work>
int16_t run(qt_atom_container c, Work&& work)
{
    std::lock_guard<std::mutex> hold(g_index_lock);
    for (int attempt = 0; attempt < 2; ++attempt) {
        atom_index* index = index_of(c, attempt > 0);
        if (!index) return qt_err_invalid_atom_container;
        const int16_t rc = work(index);
        if (rc != stale_index) return rc;
    }
    return qt_err_invalid_atom_container;
}

// Locates `atom` and runs `work` on the way to it.
template <typename Work>
int16_t run_at(qt_atom_container c, qt_atom atom, Work&& work)
{
    return run(c, [&](atom_index* index) -> int16_t {
        atom_path path;
        if (int16_t err = locate(c, index, atom, &path)) return err;
        return work(index, path);
    });
}

// Opens (delta > 0) or closes (delta < 0) a gap at `at`, moving the bytes after it; the
// index stays attached.
int16_t resize_at(qt_atom_container c, atom_index* index, int32_t at, int32_t delta)
{
    const int32_t total = tb_get_handle_size(c);
    if (delta > 0 && delta > INT32_MAX - total) return -108;
    tb_take_handle_attachment(c, release_index);
    int16_t rc = 0;
    if (delta > 0) {
        // Room grows by half again each time, so a container built atom by atom is not
        // copied whole for every atom.
        if (total + delta > index->room) {
            const int32_t room = std::max(total + delta, total + std::min(total / 2, INT32_MAX - total));
            if (tb_reserve_handle(c, room) == 0) index->room = room;
        }
        tb_set_handle_size(c, total + delta);
        rc = tb_mem_error();
        if (rc == 0) std::memmove(bytes(c) + at + delta, bytes(c) + at, size_t(total - at));
    } else if (delta < 0) {
        std::memmove(bytes(c) + at, bytes(c) + at - delta, size_t(total - at + delta));
        tb_set_handle_size(c, total + delta);
    }
    if (rc == 0) index->total = total + delta;
    tb_set_handle_attachment(c, index, release_index);
    return rc;
}

void shift_from(std::vector<int32_t>* offsets, int32_t threshold, int32_t delta)
{
    for (auto it = std::lower_bound(offsets->begin(), offsets->end(), threshold); it != offsets->end(); ++it)
        *it += delta;
}

// After `delta` bytes were opened or closed at `threshold` inside the path's last atom: it
// and every atom above it change size, and every atom at or after `threshold` moves (the
// lookups of the parents on the path move their later children; later parents move whole).
void grow_path(qt_atom_container c, atom_index* index, atom_path* path, int32_t threshold, int32_t delta)
{
    if (delta == 0) return;
    for (auto it = index->first_at_or_after(threshold); it != index->lookups.end(); ++it) {
        (*it)->offset += delta;
        for (int32_t& kid : (*it)->kids) kid += delta;
    }
    for (int32_t i = path->length; i-- > 0;) {
        atom_node& a = path->at[i];
        if (a.offset < threshold)
            if (kid_lookup* l = index->lookup_at(a.offset)) shift_from(&l->kids, threshold, delta);
        a.size += delta;
        put_be32(bytes(c) + a.offset, uint32_t(a.size));
    }
    if (path->length > 0) index->root = path->at[0];
}

bool path_can_grow(const atom_path& path, int32_t length, int32_t grow)
{
    for (int32_t i = 0; i < length; ++i)
        if (grow > 0 && path.at[i].size > INT32_MAX - grow) return false;
    return true;
}

void set_child_count(qt_atom_container c, atom_index* index, atom_path* path, uint16_t count)
{
    atom_node& a = path->at[path->length - 1];
    a.children = count;
    put_be16(bytes(c) + a.offset + 14, count);
    if (path->length == 1) index->root = a;
}

// Enters a child just written at `place` into the parent's lookup: the children after it
// move one place on.
void enter_kid(qt_atom_container c, kid_lookup* l, const atom_node& kid, int32_t place, size_t place_in_type)
{
    for (auto& [type, list] : l->by_type)
        for (auto it = std::lower_bound(list.places.begin(), list.places.end(), place); it != list.places.end(); ++it)
            ++*it;
    for (size_t i = l->kids.size(); i-- > size_t(place);) {
        const uint8_t* p = bytes(c) + l->kids[i];
        l->by_id.move(get_be32(p + 4), int32_t(get_be32(p + 8)), int32_t(i), int32_t(i) + 1);
    }
    l->kids.insert(l->kids.begin() + place, kid.offset);
    l->add_to_tables(c, kid, place, place_in_type);
}

bool has_data(const atom_node& a) { return a.children == 0 && a.size > atom_header; }

// The handle of the last large container disposed, kept (its block keeps its room) for the
// next new container: a large sample built, written and disposed, then the next, use the same
// memory instead of giving it back to the system and taking it again page by page. Guarded
// by g_index_lock.
qt_atom_container g_spare = nullptr;
constexpr int32_t spare_smallest = 64 * 1024;
constexpr int32_t spare_largest = 4 * 1024 * 1024;

}  // namespace

int16_t qt_new_atom_container(qt_atom_container* out)
{
    {
        std::lock_guard<std::mutex> hold(g_index_lock);
        *out = g_spare;
        g_spare = nullptr;
    }
    if (*out) {
        tb_set_handle_size(*out, container_header + atom_header);
        std::memset(bytes(*out), 0, container_header);
    } else {
        *out = tb_new_handle_clear(container_header + atom_header);
        if (!*out) return -108;
    }
    write_header(bytes(*out) + container_header, atom_header, root_type, 1, 0);
    return 0;
}

void qt_dispose_atom_container(qt_atom_container container)
{
    if (!container) return;
    const int32_t size = tb_get_handle_size(container);
    // Only a plain block: a locked, purgeable or resource handle goes back as it came.
    if (size >= spare_smallest && size <= spare_largest && tb_hget_state(container) == 0) {
        std::lock_guard<std::mutex> hold(g_index_lock);
        if (!g_spare) {
            tb_set_handle_attachment(container, nullptr, release_index);
            g_spare = container;
            return;
        }
    }
    tb_dispose_handle(container);
}

int16_t qt_check_atom_container(qt_atom_container container)
{
    atom_node root;
    if (!read_root(container, &root)) return qt_err_invalid_atom_container;
    return check_tree(container, root, 0) ? 0 : qt_err_invalid_atom_container;
}

int16_t qt_insert_child(qt_atom_container container, qt_atom parent, qt_atom_type type, qt_atom_id id,
                        int16_t index, int32_t size, const void* data, qt_atom* out)
{
    if (out) *out = 0;
    if (size < 0 || size > INT32_MAX - atom_header || index < 0 || id < 0) return -50;
    return run_at(container, parent, [&](atom_index* ix, atom_path& path) -> int16_t {
        const atom_node node = path.atom();
        if (has_data(node)) return qt_err_invalid_atom;
        if (node.children == UINT16_MAX) return qt_err_atom_index_invalid;
        kids_of kids(container, ix, node);
        if (int16_t err = kids.load()) return err;
        if (id != 0 && kids.place_of_id(type, id, nullptr) >= 0) return qt_err_duplicate_atom;
        if (index > kids.count_of_type(type) + 1) return qt_err_atom_index_invalid;
        int32_t place = kids.count();
        int32_t at = node.end();
        if (index > 0 && index <= kids.count_of_type(type)) {
            place = kids.place_of_type(type, index);
            atom_node before;
            if (!kids.at(place, &before)) return stale_index;
            at = before.offset;
        }
        const qt_atom_id new_id = id != 0 ? id : kids.free_id(type);
        const int32_t grow = atom_header + size;
        if (!path_can_grow(path, path.length, grow)) return -108;
        if (int16_t err = resize_at(container, ix, at, grow)) return err;
        write_header(bytes(container) + at, grow, type, new_id, 0);
        if (size > 0) {
            if (data) std::memcpy(bytes(container) + at + atom_header, data, size_t(size));
            else std::memset(bytes(container) + at + atom_header, 0, size_t(size));
        }
        grow_path(container, ix, &path, at, grow);
        set_child_count(container, ix, &path, uint16_t(node.children + 1));
        if (kid_lookup* l = kids.table())
            enter_kid(container, l, {at, grow, 0, type, new_id}, place, index > 0 ? size_t(index - 1) : SIZE_MAX);
        if (out) *out = at;
        return 0;
    });
}

int16_t qt_insert_children(qt_atom_container container, qt_atom parent, qt_atom_container children)
{
    if (container == children) return -50;
    atom_node from;
    if (qt_check_atom_container(children) != 0 || !read_root(children, &from)) return qt_err_invalid_atom_container;
    return run_at(container, parent, [&](atom_index* ix, atom_path& path) -> int16_t {
        if (from.children == 0) return 0;
        const atom_node node = path.atom();
        if (has_data(node)) return qt_err_invalid_atom;
        if (int32_t(node.children) + from.children > UINT16_MAX) return qt_err_atom_index_invalid;
        const int32_t grow = from.size - atom_header;
        if (!path_can_grow(path, path.length, grow)) return -108;
        const int32_t at = node.end();
        if (int16_t err = resize_at(container, ix, at, grow)) return err;
        std::memcpy(bytes(container) + at, bytes(children) + from.offset + atom_header, size_t(grow));
        grow_path(container, ix, &path, at, grow);
        set_child_count(container, ix, &path, uint16_t(node.children + from.children));
        // A lookup takes the new children at its end; a parent without one reads them from the
        // bytes (and makes one when it first needs it).
        kid_lookup* l = ix->lookup_at(node.offset);
        if (!l) return 0;
        for (int32_t pos = at; pos < at + grow;) {
            atom_node kid;
            read_node(container, pos, at + grow, &kid);
            l->kids.push_back(pos);
            l->add_to_tables(container, kid, int32_t(l->kids.size() - 1), SIZE_MAX);
            pos = kid.end();
        }
        return 0;
    });
}

qt_atom qt_find_child_by_index(qt_atom_container container, qt_atom parent, qt_atom_type type, int16_t index,
                               qt_atom_id* id)
{
    qt_atom found = 0;
    run_at(container, parent, [&](atom_index* ix, atom_path& path) -> int16_t {
        kids_of kids(container, ix, path.atom());
        if (kids.load() != 0) return 0;
        const int32_t place = kids.place_of_type(type, index);
        atom_node kid;
        if (place < 0) return 0;
        if (!kids.at(place, &kid) || kid.type != type) return stale_index;
        if (id) *id = kid.id;
        found = kid.offset;
        return 0;
    });
    return found;
}

qt_atom qt_find_child_by_id(qt_atom_container container, qt_atom parent, qt_atom_type type, qt_atom_id id,
                            int16_t* index)
{
    qt_atom found = 0;
    run_at(container, parent, [&](atom_index* ix, atom_path& path) -> int16_t {
        kids_of kids(container, ix, path.atom());
        if (kids.load() != 0) return 0;
        int32_t place_in_type = 0;
        const int32_t place = kids.place_of_id(type, id, index ? &place_in_type : nullptr);
        atom_node kid;
        if (place < 0) return 0;
        if (!kids.at(place, &kid) || kid.type != type || kid.id != id) return stale_index;
        if (index) *index = int16_t(place_in_type);
        found = kid.offset;
        return 0;
    });
    return found;
}

int16_t qt_count_children(qt_atom_container container, qt_atom parent, qt_atom_type type)
{
    int16_t count = 0;
    run_at(container, parent, [&](atom_index* ix, atom_path& path) -> int16_t {
        kids_of kids(container, ix, path.atom());
        if (kids.load() == 0) count = int16_t(std::min<int32_t>(kids.count_of_type(type), INT16_MAX));
        return 0;
    });
    return count;
}

int16_t qt_next_child_any_type(qt_atom_container container, qt_atom parent, qt_atom current, qt_atom* next)
{
    *next = 0;
    return run_at(container, parent, [&](atom_index* ix, atom_path& path) -> int16_t {
        kids_of kids(container, ix, path.atom());
        if (int16_t err = kids.load()) return err;
        int32_t place = 0;
        if (current != 0) {
            place = kids.place_at_or_before(current);
            atom_node known;
            if (place < 0) return qt_err_invalid_atom;
            if (!kids.at(place, &known)) return stale_index;
            if (known.offset != current) return qt_err_invalid_atom;
            ++place;
        }
        if (place >= kids.count()) return 0;
        atom_node kid;
        if (!kids.at(place, &kid)) return stale_index;
        *next = kid.offset;
        return 0;
    });
}

int16_t qt_get_atom_type_and_id(qt_atom_container container, qt_atom atom, qt_atom_type* type, qt_atom_id* id)
{
    return run_at(container, atom, [&](atom_index*, atom_path& path) -> int16_t {
        if (type) *type = path.atom().type;
        if (id) *id = path.atom().id;
        return 0;
    });
}

int16_t qt_get_atom_data(qt_atom_container container, qt_atom atom, int32_t* size, uint8_t** data)
{
    *size = 0;
    *data = nullptr;
    return run_at(container, atom, [&](atom_index*, atom_path& path) -> int16_t {
        const atom_node& a = path.atom();
        if (a.children != 0) return qt_err_not_leaf_atom;
        *size = a.size - atom_header;
        *data = bytes(container) + a.offset + atom_header;
        return 0;
    });
}

int16_t qt_set_atom_data(qt_atom_container container, qt_atom atom, int32_t size, const void* data)
{
    if (size < 0 || size > INT32_MAX - atom_header || (size > 0 && !data)) return -50;
    return run_at(container, atom, [&](atom_index* ix, atom_path& path) -> int16_t {
        const atom_node a = path.atom();
        if (a.children != 0 || atom == qt_atom_root) return qt_err_not_leaf_atom;
        const int32_t delta = size - (a.size - atom_header);
        if (!path_can_grow(path, path.length - 1, delta)) return -108;
        const int32_t data_at = a.offset + atom_header;
        if (int16_t err = resize_at(container, ix, delta > 0 ? data_at : data_at + size, delta)) return err;
        if (size > 0) std::memcpy(bytes(container) + data_at, data, size_t(size));
        grow_path(container, ix, &path, a.end(), delta);
        return 0;
    });
}

int16_t qt_copy_atom_data_to_handle(qt_atom_container container, qt_atom atom, tb_handle handle)
{
    if (!handle) return -50;
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (int16_t err = qt_get_atom_data(container, atom, &size, &data)) return err;
    const int32_t offset = int32_t(data - bytes(container));
    tb_set_handle_size(handle, size);
    if (tb_mem_error()) return tb_mem_error();
    std::memcpy(*handle, bytes(container) + offset, size_t(size));
    return 0;
}

int16_t qt_copy_atom(qt_atom_container container, qt_atom atom, qt_atom_container* out)
{
    *out = nullptr;
    return run_at(container, atom, [&](atom_index*, atom_path& path) -> int16_t {
        const atom_node node = path.atom();
        if (!check_tree(container, node, 0)) return qt_err_invalid_atom_container;
        if (atom == qt_atom_root) {
            *out = tb_hand_to_hand(container);
            return *out ? 0 : -108;
        }
        if (node.size > INT32_MAX - container_header - atom_header) return -108;
        qt_atom_container copy = tb_new_handle(container_header + atom_header + node.size);
        if (!copy) return -108;
        std::memset(*copy, 0, container_header);
        write_header(bytes(copy) + container_header, atom_header + node.size, root_type, 1, 1);
        std::memcpy(bytes(copy) + container_header + atom_header, bytes(container) + node.offset,
                    size_t(node.size));
        *out = copy;
        return 0;
    });
}

int16_t qt_remove_children(qt_atom_container container, qt_atom atom)
{
    return run_at(container, atom, [&](atom_index* ix, atom_path& path) -> int16_t {
        const atom_node node = path.atom();
        const int32_t delta = atom_header - node.size;
        if (delta == 0) return 0;
        ix->drop_inside(node);
        if (int16_t err = resize_at(container, ix, node.end() + delta, delta)) return err;
        grow_path(container, ix, &path, node.end(), delta);
        set_child_count(container, ix, &path, 0);
        return 0;
    });
}
