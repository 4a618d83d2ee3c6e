/*
 * Converts whole pictures between planar RGB and planar YUV with libswscale. Creation fixes both
 * formats, both sizes and the filter in one context, which can then be run for any number of
 * pictures until it is disposed of. Each run only rearranges plane pointers into the scaler's
 * order, so no pixels are copied beforehand.
 */
#include "platform/quicktime/qt_sws.h"

extern "C" {
#include <libswscale/swscale.h>
}

struct qt_sws_rec {
    SwsContext* context = nullptr;
    bool src_rgb = false;
    bool dst_rgb = false;
    int src_height = 0;
};

namespace {

bool format_of(tb_ostype code, AVPixelFormat* out, bool* rgb)
{
    if (code == tb_fourcc("RGB ")) {
        *out = AV_PIX_FMT_GBRP;
        *rgb = true;
        return true;
    }
    if (code == tb_fourcc("Y22 ")) {
        *out = AV_PIX_FMT_YUVJ420P;
        *rgb = false;
        return true;
    }
    return false;
}

// Our planes are R, G, B; the platform's planar RGB is G, B, R.
void order(bool rgb, const uint8_t* const in[3], const int32_t in_stride[3], const uint8_t* out[3], int out_stride[3])
{
    // For RGB, slot 0 takes our plane 1 (G), slot 1 plane 2 (B) and slot 2 plane 0 (R). YUV planes
    // pass through in place.
    const int map[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        int from = rgb ? map[i] : i;
        out[i] = in[from];
        out_stride[i] = in_stride[from];
    }
}

}  // namespace

qt_sws qt_sws_create(int32_t sw, int32_t sh, tb_ostype sf, int32_t dw, int32_t dh, tb_ostype df, int32_t taps)
{
    AVPixelFormat src_fmt;
    AVPixelFormat dst_fmt;
    auto* rec = new qt_sws_rec;
    // format_of writes the RGB flags straight into `rec`, so it is allocated before the checks and
    // freed when one refuses.
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || !format_of(sf, &src_fmt, &rec->src_rgb) ||
        !format_of(df, &dst_fmt, &rec->dst_rgb)) {
        delete rec;
        return nullptr;
    }
    double param[2] = {static_cast<double>(taps), 0};
    rec->context = sws_getContext(sw, sh, src_fmt, dw, dh, dst_fmt, SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                  nullptr, nullptr, param);
    rec->src_height = sh;
    if (!rec->context) {
        delete rec;
        return nullptr;
    }
    return rec;
}

int16_t qt_sws_run(qt_sws sws, const uint8_t* const src[3], const int32_t src_stride[3], uint8_t* const dst[3],
                   const int32_t dst_stride[3])
{
    if (!sws)
        return -50;
    const uint8_t* in[3];
    int in_stride[3];
    order(sws->src_rgb, src, src_stride, in, in_stride);
    const uint8_t* out_c[3];
    int out_stride[3];
    // The same reordering serves the destination, since only pointers move. The const it adds is
    // cast away below; the caller's planes were writable to begin with.
    order(sws->dst_rgb, dst, dst_stride, out_c, out_stride);
    uint8_t* out[3] = {const_cast<uint8_t*>(out_c[0]), const_cast<uint8_t*>(out_c[1]), const_cast<uint8_t*>(out_c[2])};
    // The scaler takes four planes; there is no alpha here, so the last is null with stride 0.
    const uint8_t* in4[4] = {in[0], in[1], in[2], nullptr};
    int in_stride4[4] = {in_stride[0], in_stride[1], in_stride[2], 0};
    uint8_t* out4[4] = {out[0], out[1], out[2], nullptr};
    int out_stride4[4] = {out_stride[0], out_stride[1], out_stride[2], 0};
    // The source goes in as a single slice from row 0, and the result is the number of rows
    // written; none, or a negative error, becomes -50.
    int height = sws_scale(sws->context, in4, in_stride4, 0, sws->src_height, out4, out_stride4);
    return height > 0 ? 0 : -50;
}

void qt_sws_dispose(qt_sws sws)
{
    if (!sws)
        return;
    sws_freeContext(sws->context);
    delete sws;
}
