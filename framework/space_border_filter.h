// The base of the video filters that read samples outside the picture they are given or that
// deliver another size or layout than their upstream. Each picture is read into a frame of
// the filter's own, whose margins (the insets the subclass asks for) are filled by the border
// mode; the strip work then runs from that frame into the caller's frame.
#pragma once

#include "framework/frame_insets.h"
#include "framework/space_frame_info.h"
#include "framework/space_source_filter.h"
#include "framework/video_config.h"

#include <cstdint>

class space_border_filter : public space_source_filter {
public:
    // Border modes: 0 constant 127, 1 replicate the edge sample, 2 mirror; any other value
    // fills like 1.
    enum : int16_t { border_constant = 0, border_replicate = 1, border_mirror = 2 };

    class space_border_config : public video_config {
    public:
        explicit space_border_config(int16_t border_mode = border_replicate) : border_mode(border_mode) {}

        space_border_config* clone() const override { return new space_border_config(*this); }
        // A blank, the border mode and a blank (" 1 " by default); subclasses append theirs.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int16_t border_mode;
    };

    explicit space_border_filter(space_video* upstream);
    ~space_border_filter() override;

    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    video_config* get_config() override { return new space_border_config; }
    // The configuration must be a space_border_config (or a subclass); without one stored or
    // given, the filter's defaults are used.
    void init(const video_config* configuration) override;
    // Fills the margins of the filter's own frame by the border mode.
    void pre_filter(space_frame& dst, space_frame& src) override;

    // The margins the subclass needs around the upstream picture; none in the base.
    virtual void get_insets(frame_insets& insets) { insets.set_all(0); }
    virtual void fill_border_constant(space_frame& frame);
    virtual void fill_border_replicate(space_frame& frame);
    virtual void fill_border_mirror(space_frame& frame);

    void release_frame();
    bool get_has_border() const { return has_border; }
    space_frame* get_own_frame() const { return own_frame; }

protected:
    bool has_border = false;
    space_border_config* border_config = nullptr;
    space_frame_info source_info;
    space_frame* own_frame = nullptr;
};
