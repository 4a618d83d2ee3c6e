// Keeps the last frames its upstream produced, looked up by time, so that a frame asked for
// again (by a filter below that reads neighbouring frames, or a frame-rate change that repeats
// frames) is copied from memory instead of being computed again by the whole upstream chain.
// It has no own frame and no strip work.
#pragma once

#include "framework/space_source_filter.h"

#include <cstdint>
#include <memory>
#include <vector>

class vid_cache_filter : public space_source_filter {
public:
    class vid_cache_config : public video_config {
    public:
        explicit vid_cache_config(int16_t cache_frames = 1) : cache_frames(cache_frames) {}

        vid_cache_config* clone() const override { return new vid_cache_config(*this); }
        // The cache settings have no text form: nothing is written and reading changes nothing.
        int32_t write(std::ostream&) const override { return 0; }
        int32_t read(std::istream&) override { return 0; }

        int32_t cache_frames;
    };

    explicit vid_cache_filter(space_video* upstream) : space_source_filter(upstream) {}
    ~vid_cache_filter() override { clear(); }

    video_config* get_config() override { return new vid_cache_config(1); }
    // Makes `cache_frames` empty entries, each with a frame of the upstream's geometry in
    // plain memory of its own; -50 for a count below 1.
    void init(const video_config* configuration) override;
    // A copy of the held frame whose time span contains the asked time, else of the frame the
    // upstream delivers for it (which then replaces the empty or least recently used entry).
    // The caller's frame carries the delivered frame's own time.
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    void clear();

    // Entries in order: the filled ones from the latest frame to the earliest, then the empty.
    struct entry {
        std::unique_ptr<space_frame> frame;
        int32_t age = -1;  // -1 empty; else requests since it was filled, its own hits not counted
    };
    const std::vector<entry>& get_entries() const { return entries; }

private:
    size_t choose(int32_t t);
    void sort_filled();

    vid_cache_config* cache_config = nullptr;
    std::vector<entry> entries;
};
