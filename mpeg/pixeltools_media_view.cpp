/*
 * Lets the user move through an MPEG source by pairing a placeholder timeline with pictures
 * decoded on demand. The init call borrows the source's reader and starts the placeholder from the
 * shape computed here. Each time change then decodes one picture into the placeholder's picture
 * world before the position is shown. The reader belongs to the source and is open only during a
 * decode; without one the view stays idle.
 */
#include "mpeg/pixeltools_media_view.h"

#include "base/kx_exception.h"
#include "filters/color_converter_filter.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_source.h"
#include "framework/qt_image_util.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/still_filter.h"
#include "framework/yuv21_frame.h"
#include "framework/yuv22_frame.h"
#include "mpeg/mpeg_env.h"
#include "mpeg/mpeg_ptools.h"
#include "mpeg/pixeltools_rdr.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Closes the reader however the decoding ends.
struct reader_closer {
    pixeltools_rdr* reader;
    ~reader_closer() { reader->close(); }
};

[[noreturn]] void out_of_memory()
{
    throw kx_exception(-108, -1, "pixeltools_file_source::make_preview_frame: operator new failed.",
                       kx_string(__FILE__), __LINE__);
}

}  // namespace

pixeltools_media_view::pixeltools_media_view(kx_source* source)
    : placeholder_media_view(source, placeholder_rules{.plays = false,
                                                       .takes_clicks_without_handler = false,
                                                       .unit_box_without_picture = false})
{
}

pixeltools_media_view::~pixeltools_media_view() { release_placeholder(); }

bool pixeltools_media_view::has_video() const { return reader && reader->info.video_kind != 0; }

// The timeline's axis: one sample a source picture (one a second without video), the first
// picture's sample left out, as the movie file holds it.
placeholder_media_view::placeholder_shape pixeltools_media_view::timeline() const
{
    placeholder_shape m;
    m.time_scale = reader->time_scale;
    int32_t count = 0;
    if (has_video()) {
        m.sample_duration = reader->get_frame_duration();
        count = reader->time_to_frame(reader->last_time, 0);
        m.width = int16_t(reader->info.width);
        m.height = int16_t(reader->info.height);
    } else {
        // Without video, one sample lasts one second and the width and height keep the shape's
        // defaults. At scale 600 a last time of 6000 counts 10, which leaves 9 samples and a
        // duration of 5400.
        m.sample_duration = reader->time_scale;
        count = reader->time_scale > 0 ? reader->last_time / reader->time_scale : 0;
    }
    // The product is formed in 64 bits and held to the 32-bit maximum. A count of 0 or 1 leaves
    // nothing after the first picture is dropped, so the duration is 0.
    m.duration = count > 1 ? int32_t(std::min<int64_t>(int64_t(count - 1) * m.sample_duration, INT32_MAX)) : 0;
    // Derived from the duration rather than the count, so the two still agree when the duration
    // was cut. A sample duration of 0 must not reach the division.
    m.samples = m.sample_duration > 0 ? m.duration / m.sample_duration : 0;
    return m;
}

void pixeltools_media_view::init(port window, int32_t min_width)
{
    media_view::init(window, min_width);
    // A source with another kind of reader leaves this null, and no placeholder is started.
    reader = source ? dynamic_cast<pixeltools_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        return;
    // Each view its own timeline file, made by exclusive creation in this run's folder.
    const std::string folder = mpeg_env().temp_folder ? mpeg_env().temp_folder() : std::string();
    start_placeholder(timeline(), folder.empty() ? std::string() : mpeg_ptools_unique_name(folder + "/", ".mov"),
                      min_width);
}

int32_t pixeltools_media_view::get_time_scale() { return reader ? reader->time_scale : 600; }

void pixeltools_media_view::set_current_time(int32_t time)
{
    // While the source is encoding, its reader belongs to the encoder.
    if (!source || source->get_state() == kx_source::initialized || !reader || !ready())
        return;
    // The inner max keeps the upper bound from falling below 0, since std::clamp requires ordered
    // bounds.
    time = std::clamp(time, 0, std::max(reader->last_time, 0));
    if (has_picture() && picture_world) {
        reader->open(pixeltools_rdr::open_video);
        // Declared after the open, so it closes only a reader whose open succeeded, and it does so
        // before the position is shown.
        reader_closer closer{reader};
        reader->vgoto(time, false);
        decode_to_world(picture_world);
    }
    // Runs without a picture too, so a file with sound alone still moves along its timeline.
    show_time(time);
}

void pixeltools_media_view::decode_to_world(qt_gworld world)
{
    const pt_stream_info& info = reader->info;
    const uint32_t yuv_type = info.chroma_format == 2 ? yuv21_frame::get_type() : yuv22_frame::get_type();
    std::unique_ptr<space_frame> yuv;
    std::unique_ptr<space_frame> rgba;
    try {
        yuv.reset(frame_format::create_frame(yuv_type, info.width, info.height, frame_insets(0)));
        rgba.reset(frame_format::create_frame(rgba_frame::get_type(), info.width, info.height, frame_insets(0)));
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    yuv->allocate(nullptr, nullptr);
    reader->fill_frame(*yuv);
    // Declaration order matters: locals are destroyed in reverse, so the converter goes before the
    // still filter it reads from, and both go before the frames.
    std::unique_ptr<still_filter> still;
    std::unique_ptr<color_converter_filter> converter;
    std::unique_ptr<color_converter_filter::color_converter_config> config;
    try {
        config = std::make_unique<color_converter_filter::color_converter_config>(int32_t(rgba_frame::get_type()));
        still = std::make_unique<still_filter>(yuv.get());
        converter = std::make_unique<color_converter_filter>(still.get());
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    still->init(nullptr);
    converter->init(config.get());
    // The RGBA frame gets its buffer only now, once the converter that fills it is set up.
    rgba->allocate(nullptr, nullptr);
    converter->get_frame(*rgba);
    qt_image_copy_frame_to_gworld(world, *rgba);
}

void pixeltools_media_view::set_range(int32_t start, int32_t duration)
{
    if (!ready() || !source)
        return;
    const uint32_t end = uint32_t(source->get_duration());
    // A range running past the end is shortened: start 800 with duration 400 in a source of 1000
    // becomes 200. The sum is unsigned because two large positive 32-bit values could overflow a
    // signed one.
    if (uint32_t(start) + uint32_t(duration) > end)
        duration = int32_t(end - uint32_t(start));
    select(start, duration);
}

bool pixeltools_media_view::in_front() const
{
    // Without the hook the view counts as being in front.
    return mpeg_env().front_window ? mpeg_env().front_window() == window : true;
}
