// What the movie-export component says of its tracks, as the request reader keeps it: the
// track description record (without its first word and its padding), and the video and sound
// information the tracks are built from.
#pragma once

#include <array>
#include <cstdint>

// One track of the component's list. The media description is an ImageDescription for
// picture tracks ('vide', 'GROL') and a SoundDescription for sound ('soun'), kept as the wire
// holds it (little-endian); the reader takes its fields out by offset.
class QTExportTrackInfo {
public:
    static constexpr size_t props_size = 86;

    QTExportTrackInfo() = default;
    QTExportTrackInfo(const QTExportTrackInfo&) = default;
    QTExportTrackInfo& operator=(const QTExportTrackInfo&) = default;
    virtual ~QTExportTrackInfo() = default;

    int32_t trackIndex = -1;
    int32_t timeScale = 600;
    int32_t duration = 0;
    int32_t unused_16 = 0;
    uint32_t type = 0;
    std::array<uint8_t, props_size> props{};
    int32_t unused_112 = 0;
    int32_t unused_116 = 0;
    int32_t unused_120 = 0;
};

struct QTExportVideoInfo {
    int32_t timeScale = 0;
    int32_t duration = 0;
    int32_t frameCount = -1;  // the component gives none
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    uint32_t codecType = 0;
};

struct QTExportAudioInfo {
    int32_t numChannels = 0;
    int32_t sampleSize = 0;
    int32_t sampleRate = 0;   // whole hertz, 1 to 65,535
    int32_t sampleCount = 0;  // the track's length in sample frames
    uint32_t dataFormat = 0;
};
