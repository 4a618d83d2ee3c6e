// Sprite samples: the atom containers a sprite track's samples are. A sprite's property atoms
// are first collected at the root of a container of their own, which is then copied under a
// 'sprt' atom of the sample; the key sample shares its images under 'dflt'/'imct'. Every value
// in an atom is big-endian.
#pragma once

#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdint>

// A point, vertical first as QuickDraw keeps it.
struct qt_point {
    int16_t v;
    int16_t h;
};

// A sprite's graphics mode and the colour it uses.
struct qt_sprite_graphics_mode {
    int32_t mode;
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// Property atoms at the container's root.
enum : qt_atom_type {
    qt_sprite_matrix_atom = 1,
    qt_sprite_visible_atom = 4,
    qt_sprite_layer_atom = 5,
    qt_sprite_graphics_mode_atom = 6,
    qt_sprite_image_index_atom = 100,
};

// Writes each property that is given (name: a length-prefixed text, kept with its length
// byte; actions: a container whose atoms go under the root). A property already there gets
// its data replaced. On a failure the container is emptied and the error returned.
int16_t qt_sprite_set_properties(qt_atom_container sprite, const qt_point* location, const int16_t* visible,
                                 const int16_t* layer, const int16_t* image_index,
                                 const qt_sprite_graphics_mode* mode, const uint8_t* name,
                                 qt_atom_container actions);
// Adds a copy of the sprite's property atoms to the sample as 'sprt' of the id; nonzero and
// nothing added when that id is there already.
int16_t qt_sprite_add(qt_atom_container sample, qt_atom_container sprite, int16_t sprite_id);
// Adds the whole container as one sample of the media (a 16-byte sample description), a sync
// sample or not; its media time in *sample_time when given.
int16_t qt_add_atom_sample(qt_out_media media, qt_atom_container sample, int32_t duration, bool sync,
                           int64_t* sample_time);

// Adds an image to the key sample's shared images: 'dflt'/'imct'/'imag' of the id holding
// 'imda' (the description, big-endian, then the data), 'imrg' (registration point, two 16.16
// values; 0, 0 without one) and, for a non-empty name (length-prefixed), 'name' holding its
// characters alone. `description` is in this machine's order.
int16_t qt_sprite_add_image_data(qt_atom_container sample, tb_handle description, int32_t data_size,
                                 const uint8_t* data, int16_t image_id, const int32_t* registration,
                                 const uint8_t* name);
// Copies an image's description out of its 'imda' into the handle, in this machine's order.
// -2101 without the image or its 'imda'; -50 for a size below 86 or past the 'imda'.
int16_t qt_sprite_get_image_desc(qt_atom_container sample, qt_atom images, int16_t image_index,
                                 tb_handle description);
int16_t qt_sprite_set_image_group(qt_atom_container sample, qt_atom images, int16_t image_index, int32_t group);
// 0 in *group when the image has no group atom.
int16_t qt_sprite_get_image_group(qt_atom_container sample, qt_atom images, int16_t image_index, int32_t* group);
// Gives images that one decompression can draw the same group number (1, 2, ...); -1 without
// 'dflt'/'imct' or when memory is short.
int16_t qt_sprite_group_images(qt_atom_container sample);
// The same, under the name the event tracks use.
int16_t qt_sprite_assign_image_groups(qt_atom_container sample);

// Whether two native descriptions can be drawn by one decompression: codec, size, depth and
// colour table alike.
bool qt_image_desc_equivalent(tb_handle a, tb_handle b);
