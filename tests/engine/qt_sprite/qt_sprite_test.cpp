// Sprite, wired-action and image atoms, checked byte for byte in their containers, and sprite
// samples written into real movies that ffprobe and ffmpeg read.
#include "engine/qt_sprite/qt_drawn_picture.h"
#include "engine/qt_sprite/qt_image_compress.h"
#include "engine/qt_sprite/qt_image_desc.h"
#include "engine/qt_sprite/qt_sprite.h"
#include "engine/qt_sprite/qt_wired.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/quicktime.h"
#include "platform/toolbox/tb_byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

// An atom container that goes when the test ends.
struct container {
    qt_atom_container c = nullptr;
    container() { EXPECT_EQ(qt_new_atom_container(&c), 0); }
    ~container() { qt_dispose_atom_container(c); }
    operator qt_atom_container() const { return c; }
};

std::vector<uint8_t> data_of(qt_atom_container c, qt_atom atom)
{
    int32_t size = 0;
    uint8_t* p = nullptr;
    EXPECT_EQ(qt_get_atom_data(c, atom, &size, &p), 0);
    return std::vector<uint8_t>(p, p + size);
}

std::vector<uint8_t> be16(int v) { return {uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

const qt_rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
const qt_rgb_color yellow{0xFFFF, 0xFFFF, 0};
const qt_rgb_color blue{0, 0x4000, 0xFFFF};

// A 40 x 30 picture: white, a yellow rectangle and a blue oval.
qt_drawn_picture test_picture(int shift)
{
    qt_drawn_picture p({0, 0, 30, 40});
    p.erase_rect({0, 0, 30, 40}, white);
    p.paint_rect({int16_t(4 + shift), 5, 14, 25}, yellow);
    p.paint_oval({12, int16_t(10 + shift), 28, 38}, blue);
    return p;
}

}  // namespace

// Each property as its atom: a location (v 10, h 20) becomes the matrix translation x 20.0,
// y 10.0; a sprite's name keeps its length byte; writing again replaces the data.
TEST(qt_sprite_atoms, properties_as_atoms)
{
    container sprite;
    const qt_point at{10, 20};
    const int16_t visible = 1, layer = -3, index = 2;
    const qt_sprite_graphics_mode mode{0x100, 1, 2, 3};
    const uint8_t name[] = {3, 'a', 'b', 'c'};
    ASSERT_EQ(qt_sprite_set_properties(sprite, &at, &visible, &layer, &index, &mode, name, nullptr), 0);
    std::vector<uint8_t> matrix;
    for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 20u << 16, 10u << 16, 0x40000000u}) {
        const std::vector<uint8_t> b = be32(v);
        matrix.insert(matrix.end(), b.begin(), b.end());
    }
    const struct {
        qt_atom_type type;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {1, matrix},
        {4, be16(1)},
        {5, be16(0xFFFD)},
        {100, be16(2)},
        {6, {0, 0, 1, 0, 0, 1, 0, 2, 0, 3}},
        {tb_fourcc("name"), {3, 'a', 'b', 'c'}},
    };
    for (const auto& row : rows) {
        qt_atom_id id = 0;
        const qt_atom a = qt_find_child_by_index(sprite, qt_atom_root, row.type, 1, &id);
        ASSERT_NE(a, 0) << row.type;
        EXPECT_EQ(id, 1);
        EXPECT_EQ(data_of(sprite, a), row.bytes) << row.type;
    }
    const int16_t hidden = 0;
    ASSERT_EQ(qt_sprite_set_properties(sprite, nullptr, &hidden, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(qt_count_children(sprite, qt_atom_root, 4), 1);
    EXPECT_EQ(data_of(sprite, qt_find_child_by_index(sprite, qt_atom_root, 4, 1, nullptr)), be16(0));
    EXPECT_EQ(qt_count_children(sprite, qt_atom_root, 0), 6);

    // Added to a sample as 'sprt' of its id; the same id again adds nothing.
    container sample;
    ASSERT_EQ(qt_sprite_add(sample, sprite, 7), 0);
    EXPECT_NE(qt_sprite_add(sample, sprite, 7), 0);
    EXPECT_EQ(qt_count_children(sample, qt_atom_root, tb_fourcc("sprt")), 1);
    const qt_atom s = qt_find_child_by_id(sample, qt_atom_root, tb_fourcc("sprt"), 7, nullptr);
    ASSERT_NE(s, 0);
    EXPECT_EQ(qt_count_children(sample, s, 0), 6);
    EXPECT_EQ(qt_check_atom_container(sample), 0);
}

// Wired actions: the event atom ('fram' id 1, or 'evnt' of the event type), 'actn' with
// 'whic' and 'parm' 1; a six-character URL is a 6-byte parameter.
TEST(qt_sprite_atoms, wired_actions)
{
    container c;
    ASSERT_EQ(qt_wired_add_goto_url(c, qt_atom_root, qt_event_frame_loaded, "<a.mov"), 0);
    ASSERT_EQ(qt_wired_add_goto_time(c, qt_atom_root, qt_event_frame_loaded, 1200), 0);
    ASSERT_EQ(qt_wired_add_set_rate(c, qt_atom_root, qt_event_mouse_click, 0x10000), 0);
    EXPECT_EQ(qt_count_children(c, qt_atom_root, 0), 2);
    const qt_atom frame = qt_find_child_by_id(c, qt_atom_root, tb_fourcc("fram"), 1, nullptr);
    const qt_atom click = qt_find_child_by_id(c, qt_atom_root, tb_fourcc("evnt"), qt_event_mouse_click, nullptr);
    ASSERT_NE(frame, 0);
    ASSERT_NE(click, 0);
    ASSERT_EQ(qt_count_children(c, frame, tb_fourcc("actn")), 2);
    const struct {
        qt_atom event;
        int16_t index;
        uint32_t action;
        std::vector<uint8_t> param;
    } rows[] = {
        {frame, 1, 6146, {'<', 'a', '.', 'm', 'o', 'v'}},
        {frame, 2, 1027, be32(1200)},
        {click, 1, 1025, be32(0x10000)},
    };
    for (const auto& row : rows) {
        const qt_atom action = qt_find_child_by_index(c, row.event, tb_fourcc("actn"), row.index, nullptr);
        ASSERT_NE(action, 0);
        EXPECT_EQ(data_of(c, qt_find_child_by_id(c, action, tb_fourcc("whic"), 1, nullptr)), be32(row.action));
        EXPECT_EQ(data_of(c, qt_find_child_by_id(c, action, tb_fourcc("parm"), 1, nullptr)), row.param);
    }
    qt_atom out = 1;
    EXPECT_EQ(qt_wired_event_atom(c, qt_atom_root, 0, &out), -50);
    EXPECT_EQ(qt_wired_add_action(c, frame, 0, &out), -50);
    EXPECT_EQ(out, 0);
}

// The byte order of descriptions: a round trip gives the same bytes; colour table id 0 with no
// table becomes -1; a table whose count runs past the description is refused untouched.
TEST(qt_sprite_atoms, image_description_byte_order)
{
    std::vector<uint8_t> be = qt_make_image_description(tb_fourcc("rle "), 40, 30, 16, "Animation", nullptr);
    tb_handle h = tb_new_handle(int32_t(be.size()));
    std::memcpy(*h, be.data(), be.size());
    ASSERT_EQ(qt_image_desc_to_native(h), 0);
    int16_t width = 0;
    std::memcpy(&width, *h + qt_idesc_width, 2);
    EXPECT_EQ(width, 40);
    ASSERT_EQ(qt_image_desc_to_big_endian(h), 0);
    EXPECT_EQ(std::vector<uint8_t>(*h, *h + be.size()), be);

    put_be16(reinterpret_cast<uint8_t*>(*h) + qt_idesc_ctab_id, 0);
    ASSERT_EQ(qt_image_desc_to_native(h), 0);
    EXPECT_EQ(get_be16(reinterpret_cast<uint8_t*>(*h) + qt_idesc_ctab_id), 0xFFFF);

    // A table of 4 entries (size 3) behind the fields; then one that claims 200 entries.
    qt_color_table table;
    for (uint16_t i = 0; i < 4; ++i) table.colors.push_back({uint16_t(i * 100), 2, 3});
    std::vector<uint8_t> indexed = qt_make_image_description(tb_fourcc("rle "), 8, 8, 8, "x", &table);
    ASSERT_EQ(indexed.size(), 86u + 8 + 4 * 8);
    tb_set_handle_size(h, int32_t(indexed.size()));
    std::memcpy(*h, indexed.data(), indexed.size());
    ASSERT_EQ(qt_image_desc_to_native(h), 0);
    uint16_t second_red = 0;
    std::memcpy(&second_red, *h + 86 + 8 + 8 + 2, 2);
    EXPECT_EQ(second_red, 100);
    ASSERT_EQ(qt_image_desc_to_big_endian(h), 0);
    EXPECT_EQ(std::vector<uint8_t>(*h, *h + indexed.size()), indexed);
    put_be16(reinterpret_cast<uint8_t*>(*h) + 86 + 6, 199);
    const std::vector<uint8_t> before(*h, *h + indexed.size());
    EXPECT_EQ(qt_image_desc_to_native(h), -50);
    EXPECT_EQ(std::vector<uint8_t>(*h, *h + indexed.size()), before);
    tb_dispose_handle(h);
}

// Images in 'dflt'/'imct': 'imda' (description then data), 'imrg', 'name' without length
// byte; groups 1, 2, 1 for three images of which the first and third match; a single image
// gets 1; a stored description is read back only when its size fits its 'imda'.
TEST(qt_sprite_atoms, images_and_groups)
{
    container sample;
    const qt_drawn_picture a = test_picture(0);
    qt_drawn_picture small({0, 0, 10, 12});
    small.erase_rect({0, 0, 10, 12}, yellow);
    const uint8_t name[] = {5, 'B', 'l', 'a', 'n', 'k'};
    const int32_t registration[2] = {0x10000, 0x20000};
    ASSERT_EQ(qt_sprite_add_image(sample, &a, nullptr, 1, registration, name), 0);
    ASSERT_EQ(qt_sprite_add_image(sample, &small, nullptr, 2, nullptr, nullptr), 0);
    ASSERT_EQ(qt_sprite_add_image(sample, &a, &white, 3, nullptr, nullptr), 0);
    const qt_atom dflt = qt_find_child_by_id(sample, qt_atom_root, tb_fourcc("dflt"), 1, nullptr);
    const qt_atom images = qt_find_child_by_id(sample, dflt, tb_fourcc("imct"), 1, nullptr);
    ASSERT_NE(images, 0);
    const qt_atom first = qt_find_child_by_id(sample, images, tb_fourcc("imag"), 1, nullptr);
    EXPECT_EQ(data_of(sample, qt_find_child_by_id(sample, first, tb_fourcc("name"), 1, nullptr)),
              (std::vector<uint8_t>{'B', 'l', 'a', 'n', 'k'}));
    std::vector<uint8_t> point = be32(0x10000);
    for (uint8_t b : be32(0x20000)) point.push_back(b);
    EXPECT_EQ(data_of(sample, qt_find_child_by_id(sample, first, tb_fourcc("imrg"), 1, nullptr)), point);
    const qt_atom third = qt_find_child_by_id(sample, images, tb_fourcc("imag"), 3, nullptr);
    EXPECT_EQ(data_of(sample, qt_find_child_by_id(sample, third, tb_fourcc("imrg"), 1, nullptr)),
              std::vector<uint8_t>(8, 0));
    const std::vector<uint8_t> imda = data_of(sample, qt_find_child_by_id(sample, first, tb_fourcc("imda"), 1, nullptr));
    ASSERT_GT(imda.size(), 86u);
    EXPECT_EQ(get_be32(imda.data()), 86u);
    EXPECT_EQ(get_be32(imda.data() + 4), tb_fourcc("rle "));
    EXPECT_EQ(get_be16(imda.data() + 82), 16);

    ASSERT_EQ(qt_sprite_assign_image_groups(sample), 0);
    for (int16_t i = 1; i <= 3; ++i) {
        int32_t group = -1;
        ASSERT_EQ(qt_sprite_get_image_group(sample, images, i, &group), 0);
        EXPECT_EQ(group, i == 2 ? 2 : 1) << i;
    }
    container single;
    ASSERT_EQ(qt_sprite_add_image(single, &small, nullptr, 1, nullptr, nullptr), 0);
    ASSERT_EQ(qt_sprite_group_images(single), 0);
    int32_t group = 0;
    const qt_atom single_images = qt_find_child_by_index(
        single, qt_find_child_by_index(single, qt_atom_root, tb_fourcc("dflt"), 1, nullptr), tb_fourcc("imct"), 1,
        nullptr);
    ASSERT_EQ(qt_sprite_get_image_group(single, single_images, 1, &group), 0);
    EXPECT_EQ(group, 1);
    container empty;
    EXPECT_EQ(qt_sprite_group_images(empty), -1);

    // Damaged stored sizes: below 86, past the 'imda'; a missing image.
    tb_handle d = tb_new_handle(0);
    const qt_atom imda_atom = qt_find_child_by_id(sample, first, tb_fourcc("imda"), 1, nullptr);
    for (uint32_t bad : {85u, uint32_t(imda.size() + 1), 0xFFFFFFF0u}) {
        std::vector<uint8_t> damaged = imda;
        put_be32(damaged.data(), bad);
        ASSERT_EQ(qt_set_atom_data(sample, imda_atom, int32_t(damaged.size()), damaged.data()), 0);
        EXPECT_EQ(qt_sprite_get_image_desc(sample, images, 1, d), -50) << bad;
    }
    EXPECT_EQ(qt_sprite_get_image_desc(sample, images, 9, d), qt_err_cannot_find_atom);
    tb_dispose_handle(d);
}

// A damaged container is refused before any walk.
TEST(qt_sprite_atoms, damaged_containers_are_refused)
{
    container sprite, sample;
    ASSERT_EQ(qt_insert_child(sprite, qt_atom_root, 4, 1, 0, 2, "\0\1", nullptr), 0);
    put_be32(reinterpret_cast<uint8_t*>(*sprite.c) + 12 + 20, 0xFFFF);  // the child runs past the block
    EXPECT_NE(qt_sprite_add(sample, sprite, 1), 0);
    EXPECT_EQ(qt_count_children(sample, qt_atom_root, 0), 0);
    EXPECT_NE(qt_sprite_group_images(sprite), 0);
}

// A sprite track of a key sample (two images, two sprites, a go-to-time when it is reached)
// and an override sample: ffprobe lists it as a data stream of 'sprt' samples with their
// durations, the sync table marks the key sample alone, and ffmpeg copies out exactly the containers written.
TEST(qt_sprite_movie, sprite_track_as_ffprobe_reads_it)
{
    zt::temp_dir dir;
    const zt::fs::path path = dir / "sprites.mov";
    qt_out_movie movie = nullptr;
    ASSERT_EQ(qt_create_out_movie(path.c_str(), 600, &movie), 0);
    qt_out_track track = qt_new_out_track(movie, 40u << 16, 30u << 16, 0);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(qt_new_out_track_media(track, tb_fourcc("sprt"), 600), 0);
    qt_out_media media = qt_out_track_media(track);
    ASSERT_EQ(qt_begin_out_media_edits(media), 0);
    container key, sprite, overrides;
    const qt_drawn_picture a = test_picture(0), b = test_picture(3);
    ASSERT_EQ(qt_sprite_add_image(key, &a, nullptr, 1, nullptr, nullptr), 0);
    ASSERT_EQ(qt_sprite_add_image(key, &b, &white, 2, nullptr, nullptr), 0);
    ASSERT_EQ(qt_sprite_assign_image_groups(key), 0);
    for (int16_t id = 1; id <= 2; ++id) {
        const int16_t visible = 1, index = id;
        ASSERT_EQ(qt_sprite_set_properties(sprite, nullptr, &visible, nullptr, &index, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(qt_sprite_add(key, sprite, id), 0);
    }
    ASSERT_EQ(qt_wired_add_goto_time(key, qt_atom_root, qt_event_frame_loaded, 900), 0);
    const int16_t swapped = 2;
    ASSERT_EQ(qt_remove_children(sprite, qt_atom_root), 0);
    ASSERT_EQ(qt_sprite_set_properties(sprite, nullptr, nullptr, nullptr, &swapped, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(qt_sprite_add(overrides, sprite, 1), 0);
    int64_t t1 = -1, t2 = -1;
    ASSERT_EQ(qt_add_atom_sample(media, key, 600, true, &t1), 0);
    ASSERT_EQ(qt_add_atom_sample(media, overrides, 300, false, &t2), 0);
    EXPECT_EQ(t1, 0);
    EXPECT_EQ(t2, 600);
    ASSERT_EQ(qt_insert_out_media(track, 0, 0, 900), 0);
    ASSERT_EQ(qt_end_out_media_edits(media), 0);
    ASSERT_EQ(qt_add_out_movie_resource(movie), 0);
    qt_dispose_out_movie(movie);

    EXPECT_EQ(mf::probe(path, "-show_entries stream=codec_type,codec_tag_string,nb_frames -of csv=p=0"),
              "data,sprt,2\n");
    EXPECT_EQ(mf::probe(path, "-show_entries packet=pts,duration -of csv=p=0"), "0,600\n600,300\n");
    // ffmpeg marks every packet of a data stream as a key; the sync table says which is one.
    const std::vector<uint8_t> file = zt::read_file(path);
    const std::string text(file.begin(), file.end());
    const size_t stss = text.find("stss");
    ASSERT_NE(stss, std::string::npos);
    EXPECT_EQ(get_be32(&file[stss + 8]), 1u);   // one entry
    EXPECT_EQ(get_be32(&file[stss + 12]), 1u);  // sample 1
    std::string copied;
    zt::run("ffmpeg -v error -i " + mf::q(path) + " -map 0:d -c copy -f data -", &copied);
    std::string written(*key.c, *key.c + tb_get_handle_size(key));
    written.append(*overrides.c, *overrides.c + tb_get_handle_size(overrides));
    EXPECT_EQ(copied, written);
}

// Each image's 'imda' is a picture ffmpeg decodes: a plain image to its picture (at 15 bits a
// pixel); an image over a white background is a difference from white, so after a white key
// frame it decodes to the same picture.
TEST(qt_sprite_movie, image_data_decodes_to_its_picture)
{
    zt::temp_dir dir;
    container images;
    const qt_drawn_picture picture = test_picture(2);
    qt_drawn_picture blank({0, 0, 30, 40});
    blank.erase_rect({0, 0, 30, 40}, white);
    ASSERT_EQ(qt_sprite_add_image(images, &picture, nullptr, 1, nullptr, nullptr), 0);
    ASSERT_EQ(qt_sprite_add_image(images, &blank, nullptr, 2, nullptr, nullptr), 0);
    ASSERT_EQ(qt_sprite_add_image(images, &picture, &white, 3, nullptr, nullptr), 0);
    const qt_atom imct = qt_find_child_by_index(
        images, qt_find_child_by_index(images, qt_atom_root, tb_fourcc("dflt"), 1, nullptr), tb_fourcc("imct"), 1,
        nullptr);
    auto imda = [&](int16_t id) {
        return data_of(images, qt_find_child_by_id(images, qt_find_child_by_id(images, imct, tb_fourcc("imag"), id, nullptr),
                                                   tb_fourcc("imda"), 1, nullptr));
    };
    // The picture as ffmpeg gives 15-bit pixels back as 24 bits.
    qt_rect frame{0, 0, 30, 40};
    qt_gworld world = nullptr;
    ASSERT_EQ(qt_new_gworld(&world, 32, &frame, nullptr, 0), 0);
    ASSERT_EQ(picture.draw(world, frame), 0);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = qt_gworld_base(world) + y * qt_gworld_row_bytes(world) + x * 4;
            for (int c = 1; c <= 3; ++c) expected.push_back(uint8_t(((p[c] >> 3) << 3) | (p[c] >> 5)));
        }
    }
    qt_dispose_gworld(world);
    auto decode = [&](const std::vector<std::vector<uint8_t>>& samples) {
        const zt::fs::path path = dir / "image.mov";
        qt_out_movie movie = nullptr;
        EXPECT_EQ(qt_create_out_movie(path.c_str(), 600, &movie), 0);
        qt_out_track track = qt_new_out_track(movie, 40u << 16, 30u << 16, 0);
        EXPECT_EQ(qt_new_out_track_media(track, qt_video_type, 600), 0);
        EXPECT_EQ(qt_begin_out_media_edits(track), 0);
        for (const std::vector<uint8_t>& s : samples) {
            const uint32_t size = get_be32(s.data());
            const std::vector<uint8_t> description(s.begin(), s.begin() + size);
            EXPECT_EQ(qt_add_out_media_sample(track, s.data() + size, int32_t(s.size() - size), 60, description, 1, 0,
                                              nullptr),
                      0);
        }
        EXPECT_EQ(qt_insert_out_media(track, 0, 0, qt_out_media_duration(track)), 0);
        EXPECT_EQ(qt_end_out_media_edits(track), 0);
        EXPECT_EQ(qt_add_out_movie_resource(movie), 0);
        qt_dispose_out_movie(movie);
        std::vector<uint8_t> rgb = mf::ffmpeg_argb(dir, path);
        std::vector<uint8_t> last;
        for (size_t i = rgb.size() - 40 * 30 * 4; i < rgb.size(); i += 4) last.insert(last.end(), &rgb[i + 1], &rgb[i + 4]);
        return last;
    };
    EXPECT_EQ(decode({imda(1)}), expected);
    EXPECT_EQ(decode({imda(2), imda(3)}), expected);
}

}  // namespace TEST_FILE_NAMESPACE
