// The base of every media source. A source owns its tracks: every track it registers gets a
// track id and a source_chain whose position 0 holds the reader track and whose higher
// positions hold filters; users read the top of the chain. The base keeps the per-media-type
// track lists, the chains, the source and user settings, the reader, the preview frame and
// the analysis state.
#pragma once

#include "framework/crop_filter.h"
#include "framework/kx_rect.h"
#include "framework/rescale_filter.h"
#include "framework/kx_track.h"

#include <cstdint>
#include <map>
#include <vector>

class kx_track_config;
class media_view;
class source_chain;
class source_chain_cfg;
class space_frame;
class space_video;
class src_rdr;

class kx_source {
public:
    enum : uint8_t { unanalyzed = 0, analyzed = 1, initialized = 2 };
    // The only analysis mode.
    static constexpr uint8_t mixdown_mode = 1;

    // One registered track: its id and the four-character codes that name a special kind.
    struct track_entry {
        int32_t id = -1;
        std::vector<uint32_t> subtypes;
    };

    class source_config {
    public:
        source_config();
        source_config(const source_config&) = default;
        source_config& operator=(const source_config&) = default;
        virtual ~source_config() = default;

        std::vector<track_entry> tracks[kx_track::num_media_types];
        uint8_t mode[kx_track::num_media_types];
    };

    class user_config {
    public:
        user_config() = default;
        user_config(const user_config&) = default;
        user_config& operator=(const user_config&) = default;
        virtual ~user_config() = default;

        uint8_t crop_enabled = 0;
        kx_rect crop_rect;  // top, left, bottom, right in pixels of the source picture
        uint8_t range_enabled = 0;
        int32_t range_start = 0;
        int32_t range_end = 0;
    };

    kx_source();
    kx_source(const kx_source&) = delete;
    kx_source& operator=(const kx_source&) = delete;
    // Deletes the reader; tracks are removed by unanalyze, not here.
    virtual ~kx_source();

    virtual int32_t next_track_id();
    // The top track of the id's chain; null for an id the source does not hold.
    virtual kx_track* get_track(int32_t id);
    // The n-th track of a media type: with `any` every track counts, without it only tracks
    // that carry no subtypes.
    virtual kx_track* get_track_of_type(uint8_t media_type, bool any, int32_t n);
    // The top track of the n-th track of the media type whose subtypes hold every given code
    // (exactly those when `exact` is set), or null.
    virtual kx_track* find_track(uint8_t media_type, const std::vector<uint32_t>& subtypes, bool exact, int32_t n);
    // Discards an earlier analysis and becomes analyzed; subclasses then open their medium and
    // add their tracks. Returns 0 or the subclass's error code.
    virtual int16_t analyze(uint8_t mode);
    // Initialises the first filter above the reader of every video track id with its stored
    // configuration, then becomes initialized.
    virtual void init();
    // Releases what init prepared and returns to analyzed (set_analyzed).
    virtual void uninit() = 0;
    // Removes every track, deletes the preview frame and becomes unanalyzed.
    virtual void unanalyze();
    // Keeps a clone of the chain configuration; a video one also becomes the reader's
    // vid_rdr_cfg at position 0.
    virtual void set_chain_config(int32_t id, const source_chain_cfg* config);
    virtual source_chain_cfg* get_chain_config(int32_t id);
    // Keeps the user settings, strips every chain back to its reader and, with the crop on,
    // puts a crop filter above each video reader (or hands the crop to a reader that crops
    // by itself). The filter passes the whole frame until init gives it the user crop.
    virtual void apply_crop(const user_config& config);
    virtual const user_config& get_user_config() const { return user; }
    virtual const source_config& get_source_config() const { return source; }
    virtual src_rdr* get_reader() { return reader; }
    // The first video track's time scale; 600 without video.
    virtual int32_t get_timescale();
    virtual int32_t get_duration() = 0;
    // 0, 0, height, width of the picture at the top of the first video chain; all 0 without.
    virtual void get_bounds(kx_rect& bounds);
    // A still picture of the source scaled to fill the frame (whose size the caller set): 0
    // picture made, 1 picture at the frame's own size (subclasses only), 2 audio but no
    // video, 3 no picture. Leaves the source analyzed with no preview frame.
    virtual int16_t make_poster_frame(space_frame& frame);
    virtual void make_preview_frame() {}
    virtual media_view* make_media_view() = 0;
    // The source's display name as a NUL-terminated string.
    virtual void get_name(char* name) = 0;
    virtual uint8_t get_state() const { return state; }
    // Whether the reader of that media type crops the picture itself; no in the base.
    virtual bool crops_natively(uint8_t /*media_type*/) { return false; }
    // Takes the user crop in the reader of that media type; nothing in the base.
    virtual void set_native_crop(uint8_t /*media_type*/, const crop_filter::crop_config& /*crop*/) {}
    // The name the readers' side uses for set_native_crop.
    void set_reader_crop(uint8_t media_type, const crop_filter::crop_config& crop) { set_native_crop(media_type, crop); }

    // The resampler make_poster_frame scales with: a new, initialised track over the upstream
    // (which it does not own). The video filters install theirs at start-up.
    using poster_scaler = space_video* (*)(space_video* upstream, const rescale_filter::rescale_config& config);
    static void set_poster_scaler(poster_scaler scaler);
    static bool poster_scaler_installed();

    void set_analyzed() { state = analyzed; }
    // Registers a track under the next id with a chain of its own (the track at position 0
    // with its default configuration) and returns the id. The caller sets the owner.
    int32_t add_track(kx_track* track, const std::vector<uint32_t>* subtypes = nullptr);
    // Forgets the id, deletes the filters above the reader with every configuration and the
    // chain, and returns the reader for the caller to delete (null for an empty chain).
    kx_track* remove_track(int32_t id);
    source_chain* get_chain(int32_t id);
    kx_track* get_source_track(int32_t id);
    kx_track_config* get_source_track_config(int32_t id);

protected:
    int32_t next_id = 0;
    std::map<int32_t, source_chain*> track_map;
    src_rdr* reader = nullptr;
    space_frame* preview_frame = nullptr;
    source_config source;
    user_config user;
    uint8_t state = unanalyzed;

private:
    source_chain& require_chain(int32_t id, const char* what);
    void strip_chain(source_chain& chain);
    void insert_crop(source_chain& chain);
    bool scale_preview(space_frame& frame);
};
