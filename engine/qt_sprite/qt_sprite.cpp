/*
 * Builds and edits sprite samples held as atom containers, with numbers stored big-endian. Shared
 * images sit under the root's 'dflt' atom, in 'imct', as 'imag' atoms that hold the image data, a
 * registration point and optionally a name and a group; sprites are 'sprt' atoms at the root. Atom
 * references can go stale when an insertion moves data, so the code looks atoms up again after
 * one. Grouping comes last, when the images are in place: it clears all groups, then numbers
 * images with matching descriptions alike.
 */
#include "engine/qt_sprite/qt_sprite.h"

#include "engine/qt_sprite/qt_image_desc.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr qt_atom_type name_atom = tb_fourcc("name");
constexpr qt_atom_type sprite_atom = tb_fourcc("sprt");
constexpr qt_atom_type defaults_atom = tb_fourcc("dflt");
constexpr qt_atom_type images_atom = tb_fourcc("imct");
constexpr qt_atom_type image_atom = tb_fourcc("imag");
constexpr qt_atom_type image_data_atom = tb_fourcc("imda");
constexpr qt_atom_type registration_atom = tb_fourcc("imrg");
constexpr qt_atom_type group_atom = tb_fourcc("imgr");
constexpr int32_t sample_description_size = 16;

struct handle_owner {
    // Lets a unique_ptr own a handle, so the early error returns in this file release it.
    void operator()(char** h) const { tb_dispose_handle(h); }
};
using owned_handle = std::unique_ptr<char*, handle_owner>;

// Replaces the root's atom of the type (index 1), or inserts it with id 1.
int16_t set_root_atom(qt_atom_container c, qt_atom_type type, int32_t size, const void* data)
{
    // A result of 0 means that no such atom exists, and one is inserted instead.
    const qt_atom found = qt_find_child_by_index(c, qt_atom_root, type, 1, nullptr);
    if (found) return qt_set_atom_data(c, found, size, data);
    return qt_insert_child(c, qt_atom_root, type, 1, 0, size, data, nullptr);
}

int16_t set_root_short(qt_atom_container c, qt_atom_type type, int16_t value)
{
    uint8_t b[2];
    put_be16(b, uint16_t(value));
    return set_root_atom(c, type, 2, b);
}

// Each null pointer leaves its property untouched. The first failure stops the run with the
// earlier properties already written; the public caller then empties the container.
int16_t set_properties(qt_atom_container c, const qt_point* location, const int16_t* visible, const int16_t* layer,
                       const int16_t* image_index, const qt_sprite_graphics_mode* mode, const uint8_t* name,
                       qt_atom_container actions)
{
    if (location) {
        // An identity matrix with the location as translation. Offsets are 16.16 fixed point, so h
        // = 100 becomes 0x00640000; the last value is 2.30, where 0x40000000 is 1.0. Shifting as
        // unsigned keeps negative coordinates well defined: -1 becomes 0xFFFF0000.
        int32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, int32_t(uint32_t(location->h) << 16),
                        int32_t(uint32_t(location->v) << 16), 0x40000000};
        qt_matrix_to_big_endian(m);
        if (int16_t rc = set_root_atom(c, qt_sprite_matrix_atom, sizeof m, m)) return rc;
    }
    if (visible)
        if (int16_t rc = set_root_short(c, qt_sprite_visible_atom, *visible)) return rc;
    if (layer)
        if (int16_t rc = set_root_short(c, qt_sprite_layer_atom, *layer)) return rc;
    if (image_index)
        if (int16_t rc = set_root_short(c, qt_sprite_image_index_atom, *image_index)) return rc;
    if (mode) {
        // Ten bytes: the mode in four, then red, green and blue in two each.
        uint8_t b[10];
        put_be32(b, uint32_t(mode->mode));
        put_be16(b + 4, mode->red);
        put_be16(b + 6, mode->green);
        put_be16(b + 8, mode->blue);
        if (int16_t rc = set_root_atom(c, qt_sprite_graphics_mode_atom, sizeof b, b)) return rc;
    }
    // The name starts with a length byte, which is stored too: a three-letter name takes four
    // bytes. Image names are stored without it.
    if (name)
        if (int16_t rc = set_root_atom(c, name_atom, name[0] + 1, name)) return rc;
    // Actions are inserted beside what the root already holds; unlike the properties above, they
    // do not replace earlier atoms by type.
    if (actions)
        if (int16_t rc = qt_insert_children(c, qt_atom_root, actions)) return rc;
    return 0;
}

qt_atom image_of(qt_atom_container c, qt_atom images, int16_t index)
{
    return qt_find_child_by_index(c, images, image_atom, index, nullptr);
}

// The defaults' image container of a sample, or 0.
qt_atom find_images(qt_atom_container c)
{
    const qt_atom defaults = qt_find_child_by_index(c, qt_atom_root, defaults_atom, 1, nullptr);
    return defaults ? qt_find_child_by_index(c, defaults, images_atom, 1, nullptr) : 0;
}

int16_t find_or_insert(qt_atom_container c, qt_atom parent, qt_atom_type type, qt_atom* out)
{
    *out = qt_find_child_by_index(c, parent, type, 1, nullptr);
    // An existing atom is reused, so adding a second image shares the containers made for the
    // first.
    if (*out) return 0;
    return qt_insert_child(c, parent, type, 1, 1, 0, nullptr, out);
}

struct container_owner {
    void operator()(char** c) const { qt_dispose_atom_container(c); }
};
using owned_container = std::unique_ptr<char*, container_owner>;

// Gives every image of the container a group atom of 0, as qt_sprite_set_image_group(…, 0)
// would image by image. Each image is copied and given its group in a new container that
// then replaces the children whole: setting the groups in place would move every image after
// the one changed, for each image.
int16_t clear_image_groups(qt_atom_container sample, qt_atom images)
{
    qt_atom_container made = nullptr;
    if (int16_t rc = qt_new_atom_container(&made)) return rc;
    // Owned from here on, so each error return below disposes of the partly built container.
    owned_container rebuilt(made);
    const uint8_t zero[4] = {};
    qt_atom child = 0;
    for (;;) {
        // The walk starts from child 0 and ends when 0 comes back. The sample is only read during
        // it, so its references stay valid.
        if (int16_t rc = qt_next_child_any_type(sample, images, child, &child)) return rc;
        if (!child) break;
        qt_atom_container copied = nullptr;
        if (int16_t rc = qt_copy_atom(sample, child, &copied)) return rc;
        owned_container copy(copied);
        qt_atom_type type = 0;
        if (int16_t rc = qt_get_atom_type_and_id(sample, child, &type, nullptr)) return rc;
        // Children of other types are carried over unchanged, in their original order.
        if (type == image_atom) {
            // In the copy the image is a child of the root, so it is looked up there and not
            // through the sample's reference.
            const qt_atom image = qt_find_child_by_index(copy.get(), qt_atom_root, image_atom, 1, nullptr);
            qt_atom group = qt_find_child_by_index(copy.get(), image, group_atom, 1, nullptr);
            int16_t rc = group ? qt_set_atom_data(copy.get(), group, sizeof zero, zero)
                               : qt_insert_child(copy.get(), image, group_atom, 1, 1, sizeof zero, zero, nullptr);
            if (rc) return rc;
        }
        if (int16_t rc = qt_insert_children(rebuilt.get(), qt_atom_root, copy.get())) return rc;
    }
    // The sample is first changed here; a failure before this point leaves it as it was.
    if (int16_t rc = qt_remove_children(sample, images)) return rc;
    return qt_insert_children(sample, images, rebuilt.get());
}

tb_ostype codec_of(tb_handle description)
{
    uint32_t v = 0;
    std::memcpy(&v, *description + qt_idesc_codec, 4);
    return v;  // compared only with another native value
}

}  // namespace

int16_t qt_sprite_set_properties(qt_atom_container sprite, const qt_point* location, const int16_t* visible,
                                 const int16_t* layer, const int16_t* image_index,
                                 const qt_sprite_graphics_mode* mode, const uint8_t* name,
                                 qt_atom_container actions)
{
    if (!sprite) return -50;
    const int16_t rc = set_properties(sprite, location, visible, layer, image_index, mode, name, actions);
    // A failure empties the whole container, including atoms it held before this call, so no
    // half-written sprite remains.
    if (rc != 0) qt_remove_children(sprite, qt_atom_root);
    return rc;
}

int16_t qt_sprite_add(qt_atom_container sample, qt_atom_container sprite, int16_t sprite_id)
{
    if (!sample || !sprite) return -50;
    // Checked before anything is inserted, so a duplicate id leaves the sample unchanged.
    if (qt_find_child_by_id(sample, qt_atom_root, sprite_atom, sprite_id, nullptr)) return qt_err_duplicate_atom;
    if (int16_t rc = qt_check_atom_container(sprite)) return rc;
    qt_atom added = 0;
    if (int16_t rc = qt_insert_child(sample, qt_atom_root, sprite_atom, sprite_id, 0, 0, nullptr, &added)) return rc;
    // The atoms at the sprite container's root become children of the new 'sprt' atom.
    return qt_insert_children(sample, added, sprite);
}

int16_t qt_add_atom_sample(qt_out_media media, qt_atom_container sample, int32_t duration, bool sync,
                           int64_t* sample_time)
{
    if (!media || !sample || !*sample) return -50;
    // The container's raw bytes are stored as the media sample, so its structure is checked first.
    if (int16_t rc = qt_check_atom_container(sample)) return rc;
    const std::vector<uint8_t> description(sample_description_size, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*sample);
    return qt_add_out_media_sample(media, bytes, tb_get_handle_size(sample), duration, description, 1,
                                   sync ? 0 : qt_media_sample_not_sync, sample_time);
}

int16_t qt_sprite_add_image_data(qt_atom_container sample, tb_handle description, int32_t data_size,
                                 const uint8_t* data, int16_t image_id, const int32_t* registration,
                                 const uint8_t* name)
{
    if (!sample || !description || data_size < 0 || (data_size > 0 && !data)) return -50;
    // Converting a copy keeps the caller's description in native order.
    owned_handle copy(tb_hand_to_hand(description));
    if (!copy) return -108;
    if (int16_t rc = qt_image_desc_to_big_endian(copy.get())) return rc;
    const int32_t desc_size = tb_get_handle_size(copy.get());
    // Atom sizes are passed as int32_t, so a total that would overflow is refused before the
    // buffer is built.
    if (data_size > INT32_MAX - desc_size) return -108;
    std::vector<uint8_t> image;
    // The atom holds the description followed directly by the pixel data: 86 and 500 bytes make
    // 586, with the data at offset 86. Readers find the boundary through the size in the
    // description's first four bytes.
    image.reserve(size_t(desc_size) + size_t(data_size));
    image.insert(image.end(), *copy.get(), *copy.get() + desc_size);
    if (data_size > 0) image.insert(image.end(), data, data + data_size);
    qt_atom defaults = 0, images = 0, added = 0;
    // The order matters: the defaults atom must exist before the image container can be placed in
    // it.
    if (int16_t rc = find_or_insert(sample, qt_atom_root, defaults_atom, &defaults)) return rc;
    if (int16_t rc = find_or_insert(sample, defaults, images_atom, &images)) return rc;
    if (int16_t rc = qt_insert_child(sample, images, image_atom, image_id, 0, 0, nullptr, &added)) return rc;
    if (int16_t rc = qt_insert_child(sample, added, image_data_atom, 1, 0, int32_t(image.size()), image.data(), nullptr))
        return rc;
    // The insertion moved what follows it: look the image up again.
    added = qt_find_child_by_id(sample, images, image_atom, image_id, nullptr);
    // Without a registration the point is still stored, as 0, 0.
    uint8_t point[8] = {};
    if (registration) {
        put_be32(point, uint32_t(registration[0]));
        put_be32(point + 4, uint32_t(registration[1]));
    }
    if (int16_t rc = qt_insert_child(sample, added, registration_atom, 1, 0, sizeof point, point, nullptr)) return rc;
    if (name && name[0] > 0) {
        // The registration insertion can move the image again, so its reference is renewed before
        // the name goes in.
        added = qt_find_child_by_id(sample, images, image_atom, image_id, nullptr);
        // Skips the length byte: only the characters are stored.
        return qt_insert_child(sample, added, name_atom, 1, 0, name[0], name + 1, nullptr);
    }
    return 0;
}

int16_t qt_sprite_get_image_desc(qt_atom_container sample, qt_atom images, int16_t image_index,
                                 tb_handle description)
{
    if (!description) return -50;
    const qt_atom image = image_of(sample, images, image_index);
    // A missing image and an image without data give the same not-found error.
    const qt_atom image_data = image ? qt_find_child_by_index(sample, image, image_data_atom, 1, nullptr) : 0;
    if (!image_data) return qt_err_cannot_find_atom;
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    if (int16_t rc = qt_get_atom_data(sample, image_data, &size, &bytes)) return rc;
    // The description's size comes from the stored data: it must be a whole description that
    // lies inside the atom.
    if (size < 4) return -50;
    // Read as unsigned, so a negative size turns into a huge one and fails the upper limit. In a
    // 586-byte atom, 86 is accepted and 600 is refused.
    const uint32_t desc_size = get_be32(bytes);
    if (desc_size < uint32_t(qt_image_desc_fixed_size) || desc_size > uint32_t(size)) return -50;
    // The handle must be exactly this long, because the conversion takes the description's length
    // from it. It is dereferenced only after resizing, which may move its block.
    tb_set_handle_size(description, int32_t(desc_size));
    if (tb_mem_error()) return tb_mem_error();
    std::memcpy(*description, bytes, desc_size);
    return qt_image_desc_to_native(description);
}

int16_t qt_sprite_set_image_group(qt_atom_container sample, qt_atom images, int16_t image_index, int32_t group)
{
    qt_atom image = image_of(sample, images, image_index);
    if (!image) return qt_err_cannot_find_atom;
    qt_atom atom = qt_find_child_by_index(sample, image, group_atom, 1, nullptr);
    if (!atom) {
        // A new group atom starts empty; both paths then write the four bytes below.
        if (int16_t rc = qt_insert_child(sample, image, group_atom, 1, 1, 0, nullptr, &atom)) return rc;
    }
    uint8_t b[4];
    put_be32(b, uint32_t(group));
    return qt_set_atom_data(sample, atom, 4, b);
}

int16_t qt_sprite_get_image_group(qt_atom_container sample, qt_atom images, int16_t image_index, int32_t* group)
{
    if (!group) return -50;
    *group = 0;
    const qt_atom image = image_of(sample, images, image_index);
    if (!image) return qt_err_cannot_find_atom;
    const qt_atom atom = qt_find_child_by_index(sample, image, group_atom, 1, nullptr);
    // An image without a group atom counts as group 0, which grouping treats as not yet assigned.
    if (!atom) return 0;
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    if (int16_t rc = qt_get_atom_data(sample, atom, &size, &bytes)) return rc;
    if (size < 4) return qt_err_invalid_atom;
    *group = int32_t(get_be32(bytes));
    return 0;
}

bool qt_image_desc_equivalent(tb_handle a, tb_handle b)
{
    if (!a || !b) return false;
    const int32_t la = tb_get_handle_size(a), lb = tb_get_handle_size(b);
    if (la < qt_image_desc_fixed_size || lb < qt_image_desc_fixed_size || la != lb) return false;
    // Offsets count from the start of both descriptions, which must be in the same byte order for
    // equal bytes to mean equal values.
    const auto same = [&](int32_t at, int32_t n) { return std::memcmp(*a + at, *b + at, size_t(n)) == 0; };
    // Four bytes at the width also cover the height, and four at the depth also cover the colour
    // table id. The last comparison takes in the colour table, or zero bytes when there is none.
    // Data size, resolution and name are ignored, so images whose compressed data differs in
    // length can still match.
    return same(qt_idesc_codec, 4) && same(qt_idesc_width, 4) && same(qt_idesc_depth, 4) &&
           same(qt_image_desc_fixed_size, la - qt_image_desc_fixed_size);
}

int16_t qt_sprite_group_images(qt_atom_container sample)
{
    if (qt_check_atom_container(sample) != 0) return -1;
    const qt_atom images = find_images(sample);
    if (!images) return -1;
    // These two handles are resized and refilled for each description read, which avoids a new
    // allocation per comparison.
    owned_handle first(tb_new_handle(0)), other(tb_new_handle(0));
    if (!first || !other) return -1;
    const int16_t n = qt_count_children(sample, images, image_atom);
    // Afterwards 0 means "not yet grouped", whatever groups were stored before. Each image now has
    // a four-byte group atom, so later assignments replace data of equal size.
    if (int16_t rc = clear_image_groups(sample, images)) return rc;
    int32_t g = 0;
    // Image indexes start at 1. For descriptions A, A, B, A the first pass gives group 1 to images
    // 1, 2 and 4, image 2 is skipped, and image 3 opens group 2, so the result is 1, 1, 2, 1.
    for (int16_t i = 1; i < n; ++i) {
        int32_t group = 0;
        if (int16_t rc = qt_sprite_get_image_group(sample, images, i, &group)) return rc;
        if (group != 0) continue;
        ++g;
        if (int16_t rc = qt_sprite_set_image_group(sample, images, i, g)) return rc;
        if (int16_t rc = qt_sprite_get_image_desc(sample, images, i, first.get())) return rc;
        for (int16_t j = int16_t(i + 1); j <= n; ++j) {
            if (int16_t rc = qt_sprite_get_image_group(sample, images, j, &group)) return rc;
            // Already claimed by an earlier group, so its description need not be read.
            if (group != 0) continue;
            if (int16_t rc = qt_sprite_get_image_desc(sample, images, j, other.get())) return rc;
            if (codec_of(other.get()) != codec_of(first.get())) continue;
            if (qt_image_desc_equivalent(first.get(), other.get()))
                if (int16_t rc = qt_sprite_set_image_group(sample, images, j, g)) return rc;
        }
    }
    // The outer loop stops before the last image, which has nothing after it to compare with. If
    // no group claimed it, it gets one of its own: with A, B the loop assigns 1 and this step
    // assigns 2. A single image gets group 1.
    if (n >= 1) {
        int32_t group = 0;
        if (int16_t rc = qt_sprite_get_image_group(sample, images, n, &group)) return rc;
        if (group == 0) return qt_sprite_set_image_group(sample, images, n, g + 1);
    }
    return 0;
}

int16_t qt_sprite_assign_image_groups(qt_atom_container sample) { return qt_sprite_group_images(sample); }
