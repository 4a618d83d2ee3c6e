// Atom containers: a tree of typed, numbered atoms in one memory block, in QuickTime's
// published big-endian layout, so a container can be stored in a file and read back as is.
//
//   container header: 10 reserved bytes (0), lock count (2)
//   atom header (20 bytes): size (4, counts the header and everything below it), type (4),
//                           id (4), reserved (2), child count (2), reserved (4)
//   the root atom ('sean', id 1) follows the container header; an atom holds either
//   children or data, never both.
//
// An atom is named by its offset in the block; 0 names the root. Containers come from
// stored settings and batch items, so every walk checks each atom against its parent (a size
// below the header, past the parent's end, children that do not fill the parent exactly) and
// answers qt_err_invalid_atom_container instead of reading outside the block.
//
// Each container keeps an index beside its block (attached to the handle): for each atom with
// more than a few children, their offsets and their places by type and by type and id, so
// finding a child by type and id or by place, walking the children and inserting cost the same
// however many siblings there are; atoms with few children are read from the bytes. The bytes
// are the same as without it. A block changed from outside (resized, or its headers rewritten)
// is read and checked again. The block of the last large container disposed is kept for the
// next new one.
#pragma once

#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_types.h"

#include <cstdint>

using qt_atom_container = tb_handle;
using qt_atom = int32_t;
using qt_atom_type = tb_ostype;
using qt_atom_id = int32_t;

inline constexpr qt_atom qt_atom_root = 0;

enum : int16_t {
    qt_err_cannot_find_atom = -2101,
    qt_err_not_leaf_atom = -2102,
    qt_err_atom_index_invalid = -2104,
    qt_err_duplicate_atom = -2105,
    qt_err_invalid_atom = -2106,
    qt_err_invalid_atom_container = -2107,
};

// An empty container (its root without children); -108 when memory is short.
int16_t qt_new_atom_container(qt_atom_container* out);
void qt_dispose_atom_container(qt_atom_container container);

// Whether the whole tree is sound (sizes, child counts, at most 64 levels deep). A container
// read from outside is checked with this before it is used.
int16_t qt_check_atom_container(qt_atom_container container);

// Inserts a child of the parent. id 0 takes the lowest id its type does not use among the
// parent's children; index 0 appends, index i (1-based) places it before the i-th child of
// its type. `data` may be null (zero-filled). The new atom in *out when out is not null.
int16_t qt_insert_child(qt_atom_container container, qt_atom parent, qt_atom_type type, qt_atom_id id,
                        int16_t index, int32_t size, const void* data, qt_atom* out);

// Inserts copies of every child of `children`'s root (with their trees) after the parent's
// own children. Both containers are checked first.
int16_t qt_insert_children(qt_atom_container container, qt_atom parent, qt_atom_container children);

// The index-th (1-based) child of the type, or 0; its id in *id when id is not null.
qt_atom qt_find_child_by_index(qt_atom_container container, qt_atom parent, qt_atom_type type, int16_t index,
                               qt_atom_id* id);
// The child of the type with the id, or 0; its index among its type in *index when not null.
qt_atom qt_find_child_by_id(qt_atom_container container, qt_atom parent, qt_atom_type type, qt_atom_id id,
                            int16_t* index);
// Children of the type (type 0: every child); 0 for a damaged container.
int16_t qt_count_children(qt_atom_container container, qt_atom parent, qt_atom_type type);
// The child after `current` (0: the first); *next = 0 after the last.
int16_t qt_next_child_any_type(qt_atom_container container, qt_atom parent, qt_atom current, qt_atom* next);

int16_t qt_get_atom_type_and_id(qt_atom_container container, qt_atom atom, qt_atom_type* type, qt_atom_id* id);
// A leaf's data: its size and a pointer into the block, valid until the container changes.
int16_t qt_get_atom_data(qt_atom_container container, qt_atom atom, int32_t* size, uint8_t** data);
// Replaces a leaf's data (its size may change); qt_err_not_leaf_atom for an atom with children.
int16_t qt_set_atom_data(qt_atom_container container, qt_atom atom, int32_t size, const void* data);
// A leaf's data into the handle, resized to fit.
int16_t qt_copy_atom_data_to_handle(qt_atom_container container, qt_atom atom, tb_handle handle);
// A new container holding the atom and its tree (atom 0: a copy of the whole container).
int16_t qt_copy_atom(qt_atom_container container, qt_atom atom, qt_atom_container* out);
// Removes every child of the atom (atom 0: the container becomes empty).
int16_t qt_remove_children(qt_atom_container container, qt_atom atom);
