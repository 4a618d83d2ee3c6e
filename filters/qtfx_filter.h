// Up to four QuickTime video effects applied to RGB frames, one after the other: each effect
// draws from the picture the one before it made, into an offscreen buffer copied back into
// the frame. Whole frames on the calling thread (the drawing state is process-wide).
#pragma once

#include "framework/space_inplace_filter.h"
#include "platform/quicktime/qt_effects.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class qtfx_filter : public space_inplace_filter {
public:
    // One effect of the settings.
    struct qtfx_cfg_group {
        uint8_t enabled = 0;
        uint8_t kind = 0;        // 1 drawn into every frame; 2 added to a movie as a track (not drawn)
        int16_t has_source = 0;  // the effect starts from the picture (else it draws over it)
        uint32_t effect_type = 0;
        uint32_t vendor = 0;
        std::string fx_name;
    };

    class qtfx_cfg : public video_config {
    public:
        qtfx_cfg* clone() const override { return new qtfx_cfg(*this); }
        // No text form.
        int32_t write(std::ostream&) const override { return -1; }
        int32_t read(std::istream&) override { return -1; }

        std::array<qtfx_cfg_group, 4> index;
        std::array<std::vector<uint8_t>, 4> containers;  // each effect's parameter atoms
    };

    explicit qtfx_filter(space_video* upstream) : space_inplace_filter(upstream) {}
    ~qtfx_filter() override;

    video_config* get_config() override { return new qtfx_cfg; }
    // Refuses frames of another category than RGB (-50); an effect that cannot be described
    // or opened is refused with QuickTime's code (-8961 for every effect here).
    void init(const video_config* configuration) override;
    void do_filter(space_frame& dst, space_frame& src) override;
    bool splits_safely() override { return false; }

    // The drawing mode of group i's sequence.
    static int16_t drawing_mode(const qtfx_cfg_group& group);
    // The position of a frame time in the track, in percent (0 for a track without length).
    static int32_t position_of(int32_t time, float track_length);

private:
    struct effect_state {
        int32_t sequence = 0;
        int32_t data_source = 0;
    };

    bool drawn(const qtfx_cfg_group& group) const { return group.enabled && group.kind == 1 && group.effect_type != 0; }
    void release_effects();
    [[noreturn]] void refuse(int16_t code, const char* message, int32_t line);

    float track_length = 0.0f;
    qt_gworld work_gworld = nullptr;
    qt_gworld source_gworld = nullptr;
    qtfx_cfg* qtfx_config = nullptr;
    std::array<effect_state, 4> effects{};
};
