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
#include "platform/quicktime/qt_compress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr int16_t bar_height = qt_movie_controller::bar_height;
constexpr tb_ostype raw_type = tb_fourcc("raw ");

qt_rect to_qt(const kx_rect& r) { return {r.top, r.left, r.bottom, r.right}; }
kx_rect to_kx(const qt_rect& r) { return {r.top, r.left, r.bottom, r.right}; }

void offset(kx_rect& r, int32_t dh, int32_t dv)
{
    r.top = int16_t(r.top + dv);
    r.bottom = int16_t(r.bottom + dv);
    r.left = int16_t(r.left + dh);
    r.right = int16_t(r.right + dh);
}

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

pixeltools_media_view::pixeltools_media_view(kx_source* source) : media_view(source)
{
    kx_rect bounds;
    if (source)
        source->get_bounds(bounds);
    const int32_t height = int32_t(bounds.bottom) - bounds.top, width = int32_t(bounds.right) - bounds.left;
    natural_aspect = height > 0 && width > 0 ? double(height) / width : 1.0;
}

pixeltools_media_view::~pixeltools_media_view() { close_movie(); }

bool pixeltools_media_view::has_video() const { return reader && reader->info.video_kind != 0; }

// The timeline's axis: one sample a source picture (one a second without video), the first
// picture's sample left out, as the movie file holds it.
qt_mc_movie pixeltools_media_view::timeline() const
{
    qt_mc_movie m;
    if (!reader)
        return m;
    m.time_scale = reader->time_scale;
    int32_t count = 0;
    if (has_video()) {
        m.sample_duration = reader->get_frame_duration();
        count = reader->time_to_frame(reader->last_time, 0);
    } else {
        m.sample_duration = reader->time_scale;
        count = reader->time_scale > 0 ? reader->last_time / reader->time_scale : 0;
    }
    m.duration = count > 1 ? int32_t(std::min<int64_t>(int64_t(count - 1) * m.sample_duration, INT32_MAX)) : 0;
    m.box = movie_box;
    return m;
}

void pixeltools_media_view::init(port window, int32_t min_width)
{
    media_view::init(window, min_width);
    reader = source ? dynamic_cast<pixeltools_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        return;
    // Each view its own timeline file, made by exclusive creation in this run's folder.
    const std::string folder = mpeg_env().temp_folder ? mpeg_env().temp_folder() : std::string();
    if (!folder.empty())
        temp_path = mpeg_ptools_unique_name(folder + "/", ".mov");
    qt_rect natural{0, 0, 1, 1};
    make_temp_movie(temp_path, &natural);
    natural_box = movie_box = natural;

    view_rect = to_kx(movie_box);
    offset(view_rect, -view_rect.left, -view_rect.top);
    if (view_rect.right == 0)
        view_rect.right = int16_t(min_width);
    else if (view_rect.right < min_width)
        offset(view_rect, (min_width - view_rect.right) / 2, 0);

    controller = std::make_unique<qt_movie_controller>(timeline(), natural);
    controller->set_port(static_cast<qt_gworld>(window));
    if (has_video()) {
        if (qt_new_gworld(&picture_world, 32, &natural, nullptr, 0) != 0)
            picture_world = nullptr;
        // The view draws the picture itself; the controller keeps to its bar.
        controller->set_attached(false);
        controller->movie_changed(timeline());
    }
    bool keys = true;
    controller->do_action(qt_mc_action_set_keys_enabled, &keys);
    controller->enable_editing(false);
    controller->set_drawing_complete(drawing_complete, this);
    controller->set_action_filter(action_filter, this);
    set_aspect_ratio(ratio);
    set_current_time(0);
}

void pixeltools_media_view::make_temp_movie(const std::string& path, qt_rect* natural)
{
    *natural = has_video() ? qt_rect{0, 0, int16_t(reader->info.height), int16_t(reader->info.width)} : qt_rect{0, 0, 1, 1};
    // Without a file the view still works from the same axis; only the file is missing.
    if (!path.empty() && qt_create_out_movie(path.c_str(), reader->time_scale, &movie) == 0) {
        movie_track = qt_new_out_track(movie, qt_fixed(qt_rect_width(*natural)) << 16,
                                       qt_fixed(qt_rect_height(*natural)) << 16, 0);
        if (movie_track && qt_new_out_track_media(movie_track, qt_video_type, reader->time_scale) == 0) {
            movie_media = qt_out_track_media(movie_track);
            add_timeline_samples(movie_media, movie_track);
        }
    }
    if (!has_video())
        *natural = {0, 0, 0, 0};
}

// count - 1 samples of one 1 x 1 picture, each a source picture long, then one edit over them.
void pixeltools_media_view::add_timeline_samples(qt_out_media media, qt_out_track track)
{
    qt_begin_out_media_edits(media);
    const qt_mc_movie axis = timeline();
    const std::vector<uint8_t> description = qt_make_image_description(raw_type, 1, 1, 32, "None", nullptr);
    const uint8_t pixel[4] = {0, 0, 0, 0};
    const int32_t samples = axis.sample_duration > 0 ? axis.duration / axis.sample_duration : 0;
    for (int32_t i = 0; i < samples; ++i)
        if (qt_add_out_media_sample(media, pixel, 4, axis.sample_duration, description, 1, 0, nullptr) != 0)
            break;
    if (qt_out_media_duration(media) > 0)
        qt_insert_out_media(track, 0, 0, qt_out_media_duration(media));
    qt_end_out_media_edits(media);
}

int32_t pixeltools_media_view::get_current_time()
{
    return controller ? controller->get_current_time(nullptr) : 0;
}

int32_t pixeltools_media_view::get_time_scale() { return reader ? reader->time_scale : 600; }

void pixeltools_media_view::set_current_time(int32_t time)
{
    // While the source is encoding, its reader belongs to the encoder.
    if (!source || source->get_state() == kx_source::initialized || !reader || !controller)
        return;
    time = std::clamp(time, 0, std::max(reader->last_time, 0));
    if (has_video() && picture_world) {
        reader->open(pixeltools_rdr::open_video);
        reader_closer closer{reader};
        reader->vgoto(time, false);
        decode_to_world(picture_world);
    }
    qt_time_record at{time, get_time_scale(), nullptr};
    controller->do_action(qt_mc_action_go_to_time, &at);
    draw();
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
    rgba->allocate(nullptr, nullptr);
    converter->get_frame(*rgba);
    qt_image_copy_frame_to_gworld(world, *rgba);
}

void pixeltools_media_view::set_window(port w)
{
    media_view::set_window(w);
    if (controller)
        controller->set_port(static_cast<qt_gworld>(w));
}

void pixeltools_media_view::draw()
{
    if (!controller)
        return;
    controller->draw(static_cast<qt_gworld>(window));
    draw_picture();
}

void pixeltools_media_view::draw_picture()
{
    if (!controller || !attached || !has_video() || !picture_world)
        return;
    // The window's port as it is now: the window layer makes a new one when the window
    // changes size and frees the old one.
    qt_gworld to = static_cast<qt_gworld>(window);
    if (!to || qt_empty_rect(to_qt(picture_area)))
        return;
    qt_copy_bits(picture_world, to, qt_gworld_bounds(picture_world), to_qt(picture_area), qt_dither_copy);
}

void pixeltools_media_view::set_aspect_ratio(const aspect_ratio& r)
{
    media_view::set_aspect_ratio(r);
    if (!controller)
        return;
    const kx_rect at = get_rect();
    qt_rect b = movie_box;
    int32_t w = qt_rect_width(b), h = qt_rect_height(b);
    if (w <= 0 || h <= 0)
        return;
    const double current = double(h) / w;
    double target = natural_aspect;
    if (r.type != ASPECT_SQUARE_PIXELS) {
        const double x = r.x_fd / 10000.0, y = r.y_fd / 10000.0;
        if (x <= 0 || y <= 0)
            return;
        target = double(float(y) / float(x));
    }
    if (std::fabs(current - target) < 1e-10)
        return;
    const double n = natural_aspect;
    if (current > n) {
        w = int32_t(h / n + 0.5);
        b.right = int16_t(b.left + w);
    } else if (current < n) {
        h = int32_t(w * n + 0.5);
        b.bottom = int16_t(b.top + h);
    }
    if (target > n) {
        w = int32_t(h / target + 0.5);
        b.right = int16_t(b.left + w);
    } else if (target < n) {
        h = int32_t(w * target + 0.5);
        b.bottom = int16_t(b.top + h);
    }
    // The movie is drawn from its natural box into this one.
    movie_box = {natural_box.top, natural_box.left, int16_t(natural_box.top + qt_rect_height(b)),
                 int16_t(natural_box.left + qt_rect_width(b))};
    controller->movie_changed(timeline());
    kx_rect next = to_kx(movie_box);
    offset(next, at.left - next.left, at.top - next.top);
    next.bottom = int16_t(next.bottom + bar_height);
    set_rect(next);
    draw();
}

void pixeltools_media_view::set_range(int32_t start, int32_t duration)
{
    if (!controller || !source)
        return;
    const uint32_t end = uint32_t(source->get_duration());
    if (uint32_t(start) + uint32_t(duration) > end)
        duration = int32_t(end - uint32_t(start));
    const int32_t scale = controller->get_movie().time_scale;
    qt_time_record begin{start, scale, nullptr};
    qt_time_record length{duration, scale, nullptr};
    controller->do_action(qt_mc_action_set_selection_begin, &begin);
    controller->do_action(qt_mc_action_set_selection_duration, &length);
}

void pixeltools_media_view::set_play_selection(bool flag)
{
    if (controller)
        controller->do_action(qt_mc_action_set_play_selection, &flag);
}

void pixeltools_media_view::activate()
{
    if (attached && controller)
        controller->activate(static_cast<qt_gworld>(window), true);
}

void pixeltools_media_view::deactivate()
{
    if (controller)
        controller->activate(static_cast<qt_gworld>(window), false);
}

bool pixeltools_media_view::handle_event(event what)
{
    if (!controller || !what)
        return false;
    return controller->is_player_event(*static_cast<const qt_event*>(what)) == 1;
}

void pixeltools_media_view::idle()
{
    if (controller)
        controller->idle();
}

void pixeltools_media_view::set_rect(const kx_rect& r)
{
    view_rect = r;
    qt_rect bar{int16_t(r.bottom - bar_height), r.left, r.bottom, r.right};
    if (!attached || !controller)
        return;
    // A source without video shows the bar alone.
    if (!has_video() && int32_t(r.bottom) - r.top > bar_height + 1) {
        view_rect.bottom = int16_t(view_rect.top + bar_height);
        bar = {view_rect.top, view_rect.left, int16_t(view_rect.top + bar_height), view_rect.right};
    }
    controller->set_bounds_rect(bar);
    qt_rect slider{0, 0, 0, 0};
    controller->do_action(qt_mc_action_get_time_slider_rect, &slider);
    slider_rect = to_kx(slider);
    picture_area = has_video() ? kx_rect{r.top, r.left, int16_t(r.bottom - bar_height), r.right} : kx_rect{};
}

kx_rect pixeltools_media_view::get_bar_rect()
{
    bar_rect = view_rect;
    bar_rect.top = int16_t(bar_rect.bottom - bar_height);
    return bar_rect;
}

kx_rect pixeltools_media_view::get_picture_rect(port* w)
{
    picture_rect = view_rect;
    picture_rect.bottom = int16_t(picture_rect.bottom - bar_height);
    if (w)
        *w = window;
    return picture_rect;
}

// Clicks in the picture go to the window's click handler, unless the option key is held, the
// window is behind another or there is no picture; play is swallowed.
bool pixeltools_media_view::action_filter(qt_movie_controller*, int16_t action, void* parameter, void* ref)
{
    auto* view = static_cast<pixeltools_media_view*>(ref);
    if (action == qt_mc_action_play)
        return true;
    if (action != qt_mc_action_mouse_down || !parameter)
        return false;
    auto* e = static_cast<qt_event*>(parameter);
    const bool in_front = mpeg_env().front_window ? mpeg_env().front_window() == view->window : true;
    const bool has_picture = view->source && view->source->get_track_of_type(kx_track::video, true, 0) != nullptr;
    if ((e->modifiers & qt_modifier_option) || !in_front || !has_picture)
        return false;
    qt_rect picture = to_qt(view->view_rect);
    picture.bottom = int16_t(picture.bottom - (view->slider_rect.bottom - view->slider_rect.top));
    if (!qt_point_in_rect(e->where, picture) || !view->click_proc)
        return false;
    view->click_proc(view->window, e);
    return true;
}

void pixeltools_media_view::drawing_complete(void* ref)
{
    auto* view = static_cast<pixeltools_media_view*>(ref);
    if (!view->attached || !view->controller)
        return;
    view->set_current_time(view->controller->get_current_time(nullptr));
    if (view->time_proc)
        view->time_proc();
}

void pixeltools_media_view::close_movie()
{
    if (controller) {
        qt_fixed stop = 0;
        controller->do_action(qt_mc_action_play, &stop);
        controller.reset();
    }
    if (movie) {
        qt_add_out_movie_resource(movie);
        qt_dispose_out_movie(movie);
    }
    // The timeline lives only as long as the view.
    if (!temp_path.empty())
        std::remove(temp_path.c_str());
    temp_path.clear();
    if (picture_world)
        qt_dispose_gworld(picture_world);
    picture_world = nullptr;
    movie = nullptr;
    movie_track = nullptr;
    movie_media = nullptr;
}
