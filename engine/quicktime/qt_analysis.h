// Reading finished or source movies for the data-rate graphs and the batch: the per-frame data
// rates and key frames of a movie's first ordinary video track (from its own sample tables),
// the high-quality-track test, and the summary of the track formats of a finished output.
#pragma once

#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <vector>

// One value per video sample: its data rate in bytes per second (size / duration in seconds,
// truncated), or its size when the movie has no time-to-sample table; bit 31 marks a key frame.
inline constexpr uint32_t qt_rate_key_bit = 0x80000000u;
struct qt_video_rate_list {
    std::vector<uint32_t> rates;
    int64_t total_bytes = 0;
};
// What the data-rate graph keeps of the analysis.
struct qt_video_rate_stats {
    uint32_t peak = 0;
    uint8_t flag = 0;
};

// Track formats of an output: up to three video codec types, three sound formats and three
// other media handler types in the order met, 0 where absent.
struct qt_track_summary {
    tb_ostype video[3] = {};
    tb_ostype sound[3] = {};
    tb_ostype other[3] = {};
};

// Fills the list and stats from the movie's own sample tables. -1 when the movie, list or
// stats is missing; 0 with nothing done without a track; else the error of reading the movie's
// resource or of a damaged table.
int16_t qt_analysis_dr(qt_movie movie, qt_track track, qt_video_rate_list* list, qt_video_rate_stats* stats);
// The walk of a movie atom (`movie_atom` starts with its 'moov' header). `time_scale` is used
// when the video media carries none. 0, or -2010 when an atom's size is below its header or
// runs past its parent.
int16_t find_video_samples(const uint8_t* movie_atom, uint64_t size, int32_t time_scale, qt_video_rate_list* list,
                           qt_video_rate_stats* stats);
// Whether the last analysis found a video track without a sync-sample table (every frame key).
bool qt_analysis_no_sync_table();

// The track is the high-quality track (its first 'name' user data is "HiQualityTrack").
bool qt_is_hiq_track(qt_track track);

// The track formats of a movie atom; -1 when it holds no track, -2010 when it is damaged.
int16_t qt_movie_track_types(const uint8_t* movie_atom, uint64_t size, qt_track_summary* out);
// The job's output movie (the open one, else the work output file); -1 without tracks, else 0
// or the error of reading it.
int16_t qt_output_track_types(qt_track_summary* out);
