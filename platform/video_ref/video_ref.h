// Reference video decoding on FFmpeg, for measuring the movie view against: the first video
// stream of a file decoded with the decoder's own threading and each wanted frame converted to
// a 32-bit ARGB picture (the byte order the graphics worlds use).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct video_ref_pictures {
    int width = 0;
    int height = 0;
    int64_t converted = 0;          // pictures converted to ARGB
    std::vector<uint8_t> last;      // the last converted picture, width * height * 4 bytes
};

// Goes to each 0-based frame in `frames` (counted at the stream's frame rate): a seek back to
// the key frame at or before it, then decoding up to it. False when the file or a frame cannot
// be read.
bool video_ref_seek_decode(const std::string& path, const std::vector<int>& frames, video_ref_pictures& out);

// Decodes every frame of the file in order and converts each to ARGB.
bool video_ref_decode_all(const std::string& path, video_ref_pictures& out);
