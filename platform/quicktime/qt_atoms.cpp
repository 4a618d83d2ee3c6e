#include "platform/quicktime/qt_atoms.h"

#include "platform/toolbox/tb_byte_order.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t container_header = 12;
constexpr int32_t atom_header = 20;
constexpr int32_t max_depth = 64;
constexpr qt_atom_type root_type = tb_fourcc("sean");

struct atom_node {
    int32_t offset = 0;
    int32_t size = 0;
    uint16_t children = 0;
    qt_atom_type type = 0;
    qt_atom_id id = 0;
    int32_t end() const { return offset + size; }
    bool has_data() const { return children == 0 && size > atom_header; }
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

// Finds `atom` by walking down from the root, each level checked; `path` gets its ancestors,
// root first.
int16_t locate(qt_atom_container c, qt_atom atom, atom_node* found, std::vector<atom_node>* path = nullptr)
{
    if (path) path->clear();
    atom_node node;
    if (!read_root(c, &node)) return qt_err_invalid_atom_container;
    std::vector<atom_node> children;
    for (int depth = 0; atom != qt_atom_root && node.offset != atom; ++depth) {
        if (depth >= max_depth || !read_children(c, node, &children)) return qt_err_invalid_atom_container;
        if (path) path->push_back(node);
        const atom_node* next = nullptr;
        for (const atom_node& child : children)
            if (atom >= child.offset && atom < child.end()) next = &child;
        if (!next || (next->offset != atom && next->children == 0)) return qt_err_invalid_atom;
        node = *next;
    }
    *found = node;
    return 0;
}

void add_to_size(qt_atom_container c, const atom_node& node, int32_t delta)
{
    put_be32(bytes(c) + node.offset, uint32_t(node.size + delta));
}

// Opens (delta > 0) or closes (delta < 0) a gap at `at`, moving the bytes after it.
int16_t resize_at(qt_atom_container c, int32_t at, int32_t delta)
{
    const int32_t total = tb_get_handle_size(c);
    if (delta > 0 && delta > INT32_MAX - total) return -108;
    if (delta > 0) {
        tb_set_handle_size(c, total + delta);
        if (tb_mem_error()) return tb_mem_error();
        std::memmove(bytes(c) + at + delta, bytes(c) + at, size_t(total - at));
    } else if (delta < 0) {
        std::memmove(bytes(c) + at, bytes(c) + at - delta, size_t(total - at + delta));
        tb_set_handle_size(c, total + delta);
    }
    return 0;
}

void write_header(uint8_t* p, int32_t size, qt_atom_type type, qt_atom_id id, uint16_t children)
{
    std::memset(p, 0, atom_header);
    put_be32(p, uint32_t(size));
    put_be32(p + 4, type);
    put_be32(p + 8, uint32_t(id));
    put_be16(p + 14, children);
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

qt_atom_id free_id(const std::vector<atom_node>& siblings, qt_atom_type type)
{
    qt_atom_id id = 1;
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (const atom_node& s : siblings)
            if (s.type == type && s.id == id) taken = true;
        if (!taken) return id;
    }
    return id;
}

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
    atom_node node;
    std::vector<atom_node> path, siblings;
    if (int16_t err = locate(container, parent, &node, &path)) return err;
    if (node.has_data()) return qt_err_invalid_atom;
    if (node.children == UINT16_MAX) return qt_err_atom_index_invalid;
    if (!read_children(container, node, &siblings)) return qt_err_invalid_atom_container;
    int16_t of_type = 0;
    int32_t at = node.end();
    for (const atom_node& s : siblings) {
        if (s.type != type) continue;
        if (id != 0 && s.id == id) return qt_err_duplicate_atom;
        if (++of_type == index) at = s.offset;
    }
    if (index > of_type + 1) return qt_err_atom_index_invalid;
    if (id == 0) id = free_id(siblings, type);
    const int32_t grow = atom_header + size;
    path.push_back(node);
    for (const atom_node& a : path)
        if (a.size > INT32_MAX - grow) return -108;
    if (int16_t err = resize_at(container, at, grow)) return err;
    write_header(bytes(container) + at, grow, type, id, 0);
    if (size > 0) {
        if (data) std::memcpy(bytes(container) + at + atom_header, data, size_t(size));
        else std::memset(bytes(container) + at + atom_header, 0, size_t(size));
    }
    for (const atom_node& a : path) add_to_size(container, a, grow);
    put_be16(bytes(container) + node.offset + 14, uint16_t(node.children + 1));
    if (out) *out = at;
    return 0;
}

int16_t qt_insert_children(qt_atom_container container, qt_atom parent, qt_atom_container children)
{
    if (container == children) return -50;
    atom_node from;
    if (qt_check_atom_container(children) != 0 || !read_root(children, &from)) return qt_err_invalid_atom_container;
    atom_node node;
    std::vector<atom_node> path;
    if (int16_t err = locate(container, parent, &node, &path)) return err;
    if (from.children == 0) return 0;
    if (node.has_data()) return qt_err_invalid_atom;
    if (int32_t(node.children) + from.children > UINT16_MAX) return qt_err_atom_index_invalid;
    const int32_t grow = from.size - atom_header;
    path.push_back(node);
    for (const atom_node& a : path)
        if (a.size > INT32_MAX - grow) return -108;
    const int32_t at = node.end();
    if (int16_t err = resize_at(container, at, grow)) return err;
    std::memcpy(bytes(container) + at, bytes(children) + from.offset + atom_header, size_t(grow));
    for (const atom_node& a : path) add_to_size(container, a, grow);
    put_be16(bytes(container) + node.offset + 14, uint16_t(node.children + from.children));
    return 0;
}

qt_atom qt_find_child_by_index(qt_atom_container container, qt_atom parent, qt_atom_type type, int16_t index,
                               qt_atom_id* id)
{
    atom_node node;
    std::vector<atom_node> children;
    if (locate(container, parent, &node) || !read_children(container, node, &children)) return 0;
    int16_t seen = 0;
    for (const atom_node& child : children) {
        if (child.type == type && ++seen == index) {
            if (id) *id = child.id;
            return child.offset;
        }
    }
    return 0;
}

qt_atom qt_find_child_by_id(qt_atom_container container, qt_atom parent, qt_atom_type type, qt_atom_id id,
                            int16_t* index)
{
    atom_node node;
    std::vector<atom_node> children;
    if (locate(container, parent, &node) || !read_children(container, node, &children)) return 0;
    int16_t seen = 0;
    for (const atom_node& child : children) {
        if (child.type != type) continue;
        ++seen;
        if (child.id == id) {
            if (index) *index = seen;
            return child.offset;
        }
    }
    return 0;
}

int16_t qt_count_children(qt_atom_container container, qt_atom parent, qt_atom_type type)
{
    atom_node node;
    std::vector<atom_node> children;
    if (locate(container, parent, &node) || !read_children(container, node, &children)) return 0;
    int16_t count = 0;
    for (const atom_node& child : children)
        if ((type == 0 || child.type == type) && count < INT16_MAX) ++count;
    return count;
}

int16_t qt_next_child_any_type(qt_atom_container container, qt_atom parent, qt_atom current, qt_atom* next)
{
    *next = 0;
    atom_node node;
    std::vector<atom_node> children;
    if (int16_t err = locate(container, parent, &node)) return err;
    if (!read_children(container, node, &children)) return qt_err_invalid_atom_container;
    if (current == 0) {
        if (!children.empty()) *next = children.front().offset;
        return 0;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].offset == current) {
            if (i + 1 < children.size()) *next = children[i + 1].offset;
            return 0;
        }
    }
    return qt_err_invalid_atom;
}

int16_t qt_get_atom_type_and_id(qt_atom_container container, qt_atom atom, qt_atom_type* type, qt_atom_id* id)
{
    atom_node node;
    if (int16_t err = locate(container, atom, &node)) return err;
    if (type) *type = node.type;
    if (id) *id = node.id;
    return 0;
}

int16_t qt_get_atom_data(qt_atom_container container, qt_atom atom, int32_t* size, uint8_t** data)
{
    *size = 0;
    *data = nullptr;
    atom_node node;
    if (int16_t err = locate(container, atom, &node)) return err;
    if (node.children != 0) return qt_err_not_leaf_atom;
    *size = node.size - atom_header;
    *data = bytes(container) + node.offset + atom_header;
    return 0;
}

int16_t qt_set_atom_data(qt_atom_container container, qt_atom atom, int32_t size, const void* data)
{
    if (size < 0 || size > INT32_MAX - atom_header || (size > 0 && !data)) return -50;
    atom_node node;
    std::vector<atom_node> path;
    if (int16_t err = locate(container, atom, &node, &path)) return err;
    if (node.children != 0 || atom == qt_atom_root) return qt_err_not_leaf_atom;
    const int32_t delta = size - (node.size - atom_header);
    for (const atom_node& a : path)
        if (delta > 0 && a.size > INT32_MAX - delta) return -108;
    const int32_t data_at = node.offset + atom_header;
    if (int16_t err = resize_at(container, delta > 0 ? data_at : data_at + size, delta)) return err;
    if (size > 0) std::memcpy(bytes(container) + data_at, data, size_t(size));
    for (const atom_node& a : path) add_to_size(container, a, delta);
    add_to_size(container, node, delta);
    return 0;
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
    atom_node node;
    if (int16_t err = locate(container, atom, &node)) return err;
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
    std::memcpy(bytes(copy) + container_header + atom_header, bytes(container) + node.offset, size_t(node.size));
    *out = copy;
    return 0;
}

int16_t qt_remove_children(qt_atom_container container, qt_atom atom)
{
    atom_node node;
    std::vector<atom_node> path;
    if (int16_t err = locate(container, atom, &node, &path)) return err;
    const int32_t delta = atom_header - node.size;
    if (delta == 0) return 0;
    if (int16_t err = resize_at(container, node.end() + delta, delta)) return err;
    for (const atom_node& a : path) add_to_size(container, a, delta);
    add_to_size(container, node, delta);
    put_be16(bytes(container) + node.offset + 14, 0);
    return 0;
}
