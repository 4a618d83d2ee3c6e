// The view through which the project window shows an MPEG file source: the decoded picture at
// the current time with a movie controller's bar below it. The controller moves along a
// timeline movie whose time axis matches the source's (one tiny sample per source picture),
// kept in this run's temporary folder until the view closes; whenever its time changes the
// view decodes the source's picture at that time and draws it into the window's port (a
// 32-bit graphics world). The controller never plays. Clicks in the picture go to the
// window's click handler.
#pragma once

#include "framework/placeholder_media_view.h"

#include <cstdint>
#include <string>

class pixeltools_rdr;

class pixeltools_media_view : public placeholder_media_view {
public:
    explicit pixeltools_media_view(kx_source* source);
    ~pixeltools_media_view() override;

    // `window` is the window's port (a 32-bit qt_gworld), `min_width` the narrowest view.
    void init(port window, int32_t min_width) override;
    // Shows the picture at `time` (source units, clamped to the source); nothing while the
    // source is initialised for encoding.
    void set_current_time(int32_t time) override;
    int32_t get_time_scale() override;
    // The selection, held to the source's duration.
    void set_range(int32_t start, int32_t duration) override;

    // What tests look at.
    qt_out_movie get_timeline() const { return get_placeholder(); }
    const std::string& get_timeline_path() const { return get_placeholder_path(); }

protected:
    bool in_front() const override;

private:
    bool has_video() const;
    placeholder_shape timeline() const;
    void decode_to_world(qt_gworld world);

    pixeltools_rdr* reader = nullptr;
};
