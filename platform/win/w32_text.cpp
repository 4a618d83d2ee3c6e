// Text measuring on Qt's font metrics.
#include "platform/win/win.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

QFont font_for(int16_t size)
{
    w32_init();  // font metrics need the application object
    QFont font("DejaVu Sans");
    font.setPixelSize(std::max<int>(1, size));
    return font;
}

int16_t cut16(int v) { return static_cast<int16_t>(std::clamp(v, 0, 32767)); }

// The pinned face never changes while the program runs, so its metrics are made once a size
// and a measured text keeps its width: windows that build their controls again and again
// (an option pane at each tab switch) measure the same titles each time, and shaping a text
// costs more than the rest of placing its control. Each thread keeps its own (event streams
// measure their texts on the encoding threads; Qt's fonts are not shared between threads).
const QFontMetrics& metrics_for(int16_t size)
{
    thread_local std::map<int16_t, std::unique_ptr<QFontMetrics>> made;
    std::unique_ptr<QFontMetrics>& m = made[size];
    if (!m)
        m = std::make_unique<QFontMetrics>(font_for(size));
    return *m;
}

constexpr size_t widths_kept = 4096;  // then the cache starts again (texts of files, say)

std::map<std::pair<int16_t, std::string>, int32_t>& widths()
{
    thread_local std::map<std::pair<int16_t, std::string>, int32_t> kept;
    return kept;
}

}  // namespace

void w32_get_font_info(int16_t, int16_t size, w32_font_info* out)
{
    const QFontMetrics& metrics = metrics_for(size);
    out->ascent = cut16(metrics.ascent());
    out->descent = cut16(metrics.descent());
    out->widmax = cut16(metrics.maxWidth());
    out->leading = cut16(metrics.leading());
}

int32_t w32_text_width(int16_t, int16_t size, const char* text, int32_t length)
{
    if (!text || length <= 0)
        return 0;
    auto key = std::make_pair(size, std::string(text, static_cast<size_t>(length)));
    auto& kept = widths();
    if (auto it = kept.find(key); it != kept.end())
        return it->second;
    const int32_t width = metrics_for(size).horizontalAdvance(QString::fromUtf8(text, length));
    if (kept.size() >= widths_kept)
        kept.clear();
    kept.emplace(std::move(key), width);
    return width;
}
