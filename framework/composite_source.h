// Several sources presented as one: the file mapper pairs a video file with a separate WAVE
// file. The composite owns its children and registers the first video track of the first
// child with video and the first sound track of the first other child with sound as its own
// tracks (the tracks stay the children's).
#pragma once

#include "framework/kx_source.h"

#include <cstdint>
#include <vector>

class composite_source : public kx_source {
public:
    // Takes over the children (analysed later, with the composite).
    explicit composite_source(const std::vector<kx_source*>& children);
    // Winds the composite back and deletes the children.
    ~composite_source() override;

    int16_t analyze(uint8_t mode) override;
    void init() override;
    void uninit() override;
    void unanalyze() override;
    // The settings for the composite; each child gets them with the in and out points in its
    // own time scale.
    void apply_crop(const user_config& config) override;
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    void make_preview_frame() override;
    // The view of the first child with video (null when none has video or that child makes
    // none): made for the whole composite when the installed maker takes that child, the
    // child's own otherwise; the caller owns it.
    media_view* make_media_view() override;
    // The video child's name, " + ", and the sound child's file name without its folder; at
    // most 255 bytes and a NUL.
    void get_name(char* name) override;

    const std::vector<kx_source*>& get_children() const { return children; }

    // The nearest value of a time of scale a in scale b (halves up), in 64 bits.
    static int64_t convert_time(int64_t v, int64_t a, int64_t b);

    // A view of the whole composite from its video child, for the kinds of child whose view
    // shows the composite (the DirectShow sources); null leaves the view to the child. The
    // sources above this layer install theirs at start-up.
    using view_maker = media_view* (*)(kx_source* child, kx_source* composite);
    static void set_view_maker(view_maker maker);

private:
    // The child that gives the video and the one that gives the sound (null when none).
    void pick_children(kx_source** video, kx_source** sound);
    // Removes the composite's own entries for the children's tracks, deleting nothing.
    void forget_tracks();

    std::vector<kx_source*> children;
    int32_t time_scale = 0;
    int32_t duration = 0;
};
