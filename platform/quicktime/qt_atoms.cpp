#include "platform/quicktime/qt_atoms.h"

#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <deque>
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

// An open-addressing table from offsets or type-and-id keys to index nodes (no allocation per
// entry; the index holds one entry for every atom it knows).
template <typename Key, typename Value>
class flat_table {
public:
    Value find(Key key) const
    {
        if (slots.empty()) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (!slots[i].value) return nullptr;
            if (slots[i].key == key) return slots[i].value;
        }
    }

    // Adds or replaces the entry; `value` is never null.
    void put(Key key, Value value)
    {
        if ((used + 1) * 2 > slots.size()) grow();
        size_t i = home(key);
        for (; slots[i].value; i = (i + 1) & mask()) {
            if (slots[i].key == key) {
                slots[i].value = value;
                return;
            }
        }
        slots[i] = {key, value};
        ++used;
    }

    // Adds the entry unless the key has one.
    void add(Key key, Value value)
    {
        if (!find(key)) put(key, value);
    }

    void erase(Key key)
    {
        if (slots.empty()) return;
        size_t i = home(key);
        for (; slots[i].value; i = (i + 1) & mask())
            if (slots[i].key == key) break;
        if (!slots[i].value) return;
        // Moves back each later entry of the run that the hole would cut off from its home.
        for (size_t j = (i + 1) & mask(); slots[j].value; j = (j + 1) & mask()) {
            const size_t h = home(slots[j].key);
            if (((j - h) & mask()) >= ((j - i) & mask())) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = {};
        --used;
    }

private:
    struct slot {
        Key key{};
        Value value = nullptr;
    };
    std::vector<slot> slots;
    size_t used = 0;
    int shift = 64;

    size_t mask() const { return slots.size() - 1; }
    size_t home(Key key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift); }

    void grow()
    {
        std::vector<slot> old = std::move(slots);
        const size_t size = old.empty() ? 16 : old.size() * 2;
        slots.assign(size, slot{});
        shift = 64 - std::countr_zero(size);
        used = 0;
        for (const slot& s : old)
            if (s.value) put(s.key, s.value);
    }
};

// The index a container keeps beside its block, so that no look-up scans all of a parent's
// children and no walk starts again from the root: each parent's children are read (and
// checked to fill it, as every walk checks them) the first time they are needed, then kept in
// byte order, with tables by type and by type and id once there are more than a few; every
// atom read is found by its offset. Every change made here updates it; a change from outside
// (a new size, or headers that no longer match the bytes) makes it be read again.
struct index_node;

struct type_list {
    std::vector<index_node*> atoms;  // in byte order
    qt_atom_id lowest_free = 1;      // no id below it is free (ids of a parent's children only grow)
};

struct kid_lookup {
    std::unordered_map<qt_atom_type, type_list> by_type;
    flat_table<uint64_t, index_node*> by_id;  // the first child with the type and id
};

uint64_t id_key(qt_atom_type type, qt_atom_id id) { return (uint64_t(type) << 32) | uint32_t(id); }

struct index_node {
    atom_node atom;
    index_node* parent = nullptr;
    int32_t depth = 0;    // levels below the root
    bool loaded = false;  // `kids` holds every child, checked
    std::vector<index_node*> kids;  // in byte order
    std::unique_ptr<kid_lookup> lookup;

    void add_to_lookup(index_node* kid, size_t position_in_type)
    {
        type_list& list = lookup->by_type[kid->atom.type];
        list.atoms.insert(list.atoms.begin() + ptrdiff_t(std::min(position_in_type, list.atoms.size())), kid);
        lookup->by_id.add(id_key(kid->atom.type, kid->atom.id), kid);
    }

    void build_lookup()
    {
        lookup = std::make_unique<kid_lookup>();
        for (index_node* kid : kids) add_to_lookup(kid, SIZE_MAX);
    }

    // The first child at or after `offset`.
    std::vector<index_node*>::iterator kid_at_or_after(int32_t offset)
    {
        return std::lower_bound(kids.begin(), kids.end(), offset,
                                [](const index_node* k, int32_t o) { return k->atom.offset < o; });
    }

    // The child whose bytes hold `offset`, or null.
    index_node* kid_holding(int32_t offset)
    {
        auto it = std::upper_bound(kids.begin(), kids.end(), offset,
                                   [](int32_t o, const index_node* k) { return o < k->atom.offset; });
        if (it == kids.begin()) return nullptr;
        index_node* kid = *std::prev(it);
        return offset < kid->atom.end() ? kid : nullptr;
    }

    // The index-th (1-based) child of the type, or null.
    index_node* kid_of_type(qt_atom_type type, int32_t index)
    {
        if (index < 1) return nullptr;
        if (lookup) {
            auto it = lookup->by_type.find(type);
            if (it == lookup->by_type.end() || size_t(index) > it->second.atoms.size()) return nullptr;
            return it->second.atoms[size_t(index) - 1];
        }
        int32_t seen = 0;
        for (index_node* kid : kids)
            if (kid->atom.type == type && ++seen == index) return kid;
        return nullptr;
    }

    // The child of the type with the id, or null; its 1-based place among its type in *index
    // when index is not null.
    index_node* kid_by_id(qt_atom_type type, qt_atom_id id, int32_t* index)
    {
        if (lookup) {
            index_node* kid = lookup->by_id.find(id_key(type, id));
            if (!kid || !index) return kid;
            const std::vector<index_node*>& list = lookup->by_type[type].atoms;
            auto at = std::lower_bound(list.begin(), list.end(), kid->atom.offset,
                                       [](const index_node* k, int32_t o) { return k->atom.offset < o; });
            *index = int32_t(at - list.begin()) + 1;
            return kid;
        }
        int32_t seen = 0;
        for (index_node* kid : kids) {
            if (kid->atom.type != type) continue;
            ++seen;
            if (kid->atom.id == id) {
                if (index) *index = seen;
                return kid;
            }
        }
        return nullptr;
    }

    int32_t count_of_type(qt_atom_type type)
    {
        if (type == 0) return int32_t(kids.size());
        if (lookup) {
            auto it = lookup->by_type.find(type);
            return it == lookup->by_type.end() ? 0 : int32_t(it->second.atoms.size());
        }
        int32_t count = 0;
        for (index_node* kid : kids) count += kid->atom.type == type;
        return count;
    }

    // The lowest id its type does not use among the children.
    qt_atom_id free_id(qt_atom_type type)
    {
        if (lookup) {
            qt_atom_id& id = lookup->by_type[type].lowest_free;
            while (lookup->by_id.find(id_key(type, id))) ++id;
            return id;
        }
        qt_atom_id id = 1;
        for (bool taken = true; taken; ++id) {
            taken = false;
            for (index_node* kid : kids)
                if (kid->atom.type == type && kid->atom.id == id) taken = true;
            if (!taken) return id;
        }
        return id;
    }
};

struct atom_index {
    int32_t total = 0;  // the block's size the index describes
    int32_t room = 0;   // the size the block may grow to without moving, as far as known
    index_node root;
    // Every atom the index knows, by its offset: a walk from the root is needed only for
    // atoms not read yet.
    flat_table<int32_t, index_node*> by_offset;
    // The nodes, kept together; those of removed atoms are used again.
    std::deque<index_node> nodes;
    std::vector<index_node*> spare;

    index_node* new_node()
    {
        if (spare.empty()) return &nodes.emplace_back();
        index_node* node = spare.back();
        spare.pop_back();
        return node;
    }

    // Forgets the node's children and everything below them.
    void drop_kids(index_node* node)
    {
        for (index_node* kid : node->kids) {
            drop_kids(kid);
            by_offset.erase(kid->atom.offset);
            kid->parent = nullptr;
            kid->loaded = false;
            spare.push_back(kid);
        }
        node->kids.clear();
        node->lookup.reset();
    }

    // Adds a child of `parent` read from or just written to the bytes, at its place in byte
    // order, `place` among its type (SIZE_MAX: after the others).
    index_node* add_kid(index_node* parent, const atom_node& atom, size_t place)
    {
        index_node* kid = new_node();
        kid->atom = atom;
        kid->parent = parent;
        kid->depth = parent->depth + 1;
        kid->loaded = atom.children == 0;
        std::vector<index_node*>& kids = parent->kids;
        if (kids.empty() || kids.back()->atom.offset < atom.offset) kids.push_back(kid);
        else kids.insert(parent->kid_at_or_after(atom.offset), kid);
        by_offset.put(atom.offset, kid);
        if (parent->lookup) parent->add_to_lookup(kid, place);
        else if (kids.size() > lookup_threshold) parent->build_lookup();
        return kid;
    }
};

void release_index(void* index) { delete static_cast<atom_index*>(index); }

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
    if (index && !afresh && index->total == tb_get_handle_size(c) && header_matches(c, index->root.atom))
        return index;
    tb_set_handle_attachment(c, nullptr, release_index);
    atom_node root;
    if (!read_root(c, &root)) return nullptr;
    index = new atom_index;
    index->total = root.end();
    index->root.atom = root;
    index->by_offset.put(root.offset, &index->root);
    tb_set_handle_attachment(c, index, release_index);
    return index;
}

// Reads and checks the node's children once.
bool load_kids(qt_atom_container c, atom_index* index, index_node* node)
{
    if (node->loaded) return true;
    std::vector<atom_node> children;
    if (!read_children(c, node->atom, &children)) return false;
    index->drop_kids(node);
    node->kids.reserve(children.size());
    for (const atom_node& child : children) index->add_kid(node, child, SIZE_MAX);
    node->loaded = true;
    return true;
}

// Finds `atom`: an atom already read, by its offset; another by walking down from the root,
// each level's children checked when first read and each header on the way compared with the
// bytes.
int16_t locate(qt_atom_container c, atom_index* index, qt_atom atom, index_node** found)
{
    if (atom == qt_atom_root) {
        *found = &index->root;
        return 0;
    }
    if (index_node* known = index->by_offset.find(atom); known && known->depth <= max_depth) {
        if (!header_matches(c, known->atom)) return stale_index;
        *found = known;
        return 0;
    }
    index_node* node = &index->root;
    for (int depth = 0; atom != qt_atom_root && node->atom.offset != atom; ++depth) {
        if (depth >= max_depth || !load_kids(c, index, node)) return qt_err_invalid_atom_container;
        index_node* next = node->kid_holding(atom);
        if (!next || (next->atom.offset != atom && next->atom.children == 0)) return qt_err_invalid_atom;
        if (!header_matches(c, next->atom)) return stale_index;
        node = next;
    }
    *found = node;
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

// Locates `atom` and runs `work` on its node.
template <typename Work>
int16_t run_at(qt_atom_container c, qt_atom atom, Work&& work)
{
    return run(c, [&](atom_index* index) -> int16_t {
        index_node* node = nullptr;
        if (int16_t err = locate(c, index, atom, &node)) return err;
        return work(index, node);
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

void collect_tree(index_node* node, std::vector<index_node*>* out)
{
    out->push_back(node);
    for (index_node* kid : node->kids) collect_tree(kid, out);
}

// After `delta` bytes were opened or closed inside `node` at `threshold`: the node and its
// ancestors change size, and every atom the index knows at or after `threshold` moves.
void grow_path(qt_atom_container c, atom_index* index, index_node* node, int32_t threshold, int32_t delta)
{
    std::vector<index_node*> moved;
    for (index_node* a = node; a; a = a->parent) {
        for (auto it = a->kid_at_or_after(threshold); it != a->kids.end(); ++it) collect_tree(*it, &moved);
        a->atom.size += delta;
        put_be32(bytes(c) + a->atom.offset, uint32_t(a->atom.size));
    }
    // All old offsets go before any new one comes, as a new one may be another's old one.
    for (index_node* n : moved) index->by_offset.erase(n->atom.offset);
    for (index_node* n : moved) {
        n->atom.offset += delta;
        index->by_offset.put(n->atom.offset, n);
    }
}

bool path_can_grow(const index_node* node, int32_t grow)
{
    for (const index_node* a = node; a; a = a->parent)
        if (grow > 0 && a->atom.size > INT32_MAX - grow) return false;
    return true;
}

void set_child_count(qt_atom_container c, index_node* node, uint16_t count)
{
    node->atom.children = count;
    put_be16(bytes(c) + node->atom.offset + 14, count);
}

bool has_data(const atom_node& a) { return a.children == 0 && a.size > atom_header; }

}  // namespace

int16_t qt_new_atom_container(qt_atom_container* out)
{
    *out = tb_new_handle_clear(container_header + atom_header);
    if (!*out) return -108;
    write_header(bytes(*out) + container_header, atom_header, root_type, 1, 0);
    return 0;
}

void qt_dispose_atom_container(qt_atom_container container)
{
    if (container) tb_dispose_handle(container);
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
    return run_at(container, parent, [&](atom_index* ix, index_node* node) -> int16_t {
        if (has_data(node->atom)) return qt_err_invalid_atom;
        if (node->atom.children == UINT16_MAX) return qt_err_atom_index_invalid;
        if (!load_kids(container, ix, node)) return qt_err_invalid_atom_container;
        if (id != 0 && node->kid_by_id(type, id, nullptr)) return qt_err_duplicate_atom;
        const int32_t of_type = node->count_of_type(type);
        if (index > of_type + 1) return qt_err_atom_index_invalid;
        const index_node* before = index > 0 ? node->kid_of_type(type, index) : nullptr;
        const int32_t at = before ? before->atom.offset : node->atom.end();
        const qt_atom_id new_id = id != 0 ? id : node->free_id(type);
        const int32_t grow = atom_header + size;
        if (!path_can_grow(node, grow)) return -108;
        if (int16_t err = resize_at(container, ix, at, grow)) return err;
        write_header(bytes(container) + at, grow, type, new_id, 0);
        if (size > 0) {
            if (data) std::memcpy(bytes(container) + at + atom_header, data, size_t(size));
            else std::memset(bytes(container) + at + atom_header, 0, size_t(size));
        }
        grow_path(container, ix, node, at, grow);
        set_child_count(container, node, uint16_t(node->atom.children + 1));
        ix->add_kid(node, {at, grow, 0, type, new_id}, index > 0 ? size_t(index - 1) : SIZE_MAX);
        if (out) *out = at;
        return 0;
    });
}

int16_t qt_insert_children(qt_atom_container container, qt_atom parent, qt_atom_container children)
{
    if (container == children) return -50;
    atom_node from;
    if (qt_check_atom_container(children) != 0 || !read_root(children, &from)) return qt_err_invalid_atom_container;
    std::vector<atom_node> added;
    read_children(children, from, &added);
    return run_at(container, parent, [&](atom_index* ix, index_node* node) -> int16_t {
        if (from.children == 0) return 0;
        if (has_data(node->atom)) return qt_err_invalid_atom;
        if (int32_t(node->atom.children) + from.children > UINT16_MAX) return qt_err_atom_index_invalid;
        const int32_t grow = from.size - atom_header;
        if (!path_can_grow(node, grow)) return -108;
        const int32_t at = node->atom.end();
        if (int16_t err = resize_at(container, ix, at, grow)) return err;
        std::memcpy(bytes(container) + at, bytes(children) + from.offset + atom_header, size_t(grow));
        grow_path(container, ix, node, at, grow);
        set_child_count(container, node, uint16_t(node->atom.children + from.children));
        // Children not read yet are read from the bytes when first needed.
        if (!node->loaded) return 0;
        node->kids.reserve(node->kids.size() + added.size());
        const int32_t moved = at - (from.offset + atom_header);
        for (atom_node a : added) {
            a.offset += moved;
            ix->add_kid(node, a, SIZE_MAX);
        }
        return 0;
    });
}

qt_atom qt_find_child_by_index(qt_atom_container container, qt_atom parent, qt_atom_type type, int16_t index,
                               qt_atom_id* id)
{
    qt_atom found = 0;
    run_at(container, parent, [&](atom_index* ix, index_node* node) -> int16_t {
        if (!load_kids(container, ix, node)) return 0;
        index_node* kid = node->kid_of_type(type, index);
        if (!kid) return 0;
        if (!header_matches(container, kid->atom)) return stale_index;
        if (id) *id = kid->atom.id;
        found = kid->atom.offset;
        return 0;
    });
    return found;
}

qt_atom qt_find_child_by_id(qt_atom_container container, qt_atom parent, qt_atom_type type, qt_atom_id id,
                            int16_t* index)
{
    qt_atom found = 0;
    run_at(container, parent, [&](atom_index* ix, index_node* node) -> int16_t {
        if (!load_kids(container, ix, node)) return 0;
        int32_t place = 0;
        index_node* kid = node->kid_by_id(type, id, index ? &place : nullptr);
        if (!kid) return 0;
        if (!header_matches(container, kid->atom)) return stale_index;
        if (index) *index = int16_t(place);
        found = kid->atom.offset;
        return 0;
    });
    return found;
}

int16_t qt_count_children(qt_atom_container container, qt_atom parent, qt_atom_type type)
{
    int16_t count = 0;
    run_at(container, parent, [&](atom_index* ix, index_node* node) -> int16_t {
        if (load_kids(container, ix, node)) count = int16_t(std::min<int32_t>(node->count_of_type(type), INT16_MAX));
        return 0;
    });
    return count;
}

int16_t qt_next_child_any_type(qt_atom_container container, qt_atom parent, qt_atom current, qt_atom* next)
{
    *next = 0;
    return run_at(container, parent, [&](atom_index* ix, index_node* node) -> int16_t {
        if (!load_kids(container, ix, node)) return qt_err_invalid_atom_container;
        index_node* kid = node->kids.empty() ? nullptr : node->kids.front();
        if (current != 0) {
            const index_node* known = ix->by_offset.find(current);
            if (!known || known->parent != node) return qt_err_invalid_atom;
            // Children fill their parent: the next one starts where this one ends.
            const int32_t after = known->atom.end();
            if (after >= node->atom.end()) return 0;
            kid = ix->by_offset.find(after);
            if (!kid || kid->parent != node) return stale_index;
        }
        if (!kid) return 0;
        if (!header_matches(container, kid->atom)) return stale_index;
        *next = kid->atom.offset;
        return 0;
    });
}

int16_t qt_get_atom_type_and_id(qt_atom_container container, qt_atom atom, qt_atom_type* type, qt_atom_id* id)
{
    return run_at(container, atom, [&](atom_index*, index_node* node) -> int16_t {
        if (type) *type = node->atom.type;
        if (id) *id = node->atom.id;
        return 0;
    });
}

int16_t qt_get_atom_data(qt_atom_container container, qt_atom atom, int32_t* size, uint8_t** data)
{
    *size = 0;
    *data = nullptr;
    return run_at(container, atom, [&](atom_index*, index_node* node) -> int16_t {
        if (node->atom.children != 0) return qt_err_not_leaf_atom;
        *size = node->atom.size - atom_header;
        *data = bytes(container) + node->atom.offset + atom_header;
        return 0;
    });
}

int16_t qt_set_atom_data(qt_atom_container container, qt_atom atom, int32_t size, const void* data)
{
    if (size < 0 || size > INT32_MAX - atom_header || (size > 0 && !data)) return -50;
    return run_at(container, atom, [&](atom_index* ix, index_node* node) -> int16_t {
        if (node->atom.children != 0 || atom == qt_atom_root) return qt_err_not_leaf_atom;
        const int32_t delta = size - (node->atom.size - atom_header);
        if (!path_can_grow(node->parent, delta)) return -108;
        const int32_t data_at = node->atom.offset + atom_header;
        const int32_t old_end = node->atom.end();
        if (int16_t err = resize_at(container, ix, delta > 0 ? data_at : data_at + size, delta)) return err;
        if (size > 0) std::memcpy(bytes(container) + data_at, data, size_t(size));
        grow_path(container, ix, node, old_end, delta);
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
    return run_at(container, atom, [&](atom_index*, index_node* found) -> int16_t {
        const atom_node node = found->atom;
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
    return run_at(container, atom, [&](atom_index* ix, index_node* node) -> int16_t {
        const int32_t delta = atom_header - node->atom.size;
        if (delta == 0) return 0;
        const int32_t old_end = node->atom.end();
        if (int16_t err = resize_at(container, ix, old_end + delta, delta)) return err;
        ix->drop_kids(node);
        node->loaded = true;
        grow_path(container, ix, node, old_end, delta);
        set_child_count(container, node, 0);
        return 0;
    });
}
