// Device contexts on the support library's surfaces, on Qt's painter.
#include "platform/support/support_dc.h"
#include "platform/support/support_surface_internal.h"

#include "platform/win/controls.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <vector>

// The drawing state of a context, saved and restored as a whole. Outside the anonymous
// namespace: the context, a type of the header's, holds it.
struct support_dc_state {
    QColor text{Qt::black};
    QColor back{Qt::white};
    bool transparent = false;
    // Borrowed, and also copied into saved states, so the font must outlive its use here. When
    // null, text is drawn in a fallback face but measuring reports failure.
    const support_font* font = nullptr;
    bool underline = false;
    QRect clip;  // empty: no clip set
    // Decides whether `clip` is applied at all; an empty `clip` with this set is a real, empty
    // clip and differs from having none.
    bool clipped = false;
};

namespace {

QColor colour_of(uint32_t rgb)
{
    // Takes 0xRRGGBB and ignores the top byte: 0x336699 gives 51, 102, 153.
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QColor colour_of(int32_t red, int32_t green, int32_t blue)
{
    // Clamped because QColor treats components outside 0..255 as an invalid colour; 300 becomes
    // 255.
    return QColor(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
}

}  // namespace

struct support_dc {
    // Borrowed: deleting the context leaves the surface alone, and the surface must outlive any
    // drawing through it.
    support_text_surface* surface = nullptr;
    support_dc_state state;
    // Level n, as returned by WINAPI_SaveDC, is held at index n - 1.
    std::vector<support_dc_state> saved;
};

namespace {

// A painter on the context's surface with its clip applied.
void paint_on(const support_dc* dc, QPainter* painter)
{
    // The painter belongs to the caller and ends when it goes out of scope. Qt allows one active
    // painter per image, so a drawing function must not call another one while its own painter is
    // open.
    painter->begin(&dc->surface->image);
    if (dc->state.clipped)
        painter->setClipRect(dc->state.clip);
}

QFont font_of(const support_dc* dc)
{
    // Works on a copy, so underlining here does not alter the font object shared with other
    // contexts.
    QFont f = dc->state.font ? dc->state.font->font : QFont("DejaVu Sans");
    f.setUnderline(dc->state.underline);
    return f;
}

QString text_of(const char* text, int32_t length)
{
    // `length` counts UTF-8 bytes, not characters, so "é" needs 2. No terminating zero is
    // required.
    return text && length > 0 ? QString::fromUtf8(text, length) : QString();
}

}  // namespace

support_dc* support_create_dc(support_text_surface* surface)
{
    if (!surface)
        return nullptr;
    auto* dc = new support_dc;
    dc->surface = surface;
    return dc;
}

void support_delete_dc(support_dc* dc)
{
    delete dc;
}

support_text_surface* support_dc_surface(const support_dc* dc)
{
    return dc ? dc->surface : nullptr;
}

support_font* support_create_font_face(const char* face, int32_t height, int32_t style)
{
    support_font* font = WINAPI_CreateFont(height, 0, style);
    // The height and style come from the created font; only its family is replaced, by whatever
    // the resolver returns for `face`.
    font->font.setFamily(QString::fromStdString(w32_font_resolve(face)));
    return font;
}

void WINAPI_SetTextColor(support_dc* dc, int32_t red, int32_t green, int32_t blue)
{
    if (dc)
        dc->state.text = colour_of(red, green, blue);
}

void WINAPI_SetBkColor(support_dc* dc, int32_t red, int32_t green, int32_t blue)
{
    if (dc)
        dc->state.back = colour_of(red, green, blue);
}

void WINAPI_SetBkMode(support_dc* dc, bool transparent)
{
    if (dc)
        dc->state.transparent = transparent;
}

void WINAPI_SetFontHDC(support_dc* dc, const support_font* font, bool underline)
{
    if (!dc)
        return;
    dc->state.font = font;
    dc->state.underline = underline;
}

void WINAPI_BareTextOutHDC(support_dc* dc, int32_t x, int32_t y, const char* text, int32_t length)
{
    if (!dc || !text || length <= 0)
        return;
    const QString s = text_of(text, length);
    const QFont f = font_of(dc);
    const QFontMetrics metrics(f);
    QPainter painter;
    paint_on(dc, &painter);
    // `y` is the baseline, so the background box starts one ascent above it: with ascent 12,
    // height 15 and y 100 it covers rows 88 to 102. It has to be filled before the text is drawn,
    // or it would cover the glyphs.
    if (!dc->state.transparent)
        painter.fillRect(QRect(x, y - metrics.ascent(), metrics.horizontalAdvance(s), metrics.height()),
                         dc->state.back);
    painter.setFont(f);
    painter.setPen(dc->state.text);
    painter.drawText(x, y, s);
}

bool WINAPI_GetTextExtentPoint32(const support_dc* dc, const char* text, int32_t length, int32_t* width,
                                 int32_t* height)
{
    // A font must have been selected; the drawing fallback is not measured. With a font set, empty
    // or null text still succeeds, giving width 0 and the font's full height.
    if (!dc || !dc->state.font)
        return false;
    const QFontMetrics metrics(font_of(dc));
    if (width)
        *width = metrics.horizontalAdvance(text_of(text, length));
    if (height)
        *height = metrics.height();
    return true;
}

void support_dc_font_metrics(const support_dc* dc, int32_t* ascent, int32_t* descent)
{
    const bool known = dc && dc->state.font;
    // The default font only lets the metrics object be built; without a selected font both results
    // are reported as 0.
    const QFontMetrics metrics(known ? font_of(dc) : QFont());
    if (ascent)
        *ascent = known ? metrics.ascent() : 0;
    if (descent)
        *descent = known ? metrics.descent() : 0;
}

void support_dc_fill_rect(support_dc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb)
{
    if (!dc || right <= left || bottom <= top)
        return;
    QPainter painter;
    paint_on(dc, &painter);
    // `right` and `bottom` are exclusive: left 2 and right 5 fill columns 2, 3 and 4.
    painter.fillRect(QRect(left, top, right - left, bottom - top), colour_of(rgb));
}

void WINAPI_Line(support_dc* dc, int32_t width, uint32_t rgb, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!dc)
        return;
    width = std::max(width, 1);
    // Upright and level lines are the pixel spans they cover (both ends, `width` pixels
    // thick from the line towards the bottom right), exactly; others go through the painter.
    if (x1 == x2 || y1 == y2) {
        // The rectangle's far edges are exclusive, hence the 1 added along the line and `width`
        // added across it. From (10,4) to (3,4) with width 2 this fills columns 3 to 10 and rows 4
        // and 5. When both ends coincide, the result is a square `width` pixels on a side.
        support_dc_fill_rect(dc, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + (x1 == x2 ? width : 1),
                             std::max(y1, y2) + (y1 == y2 ? width : 1), rgb);
        return;
    }
    QPainter painter;
    paint_on(dc, &painter);
    painter.setPen(QPen(colour_of(rgb), width, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(x1, y1, x2, y2);
}

void WINAPI_IntersectClipRect(support_dc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!dc)
        return;
    // QRect built from two points includes both corners, so one is subtracted from the exclusive
    // edges: left 0 and right 10 give a width of 10.
    const QRect r(QPoint(left, top), QPoint(right - 1, bottom - 1));
    dc->state.clip = dc->state.clipped ? dc->state.clip.intersected(r) : r;
    // Rectangles that don't overlap, or reversed edges, are reduced to one plain empty rectangle.
    // `clipped` is still set below, so further intersections stay empty; only restoring an earlier
    // state can widen the clip again.
    if (!dc->state.clip.isValid())
        dc->state.clip = QRect(0, 0, 0, 0);
    dc->state.clipped = true;
}

int32_t WINAPI_SaveDC(support_dc* dc)
{
    if (!dc)
        return 0;
    dc->saved.push_back(dc->state);
    // The new depth serves as the handle for WINAPI_RestoreDC. It starts at 1, leaving 0 to signal
    // a null context.
    return static_cast<int32_t>(dc->saved.size());
}

bool WINAPI_RestoreDC(support_dc* dc, int32_t saved)
{
    if (!dc || saved < 1 || saved > static_cast<int32_t>(dc->saved.size()))
        return false;
    // The state is copied out before the stack is cut, since the cut drops that level and every
    // later one. With three levels saved, restoring 2 takes index 1 and leaves only level 1.
    // Levels are absolute; zero and negative values are refused.
    dc->state = dc->saved[static_cast<size_t>(saved - 1)];
    dc->saved.resize(static_cast<size_t>(saved - 1));
    return true;
}

uint32_t support_surface_pixel(const support_text_surface* surface, int32_t x, int32_t y)
{
    // Points outside the image give 0, which a caller cannot tell from a black pixel.
    if (!surface || !surface->image.valid(x, y))
        return 0;
    return surface->image.pixel(x, y) & 0xFFFFFF;
}

void support_surface_fill(support_text_surface* surface, uint32_t rgb)
{
    if (surface)
        surface->image.fill(colour_of(rgb));
}

void support_surface_load_xrgb(support_text_surface* surface, const uint8_t* pixels, int32_t row_bytes,
                               int32_t width, int32_t height)
{
    if (!surface || !pixels || row_bytes < width * 4)
        return;
    // Only the area common to buffer and image is copied; the rest of the surface keeps its
    // pixels.
    const int32_t w = std::min(width, static_cast<int32_t>(surface->image.width()));
    const int32_t h = std::min(height, static_cast<int32_t>(surface->image.height()));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = pixels + static_cast<std::ptrdiff_t>(y) * row_bytes;
        auto* out = reinterpret_cast<QRgb*>(surface->image.scanLine(y));
        // Each source pixel is four bytes: one ignored, then red, green and blue. qRgb makes it
        // fully opaque. Writing through QRgb relies on the image having 32 bits per pixel.
        for (int32_t x = 0; x < w; ++x, in += 4)
            out[x] = qRgb(in[1], in[2], in[3]);
    }
}

void support_surface_store_xrgb(const support_text_surface* surface, uint8_t* pixels, int32_t row_bytes,
                                int32_t width, int32_t height)
{
    if (!surface || !pixels || row_bytes < width * 4)
        return;
    const int32_t w = std::min(width, static_cast<int32_t>(surface->image.width()));
    const int32_t h = std::min(height, static_cast<int32_t>(surface->image.height()));
    for (int32_t y = 0; y < h; ++y) {
        // constScanLine reads without making Qt detach a shared image, which would copy all its
        // pixels.
        const auto* in = reinterpret_cast<const QRgb*>(surface->image.constScanLine(y));
        uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * row_bytes;
        for (int32_t x = 0; x < w; ++x, out += 4) {
            // The unused first byte is written as zero, so the alpha value is not carried out to
            // the buffer.
            out[0] = 0;
            out[1] = static_cast<uint8_t>(qRed(in[x]));
            out[2] = static_cast<uint8_t>(qGreen(in[x]));
            out[3] = static_cast<uint8_t>(qBlue(in[x]));
        }
    }
}

void WINAPI_DrawIcon(support_dc* dc, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* argb)
{
    if (!dc || !argb || width <= 0 || height <= 0)
        return;
    // This format holds alpha that is not premultiplied, in the top byte of each pixel; the
    // painter's default mode blends the icon over the surface accordingly.
    QImage icon(width, height, QImage::Format_ARGB32);
    // Qt returns a null image when it cannot allocate one, and its rows must not be written.
    if (icon.isNull())
        return;
    // The source is packed at `width` pixels a row, while the destination address is asked of Qt
    // for each row. The pixels are copied, so `argb` is needed only during the call.
    for (int32_t row = 0; row < height; ++row)
        std::copy_n(argb + static_cast<std::ptrdiff_t>(row) * width, width, reinterpret_cast<QRgb*>(icon.scanLine(row)));
    QPainter painter;
    paint_on(dc, &painter);
    painter.drawImage(QPoint(x, y), icon);
}
