// What the engine, the batch and the windows ask of an item's source, and its preview
// picture. A preview picture is a memory block: 16-bit big-endian width and height, then the
// rows of 8-bit red, green and blue samples.
#include "engine/source/qv_sam_adapter.h"

#include "base/kx_require.h"
#include "base/text_res.h"
#include "framework/composite_source.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/qt_file_source.h"
#include "framework/qt_space_video.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/still_file_source.h"
#include "framework/time_audio.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

kx_rect win_process_picture_rect{0, 0, 60, 80};

namespace {

std::vector<qv_sam_source_class> g_classes;

constexpr const char unknown_text[] = "????";
constexpr int16_t stock_sound_only = 8103;
constexpr int16_t stock_no_picture = 8104;

int16_t class_kind(kx_source* source)
{
    // A class that answers -1 passes the question on, so the first other answer wins, 0 included.
    for (const qv_sam_source_class& c : g_classes)
        if (c.source_kind)
            if (int16_t kind = c.source_kind(source); kind != -1)
                return kind;
    return -1;
}

int16_t class_reader_text(kx_source* source)
{
    // Here 0 means no answer, unlike the -1 of class_kind, because 0 is not used as a text number.
    for (const qv_sam_source_class& c : g_classes)
        if (c.reader_text)
            if (int16_t text = c.reader_text(source))
                return text;
    return 0;
}

// A composite reads by the method of its first child with video.
int16_t composite_reader_text(composite_source& composite)
{
    // A child with video that no class has a text for is passed over, and the search goes on to
    // the next child.
    for (kx_source* child : composite.get_children())
        if (!child->get_source_config().tracks[kx_track::video].empty())
            if (int16_t text = class_reader_text(child))
                return text;
    return 0;
}

// The application's stock picture, detached from its file; null when the file lacks it.
tb_handle stock_picture(int16_t id)
{
    const int16_t saved = tb_res_current();
    if (app_res_file() > 0)
        tb_res_use(app_res_file());
    // The lookup covers the current resource file alone, so the application's file is made current
    // first and the former one is restored below on either outcome. Detaching leaves the handle
    // with the caller, independent of the resource file.
    tb_handle picture = app_res_file() > 0 ? tb_get1_resource(tb_fourcc("PICT"), id) : nullptr;
    if (picture)
        tb_detach_resource(picture);
    tb_res_use(saved);
    return picture;
}

}  // namespace

void qv_sam_install_source_class(const qv_sam_source_class& source_class)
{
    // Classes registered earlier are asked first, and nothing filters out duplicates.
    g_classes.push_back(source_class);
}

int32_t qv_sam_source_class_count()
{
    return int32_t(g_classes.size());
}

int16_t qv_sam_adapter::get_source_kind()
{
    if (!source)
        return -1;
    // The two built-in types are tested before the list, so a registered class cannot change their
    // kinds of 1 and 2.
    if (dynamic_cast<qt_file_source*>(source))
        return 1;
    if (dynamic_cast<still_file_source*>(source))
        return 2;
    return class_kind(source);
}

const char* qv_sam_adapter::get_reader_name()
{
    if (!source)
        return unknown_text;
    if (dynamic_cast<qt_file_source*>(source))
        return text_res_get(26000);
    // A still file has no branch of its own here. It gets a name only if a registered class
    // supplies one.
    if (int16_t text = class_reader_text(source))
        return text_res_get(text);
    if (auto* composite = dynamic_cast<composite_source*>(source))
        if (int16_t text = composite_reader_text(*composite))
            return text_res_get(text);
    return unknown_text;
}

int16_t qv_sam_adapter::get_input_kind()
{
    if (!source)
        return 0;
    return qv_sam_is_bridge_fsspec(file_spec) ? 2 : 1;
}

void qv_sam_adapter::get_source_name(char* out)
{
    // The source must be set before this call; there is no fallback name.
    source->get_name(out);
}

const char* qv_sam_adapter::get_video_compression_name()
{
    return video_track ? video_track->get_compression_name() : unknown_text;
}

const char* qv_sam_adapter::get_audio_compression_name()
{
    return audio_track ? audio_track->get_compression_name() : unknown_text;
}

int32_t qv_sam_adapter::get_duration()
{
    return source ? source->get_duration() : 0;
}

int32_t qv_sam_adapter::get_timescale()
{
    return source ? source->get_timescale() : 0;
}

int32_t qv_sam_adapter::get_audio_rate()
{
    return audio_track ? audio_track->get_rate(0) : -1;
}

bool qv_sam_adapter::is_audio_stereo()
{
    return audio_track && audio_track->get_num_channels() == 2;
}

int16_t qv_sam_adapter::get_audio_sample_size()
{
    return audio_track ? audio_track->get_sample_size() : int16_t{-1};
}

bool qv_sam_adapter::is_widescreen()
{
    if (get_source_kind() != 1)
        return false;
    // The cast gives null for a missing track as well as for one of another type, and both count
    // as not widescreen.
    auto* video = dynamic_cast<qt_space_video*>(video_track);
    return video && video->is_dv_source() && video->is_widescreen_dv();
}

void qv_sam_adapter::get_bounds(kx_rect* out)
{
    // Without a source the caller's rectangle keeps its old contents, so it should be set
    // beforehand.
    if (source)
        source->get_bounds(*out);
}

bool qv_sam_adapter::get_interlaced(uint8_t* out)
{
    if (!dynamic_cast<qt_file_source*>(source))
        return false;
    auto* video = dynamic_cast<qt_space_video*>(video_track);
    bool interlaced = false;
    // False means unknown, not progressive, and leaves the output untouched. Only a true result
    // makes the written 0 or 1 meaningful.
    if (!video || !video->get_interlaced(&interlaced))
        return false;
    *out = interlaced ? 1 : 0;
    return true;
}

uint8_t qv_sam_adapter::get_preview_picture(tb_handle* picture)
{
    if (!source)
        return 0;
    // The size is worked out on a copy moved to the origin: edges 10 and 70 become 0 and 60. The
    // shared rectangle itself is not changed.
    kx_rect rect = win_process_picture_rect;
    rect.bottom = int16_t(rect.bottom - rect.top);
    rect.right = int16_t(rect.right - rect.left);
    rect.top = rect.left = 0;
    std::unique_ptr<space_frame> frame(
        frame_format::create_frame(rgba_frame::get_type(), rect.right, rect.bottom, frame_insets(0)));
    // Results 0 and 1 mean the frame holds a picture and also tell frame_to_picture how it was
    // drawn. Results 2 and 3 select a stock picture instead, and any other value leaves the
    // caller's picture alone.
    const int16_t r = source->make_poster_frame(*frame);
    if (r == 0 || r == 1)
        return frame_to_picture(r, picture, *frame, rect);
    if (r == 2) {
        *picture = stock_picture(stock_sound_only);
        return 3;
    }
    if (r == 3)
        *picture = stock_picture(stock_no_picture);
    return 0;
}

qv_sam_preview_services& qv_sam_preview()
{
    // Built on first use and returned by reference, so a make_preview installed through it is seen
    // by later previews.
    static qv_sam_preview_services services;
    return services;
}

uint8_t qv_sam_adapter::frame_to_picture(int16_t kind, tb_handle* picture, space_frame& frame, const kx_rect& rect)
{
    KX_REQUIRE(kind == 0 || kind == 1, "qv_sam_adapter_queries.cpp");
    const int32_t width = frame.get_info().width;
    const int32_t height = frame.get_info().height;
    // An empty frame, or one without rows for its first layer, yields 0 before the caller's
    // picture is touched.
    if (width <= 0 || height <= 0 || !frame.get_rows(0))
        return 0;
    if (qv_sam_preview().make_preview) {
        // Drawn into the rectangle: fitted to it; at its own size: fitted to the preview area.
        std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
        uint8_t* out = rgb.data();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int layer = 0; layer < 3; ++layer)
                    *out++ = frame.get_rows(layer)[y][x];
        const bool bounded = kind == 0;
        if (!qv_sam_preview().make_preview(rgb.data(), width, height, bounded ? rect.right - rect.left : 0,
                                           bounded ? rect.bottom - rect.top : 0, picture))
            return 0;
        return kind == 0 ? 1 : 4;
    }
    // Four bytes of header and three per pixel: an 80 by 60 frame takes 4 + 80 * 60 * 3 = 14404
    // bytes.
    tb_handle block = tb_new_handle(4 + width * height * 3);
    if (!block)
        throw std::bad_alloc();
    uint8_t* p = reinterpret_cast<uint8_t*>(*block);
    put_be16(p, uint16_t(width));
    put_be16(p + 2, uint16_t(height));
    p += 4;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int layer = 0; layer < 3; ++layer)
                *p++ = frame.get_rows(layer)[y][x];
    // The old picture is released only once the new block is filled, so a failed allocation leaves
    // it in place. The caller must pass null or a live handle.
    if (*picture)
        tb_dispose_handle(*picture);
    *picture = block;
    return kind == 0 ? 1 : 4;
}
