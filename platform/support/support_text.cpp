// The support library's text rendering surface and fonts, on Qt's painter.
#include "platform/support/support.h"
#include "platform/support/support_surface_internal.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <new>


namespace {

// Limits the sides of a surface and the pixel size of a font; it is the largest int16_t value.
constexpr int32_t text_surface_max_side = 32767;

// `length` counts bytes, not characters. The check also keeps -1 away from fromUtf8, which would
// take it as a zero-terminated text.
QString text_from_utf8(const char* text, int32_t length)
{
    if (!text || length <= 0) return {};
    return QString::fromUtf8(text, length);
}

}  // namespace

// The caller owns the surface and gives it back through WINAPI_RenderString_Cleanup; nullptr
// stands for a side out of range or a lack of memory.
support_text_surface* WINAPI_RenderString_Setup(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > text_surface_max_side || height > text_surface_max_side) return nullptr;
    w32_init();  // fonts need the application object
    auto* surface = new (std::nothrow) support_text_surface;
    if (!surface) return nullptr;
    // RGB32 keeps each pixel in 32 bits, which the copying functions below rely on when they read
    // a line as QRgb. A new QImage has undefined content, hence the fill.
    surface->image = QImage(width, height, QImage::Format_RGB32);
    if (surface->image.isNull()) {
        delete surface;
        return nullptr;
    }
    surface->image.fill(Qt::white);
    return surface;
}

void WINAPI_RenderString_Cleanup(support_text_surface* surface)
{
    delete surface;
}

// Bit 0 of `style` selects bold and the second parameter is ignored. A height of 0 or less becomes
// 1, since Qt takes no pixel size below that. The caller releases the font with WINAPI_DeleteFont.
support_font* WINAPI_CreateFont(int32_t height, int32_t, int32_t style)
{
    w32_init();
    auto* font = new support_font;
    font->font = QFont("DejaVu Sans");
    font->font.setPixelSize(std::clamp<int32_t>(height, 1, text_surface_max_side));
    font->font.setBold(style & 1);
    return font;
}

void WINAPI_DeleteFont(support_font* font)
{
    delete font;
}

void support_font_info(const support_font* font, w32_font_info* out)
{
    const QFontMetrics metrics(font->font);
    // Limits before narrowing: 40000 becomes 32767 instead of wrapping to -25536, and a negative
    // leading becomes 0.
    auto cut = [](int v) { return static_cast<int16_t>(std::clamp(v, 0, 32767)); };
    out->ascent = cut(metrics.ascent());
    out->descent = cut(metrics.descent());
    out->widmax = cut(metrics.maxWidth());
    out->leading = cut(metrics.leading());
}

// The advance, meaning how far the next text starts to the right, which can differ from the width
// of the drawn pixels.
int32_t support_font_text_width(const support_font* font, const char* text, int32_t length)
{
    return QFontMetrics(font->font).horizontalAdvance(text_from_utf8(text, length));
}

void WINAPI_RenderString(support_text_surface* surface, const support_font* font, int32_t x, int32_t y,
                         const char* text, int32_t length)
{
    if (!surface || !font) return;
    QPainter painter(&surface->image);
    painter.setFont(font->font);
    painter.setPen(Qt::black);
    // `y` is the baseline, so text meant to start below a top edge needs the font's ascent added.
    // Only the glyphs are drawn; what lies behind them stays.
    painter.drawText(x, y, text_from_utf8(text, length));
}

int32_t support_text_surface_width(const support_text_surface* surface)
{
    return surface ? surface->image.width() : 0;
}

int32_t support_text_surface_height(const support_text_surface* surface)
{
    return surface ? surface->image.height() : 0;
}

void support_text_surface_bits(const support_text_surface* surface, uint8_t* out, int32_t row_bytes)
{
    const QImage& image = surface->image;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(image.height() - 1 - y));
        uint8_t* d = out + size_t(y) * size_t(row_bytes);
        for (int x = 0; x < image.width(); ++x, d += 4) {
            d[0] = uint8_t(qBlue(row[x]));
            d[1] = uint8_t(qGreen(row[x]));
            d[2] = uint8_t(qRed(row[x]));
            d[3] = 0;
        }
    }
}

// Unlike the function above, this goes top down and writes 0, red, green, blue.
void support_text_surface_rect_0rgb(const support_text_surface* surface, int32_t left, int32_t top, int32_t width,
                                    int32_t height, uint8_t* out, int32_t row_bytes)
{
    if (!surface || !out || width <= 0 || height <= 0 || left < 0 || top < 0) return;
    const QImage& image = surface->image;
    // A rectangle reaching over the edge is not clipped but refused, with `out` untouched: left 90
    // and width 20 on a surface 100 wide make 110.
    if (left + width > image.width() || top + height > image.height()) return;
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(top + y)) + left;
        uint8_t* d = out + size_t(y) * size_t(row_bytes);
        for (int32_t x = 0; x < width; ++x, d += 4) {
            d[0] = 0;
            d[1] = uint8_t(qRed(row[x]));
            d[2] = uint8_t(qGreen(row[x]));
            d[3] = uint8_t(qBlue(row[x]));
        }
    }
}
