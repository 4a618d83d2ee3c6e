// Receives the frames the RealMedia engine decodes back while it encodes and keeps the latest
// in a 32-bit picture of the output size, for the output window to show.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/realmedia/rm_engine.h"

#include <cstdint>

class real_preview_sink final : public rm_preview_sink {
public:
    real_preview_sink(int32_t width, int32_t height);
    ~real_preview_sink() override;
    real_preview_sink(const real_preview_sink&) = delete;
    real_preview_sink& operator=(const real_preview_sink&) = delete;

    int32_t preview(const uint8_t* bgr_bottom_up, int32_t width, int32_t height) override;
    qt_gworld picture() const { return picture_; }
    int32_t frames() const { return frames_; }

private:
    qt_gworld picture_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t frames_ = 0;
};

// Whether a pass makes a preview sink: only when the limit on drawing during compression is
// off, for compatibility 6, or 5 with several audiences.
bool real_preview_wanted(int8_t compatibility, bool multi_rate);
// The limit on drawing during compression (on unless the output window turns it off).
void real_preview_set_limit(bool on);
