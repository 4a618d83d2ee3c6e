// Text measuring on Qt's font metrics.
#include "platform/win/win.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace {

QFont font_for(int16_t size)
{
    w32_init();  // font metrics need the application object
    QFont font("DejaVu Sans");
    font.setPixelSize(std::max<int>(1, size));
    return font;
}

int16_t cut16(int v) { return static_cast<int16_t>(std::clamp(v, 0, 32767)); }

}  // namespace

void w32_get_font_info(int16_t, int16_t size, w32_font_info* out)
{
    const QFontMetrics metrics(font_for(size));
    out->ascent = cut16(metrics.ascent());
    out->descent = cut16(metrics.descent());
    out->widmax = cut16(metrics.maxWidth());
    out->leading = cut16(metrics.leading());
}

int32_t w32_text_width(int16_t, int16_t size, const char* text, int32_t length)
{
    if (!text || length <= 0)
        return 0;
    const QFontMetrics metrics(font_for(size));
    return metrics.horizontalAdvance(QString::fromUtf8(text, length));
}
