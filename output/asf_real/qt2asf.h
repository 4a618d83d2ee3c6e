// The QuickTime-to-ASF transcoder: one ASF file from the intermediate movies of an "asf"
// job (one video stream each, samples copied as they are) and its compressed-sound WAVE
// (cut into payloads of whole blocks). Header, data packets, one index per video stream,
// then the header again with the real counts.
#pragma once

#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <string>
#include <vector>

// A link of the event stream: its time from the in point and its address and target frame.
struct q2a_url_event {
    int32_t time_ms = 0;
    std::string address;
    std::string target;
};

struct q2a_job {
    std::vector<qt_movie> movies;
    std::vector<int32_t> tracks;  // video track number of each movie (1-based), -1 none
    int16_t video_count = 0;
    int16_t sound_count = 0;
    // The intermediate sound file; its format and data come from the support library's
    // queries for converter 0.
    std::string sound_path;
    std::string out_path;
    // UTF-8 texts.
    std::string title, author, copyright, description, rating;
    std::vector<q2a_url_event> url_events;
};

// 0, -999 (already reported: no sound), or -1. A file that could not be finished (a full
// disk, an unreadable frame) is removed and never reported as done.
int16_t q2atranscode(const q2a_job& job);

// The packet size rule's results, for a given set of streams (see q2a_state.h).
void q2aCalcPacketSize(uint32_t* packet_size, uint32_t* packet_count);
