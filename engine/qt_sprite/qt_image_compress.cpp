/*
 * Renders a drawing into an offscreen buffer and compresses it into a description handle and a
 * data handle. The drawing procedure is called in a fixed sequence: begin, bounds, image, then
 * end, which is sent even after a failure. With a background colour, a plain frame goes through
 * the compression sequence first and the drawn frame second. The sprite entry point at the bottom
 * copies the result into a sample and releases both handles.
 */
#include "engine/qt_sprite/qt_image_compress.h"

#include "engine/qt_sprite/qt_image_desc.h"
#include "platform/quicktime/qt_compress.h"

#include <cstring>
#include <vector>

namespace {

constexpr tb_ostype animation = tb_fourcc("rle ");
constexpr int16_t image_depth = 16;
constexpr int32_t lossless = 1024;
constexpr int32_t key_frame_rate = 2;

// What one compression holds until it ends: given back whatever happens.
struct compression {
    qt_gworld saved_port = nullptr;
    qt_gworld image = nullptr;
    qt_image_sequence sequence = nullptr;
    // Runs on every way out. The sequence ends before its source buffer is disposed, and the saved
    // port comes back last because erasing made the buffer the current port. After an early
    // failure the sequence or image is still null here.
    ~compression()
    {
        qt_compress_sequence_end(sequence);
        qt_dispose_gworld(image);
        qt_set_gworld(saved_port);
    }
};

// Leaves the given world as the current port; the compression destructor undoes that. With a null
// color the port's present back colour is used.
void erase(qt_gworld world, const qt_rect& bounds, const qt_rgb_color* color)
{
    qt_set_gworld(world);
    if (color) qt_rgb_back_color(*color);
    qt_erase_rect(bounds);
}

tb_handle new_handle_of(const uint8_t* bytes, size_t size)
{
    // A size of 0 gives an empty handle, not null; null means that the allocation failed.
    tb_handle h = tb_new_handle(int32_t(size));
    if (h && size) std::memcpy(*h, bytes, size);
    return h;
}

int16_t compress(compression& c, const qt_draw_proc draw, void* reference, const qt_rect& bounds,
                 const qt_rgb_color* background, std::vector<uint8_t>* out)
{
    const qt_rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
    // Moves the bounds to the origin: top 20, left 10, bottom 52, right 74 becomes {0, 0, 32, 64}.
    qt_rect frame{0, 0, int16_t(qt_rect_height(bounds)), int16_t(qt_rect_width(bounds))};
    if (int16_t rc = qt_new_gworld(&c.image, 32, &frame, nullptr, 0)) return rc;
    erase(c.image, frame, background ? background : &white);
    if (int16_t rc = qt_compress_sequence_begin(&c.sequence, animation, qt_rect_width(frame), qt_rect_height(frame),
                                                image_depth, lossless, lossless, key_frame_rate, nullptr))
        return rc;
    // An image equal to its background is still a (skip-only) frame, never an empty one.
    if (int16_t rc = qt_compress_sequence_keep_unchanged(c.sequence, true)) return rc;
    bool key = false;
    // The plain background is the frame that the drawn one is then compared with, which is how its
    // pixels drop out of the result.
    if (background) {
        if (int16_t rc = qt_compress_sequence_frame(c.sequence, c.image, false, out, &key)) return rc;
        erase(c.image, frame, background);
    }
    // The procedure receives a writable rectangle, so it gets a copy.
    qt_rect place = frame;
    if (int16_t rc = draw(qt_draw_image, &place, c.image, qt_draw_source_image, reference)) return rc;
    return qt_compress_sequence_frame(c.sequence, c.image, false, out, &key);
}

}  // namespace

int16_t qt_image_compress_drawing(qt_draw_proc draw, void* reference, bool mask, const qt_rgb_color* background,
                                  const void* mask_region, tb_handle* description, tb_handle* data)
{
    if (!draw || !description || !data) return -50;
    *description = nullptr;
    *data = nullptr;
    // Refused only after both outputs were cleared, so the caller can dispose of them without
    // checking the result.
    if (mask || mask_region) return -50;
    compression c;
    // Saved before the first callback, since the procedure may change the port.
    c.saved_port = qt_get_gworld();
    int16_t rc = draw(qt_draw_begin, nullptr, nullptr, 0, reference);
    qt_rect bounds{0, 0, 0, 0};
    if (rc == 0) rc = draw(qt_draw_bounds, &bounds, nullptr, 0, reference);
    if (rc == 0 && qt_empty_rect(bounds)) rc = -50;
    std::vector<uint8_t> bytes;
    if (rc == 0) rc = compress(c, draw, reference, bounds, background, &bytes);
    if (rc == 0) {
        // This refers to storage reached through the sequence, so it is copied into a handle while
        // c is still alive.
        const std::vector<uint8_t>& stored = qt_sequence_image_description(c.sequence);
        *description = new_handle_of(stored.data(), stored.size());
        *data = new_handle_of(bytes.data(), bytes.size());
        if (!*description || !*data) rc = -108;
        if (rc == 0) rc = qt_image_desc_to_native(*description);
    }
    // Sent even when begin itself failed, so the procedure can release what it holds; 'err ' marks
    // a failure. The value returned here is ignored.
    draw(qt_draw_end, nullptr, nullptr, rc != 0 ? tb_fourcc("err ") : 0, reference);
    if (rc != 0) {
        // One handle may exist when the other could not be allocated, so both are released.
        tb_dispose_handle(*description);
        tb_dispose_handle(*data);
        *description = nullptr;
        *data = nullptr;
    }
    return rc;
}

int16_t qt_image_compress_picture(const qt_drawn_picture* picture, const qt_rgb_color* background,
                                  const void* mask_region, tb_handle* description, tb_handle* data)
{
    // The cast only fits the reference type: the procedure reads the picture through a const
    // pointer. A non-null region also sets the mask flag and is refused with -50.
    return qt_image_compress_drawing(qt_picture_draw_proc, const_cast<qt_drawn_picture*>(picture),
                                     mask_region != nullptr, background, mask_region, description, data);
}

int16_t qt_picture_draw_proc(int16_t message, qt_rect* rect, qt_gworld offscreen, tb_ostype kind, void* reference)
{
    const auto* picture = static_cast<const qt_drawn_picture*>(reference);
    switch (message) {
    case qt_draw_begin:
    case qt_draw_end: return 0;
    case qt_draw_bounds: {
        if (!picture || !rect) return -50;
        // A frame of top 5, left 10, bottom 45, right 110 is reported as {0, 0, 40, 100}; the
        // picture's own draw maps the frame's corner back.
        const qt_rect& f = picture->frame();
        *rect = {0, 0, int16_t(f.bottom - f.top), int16_t(f.right - f.left)};
        return 0;
    }
    case qt_draw_image:
        if (!picture || !rect) return -50;
        // Other source kinds succeed without drawing anything.
        return kind == qt_draw_source_image ? picture->draw(offscreen, *rect) : 0;
    default: return -1;
    }
}

int16_t qt_sprite_add_image(qt_atom_container sample, const qt_drawn_picture* picture,
                            const qt_rgb_color* background, int16_t image_id, const int32_t* registration,
                            const uint8_t* name)
{
    tb_handle description = nullptr, data = nullptr;
    int16_t rc = qt_image_compress_picture(picture, background, nullptr, &description, &data);
    if (rc == 0) {
        // Both handles are non-null once rc is 0, so data can be dereferenced here.
        rc = qt_sprite_add_image_data(sample, description, tb_get_handle_size(data),
                                      reinterpret_cast<const uint8_t*>(*data), image_id, registration, name);
    }
    // The sample holds its own copy by now, so both are released after success and failure alike.
    tb_dispose_handle(description);
    tb_dispose_handle(data);
    return rc;
}
