#include "framework/space_border_filter.h"

#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/space_frame.h"
#include "base/video_exception.h"

#include <cstring>

int32_t space_border_filter::space_border_config::write(std::ostream& stream) const
{
    stream << ' ' << border_mode << ' ';
    return 3;
}

int32_t space_border_filter::space_border_config::read(std::istream& stream)
{
    kx_config_read(stream, border_mode);
    return 3;
}

space_border_filter::space_border_filter(space_video* upstream) : space_source_filter(upstream)
{
}

space_border_filter::~space_border_filter()
{
    release_frame();
}

void space_border_filter::release_frame()
{
    delete own_frame;
    own_frame = nullptr;
}

void space_border_filter::init(const video_config* configuration)
{
    release_frame();
    space_source_filter::init(configuration);
    // A filter first initialised without settings works with its defaults.
    if (!config)
        config = get_config();
    border_config = dynamic_cast<space_border_config*>(config);
    if (!border_config)
        KX_THROW(video_exception, -50, "space_border_filter",
                 "space_border_filter::init: the configuration is not a border configuration");
    source_info = out_info;
    frame_insets insets;
    get_insets(insets);
    has_border = insets.horizontal() != 0 || insets.vertical() != 0;
    own_frame = frame_format::create_frame(source_info.type, source_info.width, source_info.height, insets);
    if (border_config->border_mode == border_mirror &&
        !(source_info.height > insets.top && source_info.height > insets.bottom && source_info.width > insets.left &&
          source_info.width > insets.right))
        border_config->border_mode = border_replicate;
}

namespace {

// Whether two frames hold their samples at the same places: the same geometry, margins and,
// layer by layer, subsampling, offset, row distance and sample step.
bool laid_out_alike(const space_frame_info& a, const space_frame_info& b)
{
    if (a.type != b.type || a.width != b.width || a.height != b.height || a.extra != b.extra || a.flags != b.flags ||
        a.data_size != b.data_size || !(a.insets == b.insets) || a.layers.size() != b.layers.size())
        return false;
    for (size_t i = 0; i < a.layers.size(); ++i) {
        const auto& x = a.layers[i];
        const auto& y = b.layers[i];
        if (x.h_sub != y.h_sub || x.v_sub != y.v_sub || x.offset != y.offset || x.row_bytes != y.row_bytes ||
            x.skip != y.skip)
            return false;
    }
    return true;
}

}  // namespace

void space_border_filter::get_frame(space_frame& frame)
{
    // A filter that passes its pictures on unchanged into a frame laid out as its own would
    // only copy them: the filter before it writes into that frame straight away (a chain's
    // last converter, to the format the chain already has, costs no copy of each picture).
    if (border_config->bypass && laid_out_alike(frame.get_info(), own_frame->get_info())) {
        upstream->get_frame(frame);
        return;
    }
    own_frame->set_frame_time(frame.get_time());
    upstream->get_frame(*own_frame);
    frame.set_frame_time(own_frame->get_time());
    frame.allocate(kx_alloc::get_current(), nullptr);
    if (!border_config->bypass) {
        pre_filter(frame, *own_frame);
        do_filter(frame, *own_frame);
    } else {
        space_frame::copy_from(frame, *own_frame, true);
    }
    own_frame->release();
}

void space_border_filter::prepare_frame(space_frame& frame)
{
    upstream->prepare_frame(*own_frame);
    frame.allocate(kx_alloc::get_current(), nullptr);
    own_frame->release();
}

void space_border_filter::pre_filter(space_frame& dst, space_frame& src)
{
    space_source_filter::pre_filter(dst, src);
    if (!has_border)
        return;
    if (border_config->border_mode == border_mirror)
        fill_border_mirror(*own_frame);
    else if (border_config->border_mode == border_constant)
        fill_border_constant(*own_frame);
    else
        fill_border_replicate(*own_frame);
}

namespace {

// The picture extent of a layer in its own samples: a subsampled layer of an odd-sized frame
// holds its last, partly covered sample too, as the frame lays the layer out.
struct layer_extent {
    int32_t w;
    int32_t h;
    int32_t skip;
    uint8_t** rows;
};

layer_extent extent(space_frame& frame, int32_t layer)
{
    const space_frame_info& info = frame.get_info();
    const auto& l = info.layers[static_cast<size_t>(layer)];
    return {(info.width + l.h_sub - 1) / l.h_sub, (info.height + l.v_sub - 1) / l.v_sub, l.skip, frame.get_rows(layer)};
}

}  // namespace

void space_border_filter::fill_border_constant(space_frame& frame)
{
    const frame_insets& in = frame.get_info().insets;
    for (int32_t layer = 0; layer < frame.get_info().get_layer_count(true); ++layer) {
        layer_extent e = extent(frame, layer);
        for (int32_t r = -in.top; r < 0; ++r)
            space_frame_fill_row(e.rows[r], 127, e.w * e.skip, e.skip);
        for (int32_t r = e.h; r < e.h + in.bottom; ++r)
            space_frame_fill_row(e.rows[r], 127, e.w * e.skip, e.skip);
        for (int32_t r = -in.top; r < e.h + in.bottom; ++r) {
            for (int32_t x = -in.left; x < 0; ++x)
                e.rows[r][x * e.skip] = 127;
            for (int32_t x = e.w; x < e.w + in.right; ++x)
                e.rows[r][x * e.skip] = 127;
        }
    }
}

void space_border_filter::fill_border_replicate(space_frame& frame)
{
    const frame_insets& in = frame.get_info().insets;
    for (int32_t layer = 0; layer < frame.get_info().get_layer_count(true); ++layer) {
        layer_extent e = extent(frame, layer);
        if (e.w <= 0 || e.h <= 0)
            continue;
        for (int32_t r = -in.top; r < 0; ++r)
            for (int32_t x = 0; x < e.w; ++x)
                e.rows[r][x * e.skip] = e.rows[0][x * e.skip];
        for (int32_t r = e.h; r < e.h + in.bottom; ++r)
            for (int32_t x = 0; x < e.w; ++x)
                e.rows[r][x * e.skip] = e.rows[e.h - 1][x * e.skip];
        for (int32_t r = -in.top; r < e.h + in.bottom; ++r) {
            uint8_t first = e.rows[r][0];
            uint8_t last = e.rows[r][(e.w - 1) * e.skip];
            for (int32_t x = -in.left; x < 0; ++x)
                e.rows[r][x * e.skip] = first;
            for (int32_t x = e.w; x < e.w + in.right; ++x)
                e.rows[r][x * e.skip] = last;
        }
    }
}

// A layer whose picture is not larger than an inset (a subsampled layer of a small frame) is
// filled by replication: mirroring it would read outside the layer.
void space_border_filter::fill_border_mirror(space_frame& frame)
{
    const frame_insets& in = frame.get_info().insets;
    for (int32_t layer = 0; layer < frame.get_info().get_layer_count(true); ++layer) {
        layer_extent e = extent(frame, layer);
        if (e.w <= 0 || e.h <= 0)
            continue;
        bool fits = e.h > in.top && e.h >= in.bottom && e.w > in.left && e.w >= in.right;
        for (int32_t k = 1; k <= in.top; ++k)
            for (int32_t x = 0; x < e.w; ++x)
                e.rows[-k][x * e.skip] = e.rows[fits ? k : 0][x * e.skip];
        for (int32_t k = 1; k <= in.bottom; ++k)
            for (int32_t x = 0; x < e.w; ++x)
                e.rows[e.h - 1 + k][x * e.skip] = e.rows[fits ? e.h - k : e.h - 1][x * e.skip];
        for (int32_t r = -in.top; r < e.h + in.bottom; ++r) {
            uint8_t* row = e.rows[r];
            for (int32_t k = 1; k <= in.left; ++k)
                row[-k * e.skip] = row[(fits ? k : 0) * e.skip];
            for (int32_t k = 1; k <= in.right; ++k)
                row[(e.w - 1 + k) * e.skip] = row[(fits ? e.w - k : e.w - 1) * e.skip];
        }
    }
}
